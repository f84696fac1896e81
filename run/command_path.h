// Telling what run's command names, before anything is blocked.
#pragma once

#include <cstddef>
#include <string>

enum class CommandFound {
  kFound,             // `path` is the program to run
  kBatchFile,         // a batch file, whose arguments cmd would read again as commands
  kInstallerPackage,  // an .msi, which msiexec installs
  kPowerShellScript,  // a .ps1, which PowerShell runs
  kNotAProgram,       // a file that does not begin as a Windows program does
  kDevice,            // a device's name (CON, NUL, COM1...), with or without a path or extension
  kNotAFile,          // what the name opens is not a regular file: a device or a pipe
  kCmdBuiltIn,        // not a file but one of cmd's own commands, such as dir
  kInCurrentFolder,   // not found, but a program of that name is in the current folder
  kNotFound,
};

// Finds the program that run's first word names, as PowerShell does. A name without a path
// separator is looked for in the folders of PATH only, in order: never in the current folder nor
// in buttonlid's own, which Windows would search first for a program that runs elevated. A name
// with a separator is taken as it is, relative to the current folder. A name without an extension
// is tried with ".com", then ".exe". A device's name is refused before anything is looked for, and
// nothing is read from what a name opens until it is known to be a regular file. `path` receives
// the file found, if any.
CommandFound FindCommand(const std::wstring& name, std::wstring* path);

// Whether the last part of `name` names a device, as Windows reads it: CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, CONIN$ or CONOUT$, case aside, with anything after a dot and blanks
// before it ignored.
bool IsDeviceName(const std::wstring& name);

// What a file that is not a program is, from its first bytes: "a zip archive", "a text file"...
const wchar_t* DescribeFile(const std::wstring& path);

// When the command text begins with a path with spaces whose quotes were forgotten (the first
// words as typed name a file, as they stand or with ".exe" added), returns the length of the
// longest such path; otherwise 0.
std::size_t UnquotedPathLength(const std::wstring& command);
