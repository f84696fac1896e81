// Security descriptors as the platform gives them, read into plain data.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "object_security_win32.h"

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
std::optional<ObjectSecurity> ReadAndFree(DWORD got, PSECURITY_DESCRIPTOR descriptor) {
  if (got != ERROR_SUCCESS) return std::nullopt;
  std::optional<ObjectSecurity> security = ReadSecurityDescriptor(descriptor);
  LocalFree(descriptor);
  return security;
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

// The token's user of this process, in `buffer`; nullptr if it cannot be had.
using UserBuffer = unsigned char[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
PSID RunningUser(UserBuffer& buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  const BOOL got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  return got ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : nullptr;
}

}  // namespace

std::wstring RunningUserSid() {
  alignas(TOKEN_USER) UserBuffer buffer;
  const PSID user = RunningUser(buffer);
  return user != nullptr ? SidText(user) : L"";
}

std::wstring RunningUserName() {
  alignas(TOKEN_USER) UserBuffer buffer;
  const PSID user = RunningUser(buffer);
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
