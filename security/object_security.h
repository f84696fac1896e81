// Who owns an object and what its access entries grant, in a form that rules can judge as plain
// data: the start-up task's rule for the exe, and the hold's for its lock. The platform reads the
// real descriptors (object_security_win32.cpp); the tests build them from SDDL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AccessEntry {
  bool allows;       // an access-allowed entry; a denying one grants nothing
  bool inheritOnly;  // it applies to what is made inside, not to the object itself
  std::uint32_t mask;
  std::wstring sid;  // "S-1-5-32-545"; empty for an entry of a kind that is not read
};

struct ObjectSecurity {
  std::wstring owner;   // the owner's SID
  bool hasDacl = true;  // without one, everyone may do everything
  std::vector<AccessEntry> entries;
  bool reparsePoint = false;  // a junction or symbolic link: its name leads to another object
};

constexpr const wchar_t* kSystemSid = L"S-1-5-18";
constexpr const wchar_t* kAdministratorsSid = L"S-1-5-32-544";
constexpr const wchar_t* kTrustedInstallerSid =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The security of the file or folder at `path`, and whether it is a link, without following one;
// none if it cannot be read. (The platform's own descriptors and handles are read through
// object_security_win32.h.)
std::optional<ObjectSecurity> ReadFileSecurity(const std::wstring& path);

// The SID of the user that this process runs as, "S-1-5-21-..."; empty if it cannot be had.
std::wstring RunningUserSid();
// The same user's name, "DOMAIN\name"; its SID as text if it has no name.
std::wstring RunningUserName();
