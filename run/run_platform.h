// What run needs of the platform to find its command: files, PATH and this process's own command
// line. On Windows from the system (run_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstddef>
#include <string>

#include "result.h"

// Whether `path` names a file, not a folder.
bool IsFile(const std::wstring& path);

// The value of PATH; empty if there is none.
std::wstring PathVariable();

// Why nothing was read of a file.
enum class FileUnread {
  kCannotRead,
  kNotARegularFile,  // it opens as something else (a device, a pipe), from which nothing is read
};

// Reads the first bytes of a regular file into `bytes`, `capacity` at most; answers how many.
Result<std::size_t, FileUnread> ReadFileStart(const std::wstring& path, unsigned char* bytes,
                                              std::size_t capacity);

// The command line that this process was started with, as the platform keeps it.
const wchar_t* ProcessCommandLine();
