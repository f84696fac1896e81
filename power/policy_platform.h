// Where the platform keeps the policies' values of a power setting. On Windows the registry
// (policy_platform_win32.cpp); elsewhere whatever is linked in supplies it.
#pragma once

#include <cstdint>

// Whether a policy sets the setting named by its identifier (upper-case, without braces) on mains
// (AC) or on battery (DC), and to what.
bool ReadPolicyValue(const wchar_t* setting, bool dc, std::uint32_t* value);
