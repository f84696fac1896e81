// The time zone's rule for the moment asked, not today's offset: a hold that began in summer time
// is told in it.
#include <windows.h>

#include "file_time.h"
#include "local_time.h"

namespace {

constexpr std::int64_t kMinute = 60 * std::int64_t{kFileTimeSecond};

}  // namespace

Result<std::int32_t, std::uint32_t> LocalOffsetMinutes(std::uint64_t fileTime) {
  const FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  SYSTEMTIME utcTime;
  SYSTEMTIME localTime;
  FILETIME local;
  // The zone active now, with its summer time rule; SystemTimeToTzSpecificLocalTimeEx, which
  // would take that year's rule, is not in Wine 8, and aborts the process there.
  if (!FileTimeToSystemTime(&utc, &utcTime) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) ||
      !SystemTimeToFileTime(&localTime, &local)) {
    return Fail(static_cast<std::uint32_t>(GetLastError()));
  }
  const std::uint64_t localTime64 =
      (std::uint64_t{local.dwHighDateTime} << 32) | local.dwLowDateTime;
  // SYSTEMTIME keeps whole milliseconds: rounded to the minute, what was cut off goes.
  const std::int64_t difference =
      static_cast<std::int64_t>(localTime64) - static_cast<std::int64_t>(fileTime);
  return static_cast<std::int32_t>((difference + (difference < 0 ? -kMinute : kMinute) / 2) /
                                   kMinute);
}
