// Keeps what is printed in the fake, as it was printed.
#include <cstdarg>
#include <cwchar>

#include "console.h"
#include "fake_platform.h"

namespace {

std::wstring FormatList(const wchar_t* format, va_list arguments) {
  // Grown until the text fits: vswprintf tells only that it did not.
  for (std::size_t capacity = 256;; capacity *= 2) {
    std::wstring text(capacity, L'\0');
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vswprintf(&text[0], capacity, format, copy);
    va_end(copy);
    if (length >= 0) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    if (capacity > 1000000) return L"";
  }
}

}  // namespace

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fake.out += FormatList(format, arguments);
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fake.err += FormatList(format, arguments);
  va_end(arguments);
}

std::wstring Format(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::wstring text = FormatList(format, arguments);
  va_end(arguments);
  return text;
}

std::wstring StatusText(std::uint32_t, const wchar_t*) { return L""; }
