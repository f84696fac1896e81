#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "console.h"

void PrintOut(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vwprintf(format, arguments);
  va_end(arguments);
}

void PrintError(const wchar_t* format, ...) {
  // Lines already printed come first, so that a console shows them in order.
  fflush(stdout);
  va_list arguments;
  va_start(arguments, format);
  vfwprintf(stderr, format, arguments);
  va_end(arguments);
}
