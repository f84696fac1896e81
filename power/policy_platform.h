// Where the platform keeps the policies' values of a power setting. On Windows the registry
// (policy_platform_win32.cpp); elsewhere whatever is linked in supplies it.
#pragma once

#include <cstdint>
#include <string>

#include "actions.h"

// Whether a policy sets the setting whose key is `settingKey` (PolicyKeyName) for `source`, and to
// what.
bool ReadPolicyValue(const std::wstring& settingKey, PowerSource source, std::uint32_t* value);
