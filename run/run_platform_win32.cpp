#include <windows.h>

#include "run_platform.h"
#include "unique_any_win32.h"

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring PathVariable() {
  std::wstring text(32767, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"PATH", &text[0], static_cast<DWORD>(text.size()));
  text.resize(length < text.size() ? length : 0);
  return text;
}

Result<std::size_t, FileUnread> ReadFileStart(const std::wstring& path, unsigned char* bytes,
                                              std::size_t capacity) {
  // Identification only: a named pipe planted under a program's name must not get to act as the
  // administrator who runs buttonlid.
  // CreateFileW's none is INVALID_HANDLE_VALUE; the owner's is null.
  const UniqueHandle file(NullIfInvalid(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr)));
  if (!file) return Fail(FileUnread::kCannotRead);
  // A device or a pipe may block a read for ever (COM1, a pipe with no writer): not read at all.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Fail(FileUnread::kNotARegularFile);
  DWORD read = 0;
  const BOOL done = ReadFile(file.get(), bytes, static_cast<DWORD>(capacity), &read, nullptr);
  if (!done) return Fail(FileUnread::kCannotRead);
  return std::size_t{read};
}

const wchar_t* ProcessCommandLine() { return GetCommandLineW(); }
