// The time zone that a test sets: one offset for every moment.
#include "fake_platform.h"
#include "local_time.h"

std::optional<std::int32_t> LocalOffsetMinutes(std::uint64_t) { return fake.zone.offsetMinutes; }
