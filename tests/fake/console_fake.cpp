// Keeps what is printed in the fake, narrowed to bytes as a redirected Windows stream would keep
// plain ASCII; anything else becomes '?'.
#include <cstdarg>
#include <cwchar>

#include "console.h"
#include "fake_platform.h"

namespace {

std::wstring FormatList(const wchar_t* format, va_list arguments) {
  wchar_t text[40000];
  const int length = std::vswprintf(text, sizeof text / sizeof text[0], format, arguments);
  return std::wstring(text, length < 0 ? 0 : static_cast<std::size_t>(length));
}

void Keep(std::string& stream, const std::wstring& text) {
  for (wchar_t c : text) stream += c < 0x80 ? static_cast<char>(c) : '?';
}

}  // namespace

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Keep(fake.out, FormatList(format, arguments));
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Keep(fake.err, FormatList(format, arguments));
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
