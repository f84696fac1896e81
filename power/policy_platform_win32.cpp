#include <windows.h>

#include <string>
#include <utility>

#include "policy_platform.h"

std::optional<std::uint32_t> ReadPolicyValue(const std::wstring& settingKey, PowerSource source) {
  const std::wstring key = L"SOFTWARE\\Policies\\Microsoft\\Power\\PowerSettings\\" + settingKey;
  DWORD data = 0;
  DWORD size = sizeof data;
  // The type filter makes a value that is no DWORD fail like a missing one, so both read as not
  // set.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(),
                   source == PowerSource::kDc ? L"DCSettingIndex" : L"ACSettingIndex",
                   RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

namespace {

constexpr const wchar_t* kRunPoliciesKey = L"SOFTWARE\\Policies\\buttonlid";

}  // namespace

std::optional<PolicyRead> ReadRunPolicy(const wchar_t* name) {
  StoredPolicy stored;
  // Asked for its size first, as a text may be of any length; then read into that, and again into
  // the size that a read too small says it needs: the value may have been written meanwhile, and a
  // text stored without its terminating zero is given one, which the size first told need not
  // count.
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kRunPoliciesKey, name,
                                RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) status = ERROR_MORE_DATA;  // as good as a read too small
  for (int attempt = 0; attempt < 3 && status == ERROR_MORE_DATA; ++attempt) {
    stored.data.resize(size);
    status = RegGetValueW(HKEY_LOCAL_MACHINE, kRunPoliciesKey, name, RRF_RT_ANY | RRF_NOEXPAND,
                          &type, stored.data.data(), &size);
    stored.type = type;
    stored.data.resize(status == ERROR_SUCCESS ? size : 0);
  }
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) return PolicyRead(Fail(static_cast<std::uint32_t>(status)));
  return PolicyRead(std::move(stored));
}
