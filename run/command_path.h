// Telling what run's command names, before anything is blocked.
#pragma once

#include <cstddef>

// Whether `path` names a file, not a folder. On Windows from the file system
// (command_path_win32.cpp); elsewhere whatever is linked in supplies it.
bool IsFile(const wchar_t* path);

// The value of PATH, into `text` of `capacity` characters; false if there is none or it does not
// fit. Supplied like IsFile.
bool GetSearchPath(wchar_t* text, std::size_t capacity);

enum class CommandFound {
  kFound,            // `path` is the program to run
  kBatchFile,        // `path` is a batch file, which cmd would read the arguments of again
  kInCurrentFolder,  // not found, but a program of that name is in the current folder
  kNotFound,
};

// Finds the program that run's first argument names, as PowerShell does. A name without a path
// separator is looked for in the folders of PATH only, in order: never in the current folder nor
// in buttonlid's own, which Windows would search first for a program that runs elevated. A name
// with a separator is taken as it is, relative to the current folder. A name without an extension
// is tried with ".com", then ".exe".
CommandFound FindCommand(const wchar_t* name, wchar_t* path, std::size_t capacity);

// When the first arguments, joined with spaces, name a file as they stand or with ".exe" added
// (a path with spaces whose quotes were forgotten), returns how many arguments the longest such
// path takes, and the path in `path`; otherwise 0. `capacity` counts the terminating zero.
int UnquotedPathLength(int count, const wchar_t* const* arguments, wchar_t* path,
                       std::size_t capacity);
