// Whether a file may be run as SYSTEM: no one but SYSTEM, the Administrators, TrustedInstaller and
// the user running buttonlid can change it, or put another file in its place. A rule over each
// object's owner and access entries alone, so that it is tested as a table of descriptors; the
// platform reads the real ones (startup_platform_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object_security.h"

// What an object is to the file that is to run.
enum class PathPart {
  kFile,         // the file itself
  kFolder,       // the folder it lies in: a file added there could stand in for it
  kFolderAbove,  // a folder further up: only a rename of what lies below it matters
};

// The rights that let whoever holds them change the object, or replace what its name leads to.
std::uint32_t RightsThatChange(PathPart part);

// Whether only the trusted accounts, and `runningUser`, can change the object.
bool OnlyAdministratorsCanChange(const ObjectSecurity& object, PathPart part,
                                 const std::wstring& runningUser);

// The objects to judge for the file at `path`, from the file up to its drive's root:
// "C:\A\b.exe" gives "C:\A\b.exe", "C:\A", "C:\".
std::vector<std::wstring> PathToRoot(const std::wstring& path);
