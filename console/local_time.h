// The offset of local time from UTC, as the platform's time zone gives it, for the times that
// status tells people. On Windows in local_time_win32.cpp; the unit tests link a stand-in whose
// time zone they set.
#pragma once

#include <cstdint>

#include "result.h"

// Minutes east of UTC at the file time `fileTime` (with its summer time where the zone had one
// then); or the platform's status where it cannot tell.
Result<std::int32_t, std::uint32_t> LocalOffsetMinutes(std::uint64_t fileTime);
