#include "put_back.h"

#include "button_lid_settings.h"
#include "settings_code.h"

namespace {

// What comes back into a setting that reads `current`: the value recorded for it while it still
// reads 0; otherwise it was set since, and keeps that.
std::uint32_t ComesBack(const ActionValues& current, const HeldScheme* held, int slot) {
  return current[slot] != 0 || held == nullptr ? current[slot] : held->saved[slot];
}

// Whether the hold still holds the setting: the hold zeroed it and it reads 0.
bool StillHeld(const ActionValues& current, const HeldScheme& held, int slot) {
  return current[slot] == 0 && held.saved[slot] != 0;
}

// Whether a held scheme that cannot be read is gone: the platform no longer lists it. A scheme
// that the platform cannot list either is taken to be there.
bool IsGone(const SchemeId& scheme) {
  bool exists = true;
  return SchemeExists(scheme, &exists) == 0 && !exists;
}

constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER: a value refused

// `value`, which the platform refused to take back into `slot` of `scheme`.
RefusedValue RefusedBack(const SchemeId& scheme, int slot, std::uint32_t value) {
  RefusedValue refused;
  refused.scheme = scheme;
  refused.slot = slot;
  refused.value = value;
  refused.status = kInvalidParameter;
  return refused;
}

}  // namespace

HeldScheme* FindScheme(HoldRecord& record, const SchemeId& scheme) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == scheme) return &record.schemes[i];
  }
  return nullptr;
}

HoldFailed HoldScheme(const RecordTurn& turn, HoldRecord& record, const SchemeId& scheme,
                      ValueLimit limit, ActionValues& before) {
  ActionValues current = {};
  const std::uint32_t readStatus = ReadSchemeSettings(scheme, current);
  if (readStatus != 0) {
    before = current;
    return Failed(HoldFailure::kRead, readStatus);
  }
  HeldScheme* held = FindScheme(record, scheme);
  for (int slot = 0; slot < kSlotCount; ++slot) before[slot] = ComesBack(current, held, slot);
  if (limit == ValueLimit::kSettingsCode && !FitsSettingsCode(before)) {
    return Failed(HoldFailure::kTooLarge);
  }
  if (held == nullptr) {
    if (record.schemeCount == kMaxHeldSchemes) return Failed(HoldFailure::kTooManySchemes);
    held = &record.schemes[record.schemeCount++];
    held->scheme = scheme;
  }
  held->saved = before;
  held->taken = What::All().bits();
  // With Modern Standby, Windows ends the run's power request on battery soon after the sleep
  // timeout: the timeout is held at never too, under the same rules as the six.
  std::uint32_t sleepAfter = 0;
  const bool holdsSleep =
      HasModernStandby() && ReadSleepAfterOnBattery(scheme, &sleepAfter) == 0 && sleepAfter != 0;
  if (holdsSleep) held->sleepAfter = sleepAfter;
  if (const HoldFailed stored = turn.Save(record)) return stored;

  bool wrote = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (current[slot] == 0) continue;
    const std::uint32_t status = WriteSchemeSetting(scheme, slot, 0);
    if (status != 0) return Failed(HoldFailure::kZero, status);
    wrote = true;
  }
  // Not a failure when it cannot be written: the buttons are held, and the timeout, still set,
  // keeps its value at the end.
  if (holdsSleep && WriteSleepAfterOnBattery(scheme, 0) == 0) wrote = true;
  if (wrote) ReapplyActiveScheme(&scheme);
  return Ok();
}

std::uint32_t PutBack(HoldRecord& record, std::vector<RefusedValue>& refused,
                      std::vector<HeldScheme>& cameBack) {
  std::uint32_t failed = 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const HeldScheme held = record.schemes[i];
    ActionValues current = {};
    const std::uint32_t readStatus = ReadSchemeSettings(held.scheme, current);
    if (readStatus != 0 && IsGone(held.scheme)) continue;
    record.schemes[kept++] = held;
    if (failed == 0) failed = readStatus;
    // The battery's sleep timeout, read once for what comes back and for whether to write it.
    std::uint32_t sleepAfter = 0;
    const bool sleepHeld = readStatus == 0 && held.sleepAfter != 0;
    const std::uint32_t sleepStatus =
        sleepHeld ? ReadSleepAfterOnBattery(held.scheme, &sleepAfter) : 0;
    if (readStatus == 0) {
      HeldScheme back = held;
      for (int slot = 0; slot < kSlotCount; ++slot) {
        back.saved[slot] = ComesBack(current, &held, slot);
      }
      if (sleepStatus == 0 && sleepAfter != 0) back.sleepAfter = sleepAfter;
      cameBack.push_back(back);
    }
    for (int slot = 0; readStatus == 0 && slot < kSlotCount; ++slot) {
      if (!StillHeld(current, held, slot)) continue;
      const std::uint32_t status = WriteSchemeSetting(held.scheme, slot, held.saved[slot]);
      if (status == kInvalidParameter) {
        refused.push_back(RefusedBack(held.scheme, slot, held.saved[slot]));
        record.schemes[kept - 1].saved[slot] = 0;
        continue;
      }
      if (failed == 0) failed = status;
    }
    if (sleepHeld) {
      std::uint32_t status = sleepStatus;
      if (status == 0 && sleepAfter == 0) {
        status = WriteSleepAfterOnBattery(held.scheme, held.sleepAfter);
      }
      // A scheme without the timeout, or one that refuses the value, is not tried for ever.
      if (status == kInvalidParameter) {
        refused.push_back(RefusedBack(held.scheme, kSleepAfterSlot, held.sleepAfter));
        record.schemes[kept - 1].sleepAfter = 0;
      } else if (failed == 0) {
        failed = status;
      }
    }
  }
  record.schemeCount = kept;
  ReapplyActiveScheme();
  return failed;
}

bool HoldsAnything(const HoldRecord& record) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    ActionValues current = {};
    if (ReadSchemeSettings(record.schemes[i].scheme, current) != 0) {
      if (!IsGone(record.schemes[i].scheme)) return true;
      continue;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (StillHeld(current, record.schemes[i], slot)) return true;
    }
    std::uint32_t sleepAfter = 1;
    if (record.schemes[i].sleepAfter != 0 &&
        ReadSleepAfterOnBattery(record.schemes[i].scheme, &sleepAfter) == 0 && sleepAfter == 0) {
      return true;
    }
  }
  return false;
}

HoldFailed PutBackAndRemove(const RecordTurn& turn, HoldRecord record, TaskDeletion task,
                            std::vector<RefusedValue>& refused, std::vector<HeldScheme>& cameBack) {
  const std::uint32_t putBackStatus = PutBack(record, refused, cameBack);
  if (putBackStatus != 0) {
    turn.Save(record);
    return Failed(HoldFailure::kPutBack, putBackStatus);
  }
  return turn.Remove(record, task);
}

std::uint32_t SleepAfterComesBack(const HeldScheme& held) {
  std::uint32_t sleepAfter = 0;
  if (held.sleepAfter == 0 || ReadSleepAfterOnBattery(held.scheme, &sleepAfter) != 0) {
    return held.sleepAfter;
  }
  return sleepAfter != 0 ? sleepAfter : held.sleepAfter;
}

ActionValues WhatComesBack(const HeldScheme& held) {
  ActionValues current = {};
  if (ReadSchemeSettings(held.scheme, current) != 0) return held.saved;
  ActionValues back;
  for (int slot = 0; slot < kSlotCount; ++slot) back[slot] = ComesBack(current, &held, slot);
  return back;
}
