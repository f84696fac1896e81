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

const wchar_t* StatusText(std::uint32_t status) {
  static wchar_t texts[2][512];
  static int next;
  wchar_t* text = texts[next];
  next = 1 - next;
  text[0] = L':';
  text[1] = L' ';
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                status, 0, text + 2, 510, nullptr);
  while (length > 0 && (text[length + 1] == L'\r' || text[length + 1] == L'\n')) --length;
  text[length == 0 ? 0 : length + 2] = L'\0';
  return text;
}
