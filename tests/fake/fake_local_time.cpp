// The time zone that a test sets: one offset for every moment.
#include "fake_platform.h"
#include "local_time.h"

Result<std::int32_t, std::uint32_t> LocalOffsetMinutes(std::uint64_t) {
  // ERROR_INVALID_DATA: the platform has no zone to tell.
  if (!fake.zone.offsetMinutes) return Fail(13u);
  return *fake.zone.offsetMinutes;
}
