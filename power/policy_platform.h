// Where the platform keeps the policies' values of a power setting. On Windows the registry
// (policy_platform_win32.cpp); elsewhere whatever is linked in supplies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions.h"
#include "result.h"

// The value that a policy sets the setting whose key is `settingKey` (PolicyKeyName) to for
// `source`; none where no policy sets it.
std::optional<std::uint32_t> ReadPolicyValue(const std::wstring& settingKey, PowerSource source);

// The registry's types of value, as it numbers them.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegDwordBigEndian = 5;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;

// A value of buttonlid's own policies (under SOFTWARE\Policies\buttonlid) as it is stored, whatever
// its type and length.
struct StoredPolicy {
  std::uint32_t type = 0;  // kRegDword, kRegSz, ...
  std::vector<unsigned char> data;
};

// Buttonlid's own policy `name`: none where it is not set; the status of the read where it is set
// but could not be read.
using PolicyRead = Result<StoredPolicy, std::uint32_t>;
std::optional<PolicyRead> ReadRunPolicy(const wchar_t* name);
