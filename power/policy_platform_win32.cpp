/*
 * Looks up one policy value per call under the local machine's registry hive, keeping nothing
 * between calls.
 */
#include <windows.h>

#include <string>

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

std::optional<std::uint32_t> ReadRunPolicy(const wchar_t* name) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kRunPoliciesKey, name, RRF_RT_REG_DWORD, nullptr, &data,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

std::optional<std::wstring> ReadRunPolicyText(const wchar_t* name) {
  wchar_t data[128] = {};
  // The size is in bytes, 256 here: room for 127 characters and the terminator, which RegGetValueW
  // adds where the stored text lacks one. A longer text fails with another status than
  // ERROR_FILE_NOT_FOUND.
  DWORD size = sizeof data;
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, kRunPoliciesKey, name, RRF_RT_REG_SZ, nullptr, data, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) return std::wstring();
  return std::wstring(data);
}
