// Security descriptors as the platform gives them, read into plain data.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "object_security_win32.h"

#include "unique_any_win32.h"

namespace {

std::wstring SidText(PSID sid) {
  UniqueLocal<wchar_t*> text;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, text.put())) return L"";
  return text.get();
}

constexpr SECURITY_INFORMATION kOwnerAndDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// What GetSecurityInfo or GetNamedSecurityInfoW gave, in `descriptor`, which this frees.
std::optional<ObjectSecurity> ReadAndFree(DWORD got, PSECURITY_DESCRIPTOR descriptor) {
  if (got != ERROR_SUCCESS) return std::nullopt;
  const UniqueLocal<PSECURITY_DESCRIPTOR> owned(descriptor);
  return ReadSecurityDescriptor(owned.get());
}

}  // namespace

std::optional<ObjectSecurity> ReadSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  BOOL daclDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted)) {
    return std::nullopt;
  }
  ObjectSecurity security;
  security.owner = SidText(owner);
  // No DACL, and a NULL one, let everyone do everything.
  security.hasDacl = present && dacl != nullptr;
  if (security.owner.empty()) return std::nullopt;
  for (DWORD i = 0; security.hasDacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return std::nullopt;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Only INHERIT_ONLY_ACE keeps an entry off the object itself; an inherited one applies.
    const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // Both kinds have the same layout: the header, the mask, then the SID.
      const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      AccessEntry read;
      read.allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
      read.inheritOnly = inheritOnly;
      read.mask = entry->Mask;
      read.sid = SidText(const_cast<DWORD*>(&entry->SidStart));
      security.entries.push_back(read);
    } else {
      // An entry of another kind (object, callback...) is taken to grant anyone everything.
      AccessEntry unread;
      unread.allows = true;
      unread.inheritOnly = inheritOnly;
      unread.mask = GENERIC_ALL;
      security.entries.push_back(unread);
    }
  }
  return security;
}

std::optional<ObjectSecurity> ReadFileSecurity(const std::wstring& path) {
  // The attributes of the name itself: a link is not followed.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndDacl, nullptr,
                                          nullptr, nullptr, nullptr, &descriptor);
  std::optional<ObjectSecurity> security = ReadAndFree(got, descriptor);
  if (security) security->reparsePoint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return security;
}

std::optional<ObjectSecurity> ReadHandleSecurity(HANDLE handle) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle, SE_KERNEL_OBJECT, kOwnerAndDacl, nullptr, nullptr,
                                    nullptr, nullptr, &descriptor);
  return ReadAndFree(got, descriptor);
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
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return TRUE;
  DWORD size = 0;
  if (GetTokenInformation(token.get(), TokenUser, processUser.buffer, sizeof processUser.buffer,
                          &size)) {
    processUser.sid = reinterpret_cast<TOKEN_USER*>(processUser.buffer)->User.Sid;
  }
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
