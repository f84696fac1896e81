// What a run holds: some of the three actions, each on mains and on battery, and idle, the
// machine kept awake (and, with Modern Standby, the battery's sleep timeout held at never). A run
// holds all four unless asked for less.
#pragma once

#include <cstdint>

#include "actions.h"

class What {
 public:
  // The four, in the order that every list of them follows; the bits are the record's.
  enum Item : std::uint32_t {
    kLid = 1,
    kPowerButton = 2,
    kSleepButton = 4,
    kIdle = 8,
  };
  static constexpr std::uint32_t kAllBits = 0xF;

  constexpr What() = default;
  static constexpr What All() { return What(kAllBits); }
  static constexpr What Of(std::uint32_t bits) { return What(bits & kAllBits); }

  constexpr bool Has(Item item) const { return (bits_ & item) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint32_t bits() const { return bits_; }
  constexpr What With(What other) const { return What(bits_ | other.bits_); }
  constexpr What Without(What other) const { return What(bits_ & ~other.bits_); }
  constexpr What Intersect(What other) const { return What(bits_ & other.bits_); }
  // The three actions of it, without idle.
  constexpr What Actions() const { return Without(What(kIdle)); }
  constexpr bool Covers(What other) const { return (other.bits_ & ~bits_) == 0; }
  constexpr bool operator==(What other) const { return bits_ == other.bits_; }
  constexpr bool operator!=(What other) const { return bits_ != other.bits_; }

  // The slots of the six that it holds: two for each action.
  SlotSet Slots() const {
    SlotSet slots;
    if (Has(kPowerButton)) slots = SlotSet::Of({0, 1});
    if (Has(kLid)) slots = Union(slots, {2, 3});
    if (Has(kSleepButton)) slots = Union(slots, {4, 5});
    return slots;
  }

 private:
  explicit constexpr What(std::uint32_t bits) : bits_(bits) {}
  static SlotSet Union(SlotSet slots, std::initializer_list<int> more) {
    for (int slot : more) slots.Add(slot);
    return slots;
  }
  std::uint32_t bits_ = 0;
};

// The action that a slot of the six belongs to.
constexpr What::Item ItemOfSlot(int slot) {
  return slot < 2 ? What::kPowerButton : slot < 4 ? What::kLid : What::kSleepButton;
}

struct WhatWord {
  const wchar_t* word;  // as --what takes it, and as status and status --json name it
  What::Item item;
};

constexpr WhatWord kWhatWords[] = {
    {L"lid", What::kLid},
    {L"power-button", What::kPowerButton},
    {L"sleep-button", What::kSleepButton},
    {L"idle", What::kIdle},
};
