// The record of the hold: which processes hold the buttons, and what each held scheme had before
// the hold wrote 0. It exists only while a hold is in force, and is written whole, in one step, so
// that it is consistent whenever a process reads it.
#pragma once

#include <cstdint>

#include "button_lid_settings.h"

// A process, told apart from a later one with the same id by the time it started.
struct ProcessIdentity {
  std::uint32_t processId;
  std::uint32_t unused;
  std::uint64_t startTime;
};

struct HeldScheme {
  SchemeId scheme;
  ActionValues saved;
};

constexpr std::uint32_t kMaxHolders = 32;
constexpr std::uint32_t kMaxHeldSchemes = 16;

struct HoldRecord {
  std::uint32_t holderCount;
  std::uint32_t schemeCount;
  ProcessIdentity holders[kMaxHolders];
  HeldScheme schemes[kMaxHeldSchemes];
};
