// A console gets its text through WriteConsoleW, so that every character reaches the screen; a
// redirected stream keeps the bytes that the C runtime's wide printf makes, which scripts read.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "console.h"

namespace {

// An echoed argument may be as long as a command line.
wchar_t line[40000];

void Print(DWORD which, std::FILE* stream, const wchar_t* format, va_list arguments) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    vfwprintf(stream, format, arguments);
    return;
  }
  constexpr int kCapacity = sizeof line / sizeof line[0];
  int length = _vsnwprintf(line, kCapacity, format, arguments);
  if (length < 0 || length > kCapacity) length = kCapacity;
  DWORD written = 0;
  WriteConsoleW(handle, line, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Print(STD_OUTPUT_HANDLE, stdout, format, arguments);
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  // Lines already printed come first, so that a console shows them in order.
  fflush(stdout);
  va_list arguments;
  va_start(arguments, format);
  Print(STD_ERROR_HANDLE, stderr, format, arguments);
  va_end(arguments);
}
