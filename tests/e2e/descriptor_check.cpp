// The reading of security descriptors (object_security_win32.cpp) and the start-up task's rule
// over what it reads, and what counts as buttonlid's own lock or job, checked under Wine against
// descriptors that the platform builds from SDDL. Wine's SDDL parser makes neither object nor
// callback entries, and reads NO_ACCESS_CONTROL as an empty DACL, not a NULL one: those descriptors
// are put together by hand from one it did parse.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "file_security.h"
#include "lock_security.h"
#include "object_security_win32.h"

namespace {

// What is done to the parsed descriptor before it is read.
enum class Change { kNone, kNullDacl, kObjectEntry, kCallbackEntry };

// A descriptor that lives as long as this does.
struct Descriptor {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  SECURITY_DESCRIPTOR absolute{};
  std::vector<unsigned char> acl;
  PSECURITY_DESCRIPTOR read = nullptr;
  ~Descriptor() { LocalFree(parsed); }
};

// An allowed entry of `type` for the Users (S-1-5-32-545) with every right, whose body between
// the mask and the SID is `between`: the object entry's flags, or nothing for a callback entry,
// whose condition would follow the SID.
std::vector<unsigned char> UsersEntry(BYTE type, const std::vector<unsigned char>& between) {
  const unsigned char users[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x21, 2, 0, 0};
  std::vector<unsigned char> entry(4);
  entry[0] = type;
  const DWORD mask = GENERIC_ALL;
  entry.insert(entry.end(), reinterpret_cast<const unsigned char*>(&mask),
               reinterpret_cast<const unsigned char*>(&mask) + 4);
  entry.insert(entry.end(), between.begin(), between.end());
  entry.insert(entry.end(), users, users + sizeof users);
  const WORD size = static_cast<WORD>(entry.size());
  entry[2] = static_cast<unsigned char>(size & 0xFF);
  entry[3] = static_cast<unsigned char>(size >> 8);
  return entry;
}

bool Make(const std::wstring& sddl, Change change, Descriptor* made) {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &made->parsed, nullptr)) {
    return false;
  }
  made->read = made->parsed;
  if (change == Change::kNone) return true;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorOwner(made->parsed, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(made->parsed, &present, &dacl, &defaulted) ||
      !InitializeSecurityDescriptor(&made->absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&made->absolute, owner, FALSE)) {
    return false;
  }
  made->read = &made->absolute;
  if (change == Change::kNullDacl) {
    return SetSecurityDescriptorDacl(&made->absolute, TRUE, nullptr, FALSE) != 0;
  }
  // No object type given: the entry applies to the whole object.
  const std::vector<unsigned char> entry =
      change == Change::kObjectEntry ? UsersEntry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, {0, 0, 0, 0})
                                     : UsersEntry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, {});
  ACL_SIZE_INFORMATION sizes{};
  if (!present || dacl == nullptr ||
      !GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation)) {
    return false;
  }
  made->acl.resize(sizes.AclBytesInUse + entry.size() + 8);
  auto* acl = reinterpret_cast<PACL>(made->acl.data());
  void* first = nullptr;
  return InitializeAcl(acl, static_cast<DWORD>(made->acl.size()), ACL_REVISION_DS) &&
         GetAce(dacl, 0, &first) &&
         AddAce(acl, ACL_REVISION_DS, MAXDWORD, first, sizes.AclBytesInUse - sizeof(ACL)) &&
         AddAce(acl, ACL_REVISION_DS, MAXDWORD, const_cast<unsigned char*>(entry.data()),
                static_cast<DWORD>(entry.size())) &&
         SetSecurityDescriptorDacl(&made->absolute, TRUE, acl, FALSE);
}

const wchar_t* WhyText(Changer::Why why) {
  switch (why) {
    case Changer::Why::kNobody:
      return L"nobody";
    case Changer::Why::kOwner:
      return L"owner";
    case Changer::Why::kGranted:
      return L"granted";
    case Changer::Why::kNoDacl:
      return L"no DACL";
    case Changer::Why::kLink:
      return L"link";
    case Changer::Why::kUnreadable:
      break;
  }
  return L"unreadable";
}

std::wstring Replaced(std::wstring text, const std::wstring& word, const std::wstring& by) {
  for (std::size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at)) {
    text.replace(at, word.size(), by);
    at += by.size();
  }
  return text;
}

}  // namespace

int wmain() {
  // Microsoft's documented defaults: C:\Program Files, owned by TrustedInstaller, which SYSTEM and
  // the Administrators may change, and Users and ALL APPLICATION PACKAGES read and run; CREATOR
  // OWNER gets every right to what it makes inside.
  const std::wstring programFiles =
      L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
      L"G:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
      L"D:PAI(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
      L"(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
      L"(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
      L"(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)"
      L"(A;;0x1200a9;;;S-1-15-2-1)(A;OICIIO;GXGR;;;S-1-15-2-1)"
      L"(A;;0x1200a9;;;S-1-15-2-2)(A;OICIIO;GXGR;;;S-1-15-2-2)";
  // A folder that an elevated installer made in it, and the exe in that folder: all inherited,
  // CREATOR OWNER's entry made out for the Administrators, who own what an elevated
  // administrator makes.
  const std::wstring installedFolder =
      L"O:BAG:SYD:AI(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)"
      L"(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)"
      L"(A;ID;0x1200a9;;;S-1-15-2-1)(A;OICIIOID;GXGR;;;S-1-15-2-1)"
      L"(A;ID;0x1200a9;;;S-1-15-2-2)(A;OICIIOID;GXGR;;;S-1-15-2-2)";
  const std::wstring installedExe =
      L"O:BAG:SYD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)"
      L"(A;ID;0x1200a9;;;S-1-15-2-1)(A;ID;0x1200a9;;;S-1-15-2-2)";
  const std::wstring me = RunningUserSid();
  const struct {
    const char* what;
    std::wstring sddl;  // USER stands for the running user's SID
    Change change;
    PathPart part;
    Changer::Why why;
    std::wstring who;
  } cases[] = {
      {"Program Files, above the exe", programFiles, Change::kNone, PathPart::kFolderAbove,
       Changer::Why::kNobody, L""},
      {"the installed folder in it", installedFolder, Change::kNone, PathPart::kFolder,
       Changer::Why::kNobody, L""},
      {"the installed exe", installedExe, Change::kNone, PathPart::kFile, Changer::Why::kNobody,
       L""},
      {"an exe owned by the running user", L"O:USERD:(A;;FA;;;SY)(A;;FA;;;BA)", Change::kNone,
       PathPart::kFile, Changer::Why::kOwner, me},
      {"an exe that the running user may write", installedExe + L"(A;;FW;;;USER)", Change::kNone,
       PathPart::kFile, Changer::Why::kGranted, me},
      {"a folder above, owned by the running user", L"O:USERD:PAI(A;OICI;FA;;;SY)", Change::kNone,
       PathPart::kFolderAbove, Changer::Why::kOwner, me},
      {"an inherited write grant to Users", installedExe + L"(A;ID;0x1301bf;;;BU)", Change::kNone,
       PathPart::kFile, Changer::Why::kGranted, L"S-1-5-32-545"},
      {"a write grant to Users for what is made inside only",
       installedFolder + L"(A;OICIIO;0x1301bf;;;BU)", Change::kNone, PathPart::kFolder,
       Changer::Why::kNobody, L""},
      {"a denial for Users", installedExe + L"(D;;FA;;;BU)", Change::kNone, PathPart::kFile,
       Changer::Why::kNobody, L""},
      {"a NULL DACL", installedExe, Change::kNullDacl, PathPart::kFile, Changer::Why::kNoDacl, L""},
      {"no DACL at all", L"O:BA", Change::kNone, PathPart::kFile, Changer::Why::kNoDacl, L""},
      {"an object entry for Users", installedExe, Change::kObjectEntry, PathPart::kFile,
       Changer::Why::kGranted, L""},
      {"a callback entry for Users", installedExe, Change::kCallbackEntry, PathPart::kFile,
       Changer::Why::kGranted, L""},
  };
  int passed = 0;
  int failed = 0;
  const std::vector<std::wstring> trusted = TrustedAccounts();
  for (const auto& c : cases) {
    Descriptor made;
    std::optional<ObjectSecurity> security;
    if (Make(Replaced(c.sddl, L"USER", me), c.change, &made)) {
      security = ReadSecurityDescriptor(made.read);
    }
    const Changer changer = security ? WhoElseCanChange(*security, c.part, trusted) : Changer{};
    if (security && changer.why == c.why && changer.sid == c.who) {
      ++passed;
    } else {
      ++failed;
      std::wprintf(L"FAILED: %hs: %ls %ls, not %ls %ls\n", c.what,
                   security ? WhyText(changer.why) : L"(not read)", changer.sid.c_str(),
                   WhyText(c.why), c.who.c_str());
    }
  }
  // The lock and the jobs are made with kOwnObjectSecurity, and one found under their names counts
  // as buttonlid's only if OnlyAdministratorsMayOpen holds: it must hold for what they are made
  // with, and for nothing that lets another open them.
  const struct {
    const char* what;
    std::wstring sddl;
    bool ours;
  } objects[] = {
      {"the lock's and the jobs' own security", kOwnObjectSecurity, true},
      {"that, and Users may open it", std::wstring(kOwnObjectSecurity) + L"(A;;GA;;;BU)", false},
      {"that, owned by the running user", L"O:USERD:P(A;;GA;;;SY)(A;;GA;;;BA)", false},
      {"no DACL at all", L"O:BA", false},
  };
  for (const auto& o : objects) {
    Descriptor made;
    std::optional<ObjectSecurity> security;
    if (Make(Replaced(o.sddl, L"USER", me), Change::kNone, &made)) {
      security = ReadSecurityDescriptor(made.read);
    }
    if (security && OnlyAdministratorsMayOpen(*security) == o.ours) {
      ++passed;
    } else {
      ++failed;
      std::wprintf(L"FAILED: %hs: %ls\n", o.what,
                   !security ? L"(not read)"
                   : o.ours  ? L"not counted as ours"
                             : L"counted as ours");
    }
  }
  // And this exe's own file, as the platform reports it: under Wine, owned by its one user.
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::optional<ObjectSecurity> own;
  if (length > 0 && length < MAX_PATH) own = ReadFileSecurity(path);
  const Changer changer = own ? WhoElseCanChange(*own, PathPart::kFile, trusted)
                              : Changer{Changer::Why::kUnreadable, L""};
  if (changer.why == Changer::Why::kOwner && changer.sid == me && !own->reparsePoint) {
    ++passed;
  } else {
    ++failed;
    std::wprintf(L"FAILED: this exe's own file: %ls %ls, not owner %ls\n", WhyText(changer.why),
                 changer.sid.c_str(), me.c_str());
  }
  std::wprintf(L"%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
