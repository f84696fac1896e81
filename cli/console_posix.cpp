// Narrows each line to bytes itself, as the Windows console streams do, so that the streams never
// take a wide orientation and byte-oriented readers of them (the unit tests) keep working.
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "console.h"

namespace {

void Print(std::FILE* stream, const wchar_t* format, va_list arguments) {
  wchar_t line[4096];
  const int length = std::vswprintf(line, sizeof line / sizeof line[0], format, arguments);
  for (int i = 0; i < length; ++i) {
    std::fputc(line[i] < 0x80 ? static_cast<char>(line[i]) : '?', stream);
  }
}

}  // namespace

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Print(stdout, format, arguments);
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  std::fflush(stdout);
  va_list arguments;
  va_start(arguments, format);
  Print(stderr, format, arguments);
  va_end(arguments);
}

const wchar_t* StatusText(std::uint32_t) { return L""; }
