// The six button and lid actions: for each slot, the setting it is, on which power source, and
// the names the tool gives it. Everything that walks the six walks this table, in slot order: the
// store, the policy reader, the hold, the reports, status and the tests' stand-ins.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

enum class PowerSource { kAc, kDc };

struct Action {
  const wchar_t* field;    // the field of ButtonLidSettings, and its name in status --json
  const wchar_t* words;    // how the messages name it
  const wchar_t* setting;  // the power setting's identifier, braced, as the store converts it
  PowerSource source;
};

// The subgroup of the buttons and the lid, which holds all three settings.
constexpr const wchar_t* kButtonSubgroupText = L"{4f971e89-eebd-4455-a8de-9e59040e7347}";
constexpr const wchar_t* kPowerButtonActionText = L"{7648efa3-dd9c-4e3e-b566-50f929386280}";
constexpr const wchar_t* kLidSwitchActionText = L"{5ca83367-6e45-459f-a27b-476b1d01c936}";
constexpr const wchar_t* kSleepButtonActionText = L"{96996bc0-ad50-47ec-923b-6f41874dd9eb}";

// The sleep subgroup and its "sleep after" idle timeout, in seconds, 0 for never: not one of the
// six, and held on battery only where Modern Standby would otherwise end the run's power request.
constexpr const wchar_t* kSleepSubgroupText = L"{238c9fa8-0aad-41ed-83f4-97be242c8f20}";
constexpr const wchar_t* kSleepAfterText = L"{29f6c1db-86da-48c5-9fdb-f2b67b1f44da}";

constexpr int kSlotCount = 6;

constexpr Action kActions[kSlotCount] = {
    {L"powerButtonAc", L"the power button on mains", kPowerButtonActionText, PowerSource::kAc},
    {L"powerButtonDc", L"the power button on battery", kPowerButtonActionText, PowerSource::kDc},
    {L"lidAc", L"the lid on mains", kLidSwitchActionText, PowerSource::kAc},
    {L"lidDc", L"the lid on battery", kLidSwitchActionText, PowerSource::kDc},
    {L"sleepButtonAc", L"the sleep button on mains", kSleepButtonActionText, PowerSource::kAc},
    {L"sleepButtonDc", L"the sleep button on battery", kSleepButtonActionText, PowerSource::kDc},
};

// Six power-setting value indices, in slot order.
using ActionValues = std::array<std::uint32_t, kSlotCount>;

// Some of the six slots.
class SlotSet {
 public:
  constexpr SlotSet() = default;
  static constexpr SlotSet All() { return SlotSet(0x3F); }
  static SlotSet Of(std::initializer_list<int> slots) {
    SlotSet set;
    for (int slot : slots) set.Add(slot);
    return set;
  }

  constexpr bool Has(int slot) const { return (bits_ & (1u << slot)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  void Add(int slot) { bits_ |= 1u << slot; }
  constexpr bool operator==(SlotSet other) const { return bits_ == other.bits_; }
  constexpr bool operator!=(SlotSet other) const { return bits_ != other.bits_; }

  // Calls `visit(slot)` for each slot in the set, in slot order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (Has(slot)) visit(slot);
    }
  }

 private:
  explicit constexpr SlotSet(unsigned bits) : bits_(bits) {}
  unsigned bits_ = 0;
};

// Slots with a value each: what the policies set, or what was set meanwhile.
struct SlotValues {
  SlotSet slots;
  ActionValues values{};
};
