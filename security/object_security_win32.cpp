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

// The owner and entries that GetSecurityInfo or GetNamedSecurityInfoW gave, in `descriptor`,
// which this frees.
bool ReadInto(DWORD got, PSID owner, PACL dacl, PSECURITY_DESCRIPTOR descriptor,
              ObjectSecurity* security) {
  if (got != ERROR_SUCCESS) return false;
  security->owner = SidText(owner);
  security->hasDacl = dacl != nullptr;
  security->entries.clear();
  bool read = !security->owner.empty();
  for (DWORD i = 0; read && dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      read = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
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
  LocalFree(descriptor);
  return read;
}

constexpr SECURITY_INFORMATION kOwnerAndDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

}  // namespace

bool ReadFileSecurity(const std::wstring& path, ObjectSecurity* security) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndDacl, &owner,
                                          nullptr, &dacl, nullptr, &descriptor);
  return ReadInto(got, owner, dacl, descriptor, security);
}

bool ReadHandleSecurity(void* handle, ObjectSecurity* security) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle, SE_KERNEL_OBJECT, kOwnerAndDacl, &owner, nullptr, &dacl,
                                    nullptr, &descriptor);
  return ReadInto(got, owner, dacl, descriptor, security);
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
