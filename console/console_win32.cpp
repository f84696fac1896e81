// A console gets its text through WriteConsoleW, so that every character reaches the screen; a
// redirected stream, a file or a pipe, gets it as UTF-8.
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "console.h"
#include "unique_any_win32.h"
#include "utf16.h"

namespace {

// An echoed argument may be as long as a command line.
constexpr int kCapacity = 40000;

std::wstring FormatList(const wchar_t* format, va_list arguments) {
  std::wstring text(kCapacity + 1, L'\0');
  // As much as fits, and -1 when it did not all fit; the form that MSVC does not call unsafe.
  int length = _vsnwprintf_s(&text[0], text.size(), _TRUNCATE, format, arguments);
  if (length < 0 || length > kCapacity) length = kCapacity;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void Print(DWORD which, std::FILE* stream, const wchar_t* format, va_list arguments) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  const std::wstring text = FormatList(format, arguments);
  if (!GetConsoleMode(handle, &mode)) {
    // UTF-8, without a mark before it: ASCII text stays byte for byte as it was, and every other
    // character reaches the script or file whole.
    const std::string bytes = Utf8Bytes(text);
    // In one write, with the stream's text mode (\r\n): written through an unbuffered stream,
    // standard error's, each byte would be a write of its own, and a run's lines would hold up
    // its start.
    std::fflush(stream);
    _write(_fileno(stream), bytes.data(), static_cast<unsigned>(bytes.size()));
    return;
  }
  DWORD written = 0;
  WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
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
  fflush(stderr);
}

std::wstring Format(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::wstring text = FormatList(format, arguments);
  va_end(arguments);
  return text;
}

std::wstring StatusText(std::uint32_t status, const wchar_t* subject) {
  UniqueLocal<wchar_t*> owned;
  // Inserts are left as they stand ("%1"), since their arguments are not known here, and filled
  // below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, status, 0, reinterpret_cast<wchar_t*>(owned.put()), 0, nullptr);
  const wchar_t* const message = owned.get();
  std::wstring text;
  for (DWORD i = 0; i < length; ++i) {
    const wchar_t c = message[i];
    if (c == L'%' && i + 1 < length && message[i + 1] >= L'1' && message[i + 1] <= L'9') {
      text += subject != nullptr ? subject : L"it";
      ++i;
      while (i + 1 < length && message[i + 1] >= L'0' && message[i + 1] <= L'9') ++i;
      // A type after the number, as in %1!s!, goes with it.
      if (i + 1 < length && message[i + 1] == L'!') {
        const wchar_t* end = std::wcschr(message + i + 2, L'!');
        if (end != nullptr) i = static_cast<DWORD>(end - message);
      }
    } else if (c == L'\r' || c == L'\n') {
      text += L' ';
    } else {
      text += c;
    }
  }
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}
