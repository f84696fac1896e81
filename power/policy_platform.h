// Where the platform keeps the policies' values of a power setting. On Windows the registry
// (policy_platform_win32.cpp); elsewhere whatever is linked in supplies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "actions.h"

// The value that a policy sets the setting whose key is `settingKey` (PolicyKeyName) to for
// `source`; none where no policy sets it.
std::optional<std::uint32_t> ReadPolicyValue(const std::wstring& settingKey, PowerSource source);

// The DWORD that buttonlid's own policy `name` is set to (under SOFTWARE\Policies\buttonlid);
// none where it is not set.
std::optional<std::uint32_t> ReadRunPolicy(const wchar_t* name);

// The text that buttonlid's own policy `name` is set to; none where it is not set. A value that is
// set but cannot be read as a text (of another type, or longer than any that buttonlid takes)
// reads as an empty text, so that it is not taken for one that is not set.
std::optional<std::wstring> ReadRunPolicyText(const wchar_t* name);
