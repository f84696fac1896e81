// What a run holds: some of the three actions, each on mains and on battery, and idle, the
// machine kept awake, on mains and on battery (and, with Modern Standby, the battery's sleep
// timeout held at never). A run holds all four unless asked for less, on both power sources
// unless asked for one.
#pragma once

#include <cstdint>

#include "actions.h"

// What a holder holds, and what a held scheme took: some of the six slots, and idle's two
// halves. The hold goes by these: a slot is held while any holder holds it. The bits are the
// record's: slot n is bit n; idle on battery is kIdleOnBatteryBit, the power request while on
// battery and, with Modern Standby, the battery's sleep timeout, the one setting behind idle;
// idle on mains is kIdleOnMainsBit, the power request while on mains, with no setting behind it.
class HeldSlots {
 public:
  static constexpr std::uint32_t kIdleOnBatteryBit = 0x40;
  static constexpr std::uint32_t kIdleOnMainsBit = 0x80;
  static constexpr std::uint32_t kAllBits = 0xFF;

  constexpr HeldSlots() = default;
  static constexpr HeldSlots All() { return HeldSlots(kAllBits); }
  // Idle on both power sources.
  static constexpr HeldSlots Idle() { return HeldSlots(kIdleOnBatteryBit | kIdleOnMainsBit); }
  static constexpr HeldSlots IdleOnBattery() { return HeldSlots(kIdleOnBatteryBit); }
  static constexpr HeldSlots IdleOnMains() { return HeldSlots(kIdleOnMainsBit); }
  static constexpr HeldSlots Slot(int slot) { return HeldSlots(1u << slot); }
  // The slots, and of idle the halves in `idle`.
  static HeldSlots Of(SlotSet slots, HeldSlots idle) {
    HeldSlots held = idle.Intersect(Idle());
    slots.ForEach([&](int slot) { held = held.With(Slot(slot)); });
    return held;
  }
  // The bits as the record stores them, those it does not know kept, for the reader to judge.
  static constexpr HeldSlots Stored(std::uint32_t bits) { return HeldSlots(bits); }

  constexpr bool Has(int slot) const { return (bits_ & (1u << slot)) != 0; }
  constexpr bool HasIdleOnBattery() const { return (bits_ & kIdleOnBatteryBit) != 0; }
  constexpr bool HasIdleOnMains() const { return (bits_ & kIdleOnMainsBit) != 0; }
  // Idle on either power source, or both.
  constexpr bool HasIdle() const { return HasIdleOnBattery() || HasIdleOnMains(); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool Known() const { return (bits_ & ~kAllBits) == 0; }
  constexpr std::uint32_t bits() const { return bits_; }
  constexpr HeldSlots With(HeldSlots other) const { return HeldSlots(bits_ | other.bits_); }
  constexpr HeldSlots Without(HeldSlots other) const { return HeldSlots(bits_ & ~other.bits_); }
  constexpr HeldSlots Intersect(HeldSlots other) const { return HeldSlots(bits_ & other.bits_); }
  constexpr bool operator==(HeldSlots other) const { return bits_ == other.bits_; }
  constexpr bool operator!=(HeldSlots other) const { return bits_ != other.bits_; }

  // The six of it, without idle.
  SlotSet Slots() const {
    SlotSet slots;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (Has(slot)) slots.Add(slot);
    }
    return slots;
  }

 private:
  explicit constexpr HeldSlots(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};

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
  // The actions of which `held` holds a slot, on either power source, and idle on either.
  static constexpr What Of(HeldSlots held) {
    const std::uint32_t bits = held.bits();
    return What(((bits & 0x03) != 0 ? kPowerButton : 0u) | ((bits & 0x0C) != 0 ? kLid : 0u) |
                ((bits & 0x30) != 0 ? kSleepButton : 0u) | (held.HasIdle() ? kIdle : 0u));
  }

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

// The power sources on which a run holds the actions and idle, as --on asks: kBoth unless asked
// for one.
enum class On { kBoth, kMains, kBattery };

struct OnWord {
  const wchar_t* word;  // as --on takes it, and as status --json names it
  On on;
};

constexpr OnWord kOnWords[] = {
    {L"mains", On::kMains},
    {L"battery", On::kBattery},
    {L"both", On::kBoth},
};

// What a run that holds `what` on `on` holds: the one place where --what and --on become slots.
inline HeldSlots HoldsOf(What what, On on = On::kBoth) {
  SlotSet slots;
  what.Slots().ForEach([&](int slot) {
    const bool mains = kActions[slot].source == PowerSource::kAc;
    if (on == On::kBoth || mains == (on == On::kMains)) slots.Add(slot);
  });
  const HeldSlots idle = on == On::kBoth    ? HeldSlots::Idle()
                         : on == On::kMains ? HeldSlots::IdleOnMains()
                                            : HeldSlots::IdleOnBattery();
  return HeldSlots::Of(slots, what.Has(What::kIdle) ? idle : HeldSlots());
}

// The power source on which `held` holds its actions and idle: kBoth where it holds some on each,
// or none at all.
inline On OnOf(HeldSlots held) {
  bool mains = held.HasIdleOnMains();
  bool battery = held.HasIdleOnBattery();
  held.Slots().ForEach(
      [&](int slot) { (kActions[slot].source == PowerSource::kAc ? mains : battery) = true; });
  return mains == battery ? On::kBoth : mains ? On::kMains : On::kBattery;
}

// The word of kOnWords for `on`.
inline const wchar_t* OnWordOf(On on) {
  for (const OnWord& word : kOnWords) {
    if (word.on == on) return word.word;
  }
  return L"both";
}
