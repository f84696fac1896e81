// The platform's file time, in which the record keeps `since` and `until` and the clock is read:
// 100 ns steps since 1601-01-01, UTC.
#pragma once

#include <cstdint>

constexpr std::uint64_t kFileTimeSecond = 10000000;
constexpr std::uint64_t kFileTimeMillisecond = kFileTimeSecond / 1000;
