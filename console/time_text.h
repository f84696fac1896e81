// A moment as text: in UTC for scripts, in local time for people.
#pragma once

#include <cstdint>
#include <string>

// A file time (100 ns steps since 1601, UTC) in ISO 8601: "2026-12-21T06:41:00Z".
std::wstring IsoTime(std::uint64_t fileTime);

// The same moment in local time, `offsetMinutes` east of UTC, with the offset:
// "2026-12-21 07:41:00 +01:00".
std::wstring LocalTime(std::uint64_t fileTime, std::int32_t offsetMinutes);
