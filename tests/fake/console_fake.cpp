// Keeps what is printed in the fake, as it was printed.
#include <cstdarg>
#include <cwchar>
#include <string_view>

#include "console.h"
#include "fake_platform.h"

namespace {

// The text that the format makes, in a buffer kept for the next text: most fit it at once. Of a
// text that did not fit, the C library says so with a negative length, and MinGW-w64's with the
// length that it needs: either way, the buffer grows.
std::wstring_view FormatList(const wchar_t* format, va_list arguments) {
  static std::wstring buffer(1024, L'\0');
  for (;;) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vswprintf(&buffer[0], buffer.size(), format, copy);
    va_end(copy);
    if (length >= 0 && static_cast<std::size_t>(length) < buffer.size()) {
      return std::wstring_view(buffer.data(), static_cast<std::size_t>(length));
    }
    if (buffer.size() > 1000000) return L"";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fake.console.out += FormatList(format, arguments);
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fake.console.err += FormatList(format, arguments);
  va_end(arguments);
}

std::wstring Format(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::wstring text(FormatList(format, arguments));
  va_end(arguments);
  return text;
}

std::wstring StatusText(std::uint32_t, const wchar_t*) { return L""; }
