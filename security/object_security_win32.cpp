// Security descriptors as the platform gives them, read into plain data.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "object_security.h"

namespace {

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return L"";
  std::wstring result = text;
  LocalFree(text);
  return result;
}

constexpr SECURITY_INFORMATION kOwnerAndDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// What GetSecurityInfo or GetNamedSecurityInfoW gave, in `descriptor`, which this frees.
bool ReadAndFree(DWORD got, PSECURITY_DESCRIPTOR descriptor, ObjectSecurity* security) {
  if (got != ERROR_SUCCESS) return false;
  const bool read = ReadSecurityDescriptor(descriptor, security);
  LocalFree(descriptor);
  return read;
}

}  // namespace

bool ReadSecurityDescriptor(const void* descriptor, ObjectSecurity* security) {
  const auto sd = const_cast<PSECURITY_DESCRIPTOR>(descriptor);
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  BOOL daclDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &ownerDefaulted) ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &daclDefaulted)) {
    return false;
  }
  security->owner = SidText(owner);
  // No DACL, and a NULL one, let everyone do everything.
  security->hasDacl = present && dacl != nullptr;
  security->entries.clear();
  if (security->owner.empty()) return false;
  for (DWORD i = 0; security->hasDacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Only INHERIT_ONLY_ACE keeps an entry off the object itself; an inherited one applies.
    const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // Both kinds have the same layout: the header, the mask, then the SID.
      const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      security->entries.push_back({header->AceType == ACCESS_ALLOWED_ACE_TYPE, inheritOnly,
                                   entry->Mask, SidText(const_cast<DWORD*>(&entry->SidStart))});
    } else {
      // An entry of another kind (object, callback...) is taken to grant anyone everything.
      security->entries.push_back({true, inheritOnly, GENERIC_ALL, L""});
    }
  }
  return true;
}

bool ReadFileSecurity(const std::wstring& path, ObjectSecurity* security) {
  // The attributes of the name itself: a link is not followed.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndDacl, nullptr,
                                          nullptr, nullptr, nullptr, &descriptor);
  if (!ReadAndFree(got, descriptor, security)) return false;
  security->reparsePoint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return true;
}

bool ReadHandleSecurity(void* handle, ObjectSecurity* security) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle, SE_KERNEL_OBJECT, kOwnerAndDacl, nullptr, nullptr,
                                    nullptr, nullptr, &descriptor);
  return ReadAndFree(got, descriptor, security);
}

namespace {

// The token's user of this process, read once: the user that a process runs as never changes, and
// each event that it writes names it, as its entry in the record does. From whichever thread comes
// first: run writes events from the thread of a console event too.
struct ProcessUser {
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  PSID sid = nullptr;  // in `buffer`; nullptr if it cannot be had
};
ProcessUser processUser;
INIT_ONCE processUserOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK ReadTokenUser(PINIT_ONCE, PVOID, PVOID*) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return TRUE;
  DWORD size = 0;
  if (GetTokenInformation(token, TokenUser, processUser.buffer, sizeof processUser.buffer, &size)) {
    processUser.sid = reinterpret_cast<TOKEN_USER*>(processUser.buffer)->User.Sid;
  }
  CloseHandle(token);
  return TRUE;
}

PSID RunningUser() {
  InitOnceExecuteOnce(&processUserOnce, ReadTokenUser, nullptr, nullptr);
  return processUser.sid;
}

}  // namespace

std::wstring RunningUserSid() {
  const PSID user = RunningUser();
  return user != nullptr ? SidText(user) : L"";
}

std::wstring RunningUserName() {
  const PSID user = RunningUser();
  if (user == nullptr) return L"";
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameChars = 256;
  DWORD domainChars = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, user, name, &nameChars, domain, &domainChars, &use)) {
    return SidText(user);
  }
  return domainChars == 0 ? std::wstring(name) : std::wstring(domain) + L"\\" + name;
}
