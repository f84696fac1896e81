// Telling what run's command names, before anything is blocked.
#pragma once

#include <cstddef>

// Whether `path` names a file, not a folder. On Windows from the file system
// (command_path_win32.cpp); elsewhere whatever is linked in supplies it.
bool IsFile(const wchar_t* path);

// When the first arguments, joined with spaces, name a file as they stand or with ".exe" added
// (a path with spaces whose quotes were forgotten), returns how many arguments the longest such
// path takes, and the path in `path`; otherwise 0. `capacity` counts the terminating zero.
int UnquotedPathLength(int count, const wchar_t* const* arguments, wchar_t* path,
                       std::size_t capacity);
