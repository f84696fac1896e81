// Whether a file may be run as SYSTEM: no one but the trusted accounts can change it, or put
// another file in its place. A rule over each object's owner, access entries and whether it is a
// link alone, so that it is tested as a table of descriptors; the platform reads the real ones
// (object_security_win32.cpp).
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

// The accounts that may own and change the file and its folders: SYSTEM, the Administrators and
// TrustedInstaller. Not the user who runs buttonlid: with UAC, that user's programs that were
// not elevated carry the same SID. Defined by the file that the build links
// (trusted_accounts.cpp for the exe that ships).
std::vector<std::wstring> TrustedAccounts();

// Who else than the trusted accounts can change an object, or why that cannot be judged.
struct Changer {
  enum class Why {
    kNobody,      // only the trusted accounts
    kOwner,       // `sid` owns it, and may rewrite its entries
    kGranted,     // an entry grants `sid` a right that changes it
    kNoDacl,      // it has no access list: everyone may do everything
    kLink,        // a junction or symbolic link: its name leads elsewhere
    kUnreadable,  // its security cannot be read
  };
  Why why = Why::kNobody;
  std::wstring sid;  // for kOwner and kGranted; empty for an entry of a kind that is not read
};

Changer WhoElseCanChange(const ObjectSecurity& object, PathPart part,
                         const std::vector<std::wstring>& trusted);

// The objects to judge for the file at `path`, from the file up to its drive's root:
// "C:\A\b.exe" gives "C:\A\b.exe", "C:\A", "C:\".
std::vector<std::wstring> PathToRoot(const std::wstring& path);
