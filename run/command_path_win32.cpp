/*
 * Asks Windows whether a path names a file, and for PATH.
 */
#include <windows.h>

#include "command_path.h"

bool IsFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool GetSearchPath(wchar_t* text, std::size_t capacity) {
  const DWORD length = GetEnvironmentVariableW(L"PATH", text, static_cast<DWORD>(capacity));
  // A length of `capacity` or more means the text did not fit.
  return length > 0 && length < capacity;
}
