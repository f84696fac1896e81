#include "put_back.h"

#include "button_lid_settings.h"
#include "settings_code.h"

namespace {

// What comes back into a setting that reads `current`: the value recorded for it while it still
// reads 0; otherwise it was set since, or never taken, and keeps what it reads.
std::uint32_t ComesBack(const ActionValues& current, const HeldScheme* held, int slot) {
  const bool recorded = held != nullptr && held->taken.Has(slot);
  return current[slot] != 0 || !recorded ? current[slot] : held->saved[slot];
}

// Whether the hold still holds the setting: the hold zeroed it and it reads 0.
bool StillHeld(const ActionValues& current, const HeldScheme& held, int slot) {
  return held.taken.Has(slot) && current[slot] == 0 && held.saved[slot] != 0;
}

// Whether a held scheme that cannot be read is gone: the platform no longer lists it. A scheme
// that the platform cannot list either is taken to be there.
bool IsGone(const SchemeId& scheme) {
  const Result<bool, std::uint32_t> exists = SchemeExists(scheme);
  return exists.ok() && !exists.value();
}

// The battery's sleep timeout where it can be read and is not never.
bool SleepAfterIsSet(const Result<std::uint32_t, std::uint32_t>& read) {
  return read.ok() && read.value() != 0;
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

ActionValues OnlyIn(const ActionValues& values, SlotSet slots) {
  ActionValues only = {};
  slots.ForEach([&](int slot) { only[slot] = values[slot]; });
  return only;
}

HeldScheme* FindScheme(HoldRecord& record, const SchemeId& scheme) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == scheme) return &record.schemes[i];
  }
  return nullptr;
}

HoldStatus HoldScheme(const RecordTurn& turn, HoldRecord& record, const SchemeId& scheme,
                      HeldSlots what, ValueLimit limit, ActionValues& before) {
  const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(scheme);
  if (!read.ok()) return Failed(HoldFailure::kRead, read.error());
  const ActionValues& current = read.value();
  HeldScheme* held = FindScheme(record, scheme);
  for (int slot = 0; slot < kSlotCount; ++slot) before[slot] = ComesBack(current, held, slot);
  const SlotSet slots = what.Slots();
  if (limit == ValueLimit::kSettingsCode && !FitsSettingsCode(OnlyIn(before, slots))) {
    return Failed(HoldFailure::kTooLarge);
  }
  if (held == nullptr) {
    if (record.schemeCount == kMaxHeldSchemes) return Failed(HoldFailure::kTooManySchemes);
    held = &record.schemes[record.schemeCount++];
    *held = HeldScheme{};
    held->scheme = scheme;
  }
  slots.ForEach([&](int slot) { held->saved[slot] = before[slot]; });
  held->taken = held->taken.With(what);
  // With Modern Standby, Windows ends the run's power request on battery soon after the sleep
  // timeout: where idle is held, the timeout is held at never too, under the same rules as the six.
  const bool holdsIdle = what.HasIdleOnBattery() && HasModernStandby();
  const Result<std::uint32_t, std::uint32_t> sleepAfter =
      holdsIdle ? ReadSleepAfterOnBattery(scheme) : Fail(0u);
  const bool holdsSleep = SleepAfterIsSet(sleepAfter);
  if (holdsSleep) held->sleepAfter = sleepAfter.value();
  if (HoldStatus stored = turn.Save(record); !stored.ok()) return stored;

  bool wrote = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!slots.Has(slot) || current[slot] == 0) continue;
    const PlatformStatus zeroed = WriteSchemeSetting(scheme, slot, 0);
    if (!zeroed.ok()) return Failed(HoldFailure::kZero, zeroed.error());
    wrote = true;
  }
  // Not a failure when it cannot be written: the buttons are held, and the timeout, still set,
  // keeps its value at the end.
  if (holdsSleep && WriteSleepAfterOnBattery(scheme, 0).ok()) wrote = true;
  // What the re-apply says changes nothing: the values are written, and Windows takes them when
  // the scheme is next applied.
  if (wrote) ReapplyActiveScheme(&scheme).IgnoreError();
  return Ok();
}

HeldSlots HeldByHolders(const HoldRecord& record) {
  HeldSlots held;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (HoldsNow(record.holders[i])) held = held.With(record.holders[i].what);
  }
  return held;
}

PlatformStatus PutBack(HoldRecord& record, HeldSlots keep, std::vector<RefusedValue>& refused,
                       std::vector<HeldScheme>& cameBack) {
  std::uint32_t failed = 0;
  std::uint32_t kept = 0;
  bool wrote = false;
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const HeldScheme held = record.schemes[i];
    const HeldSlots back = held.taken.Without(keep);
    if (back.Empty()) {
      record.schemes[kept++] = held;
      continue;
    }
    const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(held.scheme);
    if (!read.ok() && IsGone(held.scheme)) continue;
    HeldScheme& into = record.schemes[kept++];
    into = held;
    if (!read.ok()) {
      if (failed == 0) failed = read.error();
      continue;
    }
    const ActionValues& current = read.value();
    // The battery's sleep timeout, read once for what comes back and for whether to write it.
    const bool sleepHeld = back.HasIdleOnBattery() && held.sleepAfter != 0;
    const Result<std::uint32_t, std::uint32_t> sleepRead =
        sleepHeld ? ReadSleepAfterOnBattery(held.scheme) : 0u;
    const std::uint32_t sleepStatus = sleepRead.ok() ? 0 : sleepRead.error();
    const std::uint32_t sleepAfter = sleepRead.ok() ? sleepRead.value() : 0;
    HeldScheme cameInto = held;
    cameInto.taken = back;
    cameInto.sleepAfter = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      cameInto.saved[slot] =
          back.Slots().Has(slot) ? ComesBack(current, &held, slot) : current[slot];
    }
    if (sleepHeld)
      cameInto.sleepAfter = sleepStatus == 0 && sleepAfter != 0 ? sleepAfter : held.sleepAfter;
    cameBack.push_back(cameInto);
    // What went back, which the scheme holds no more.
    HeldSlots done = back;
    back.Slots().ForEach([&](int slot) {
      if (!StillHeld(current, held, slot)) return;
      const PlatformStatus written = WriteSchemeSetting(held.scheme, slot, held.saved[slot]);
      if (written.ok()) {
        wrote = true;
      } else if (written.error() != kInvalidParameter) {
        if (failed == 0) failed = written.error();
        done = done.Without(HeldSlots::Slot(slot));
      } else {
        refused.push_back(RefusedBack(held.scheme, slot, held.saved[slot]));
        into.saved[slot] = 0;
      }
    });
    if (sleepHeld) {
      std::uint32_t status = sleepStatus;
      if (status == 0 && sleepAfter == 0) {
        const PlatformStatus written = WriteSleepAfterOnBattery(held.scheme, held.sleepAfter);
        status = written.ok() ? 0 : written.error();
        if (status == 0) wrote = true;
      }
      // A scheme without the timeout, or one that refuses the value, is not tried for ever.
      if (status == kInvalidParameter) {
        refused.push_back(RefusedBack(held.scheme, kSleepAfterSlot, held.sleepAfter));
        into.sleepAfter = 0;
      } else if (status != 0) {
        if (failed == 0) failed = status;
        done = done.Without(HeldSlots::IdleOnBattery());
      }
    }
    done.Slots().ForEach([&](int slot) { into.saved[slot] = 0; });
    if (done.HasIdleOnBattery()) into.sleepAfter = 0;
    into.taken = into.taken.Without(done);
    // A scheme that holds nothing any more leaves the record.
    if (into.taken.Empty()) --kept;
  }
  record.schemeCount = kept;
  if (wrote) ReapplyActiveScheme().IgnoreError();
  return StatusOf(failed);
}

bool DropWhatWasSetSince(HoldRecord& record, HeldSlots held) {
  bool dropped = false;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    HeldScheme scheme = record.schemes[i];
    const HeldSlots ended = scheme.taken.Without(held);
    // Nothing is read where the live holders hold everything taken.
    const Result<ActionValues, std::uint32_t> read =
        ended.Empty() ? Fail(0u) : ReadSchemeSettings(scheme.scheme);
    if (read.ok()) {
      const ActionValues& current = read.value();
      HeldSlots set;
      ended.Slots().ForEach([&](int slot) {
        if (scheme.saved[slot] == 0 || current[slot] == 0) return;
        scheme.saved[slot] = 0;
        set = set.With(HeldSlots::Slot(slot));
      });
      if (ended.HasIdleOnBattery() && scheme.sleepAfter != 0 &&
          SleepAfterIsSet(ReadSleepAfterOnBattery(scheme.scheme))) {
        scheme.sleepAfter = 0;
        set = set.With(HeldSlots::IdleOnBattery());
      }
      // Each slot goes by itself: the other half of an action set on one keeps its value to put
      // back, and stays taken.
      scheme.taken = scheme.taken.Without(set);
      dropped = dropped || !set.Empty();
      if (!set.Empty() && scheme.taken.Empty()) continue;
    }
    record.schemes[kept++] = scheme;
  }
  record.schemeCount = kept;
  return dropped;
}

bool HoldsAnything(const HoldRecord& record) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(record.schemes[i].scheme);
    if (!read.ok()) {
      if (!IsGone(record.schemes[i].scheme)) return true;
      continue;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (StillHeld(read.value(), record.schemes[i], slot)) return true;
    }
    if (record.schemes[i].taken.HasIdleOnBattery() && record.schemes[i].sleepAfter != 0) {
      const Result<std::uint32_t, std::uint32_t> sleepAfter =
          ReadSleepAfterOnBattery(record.schemes[i].scheme);
      if (sleepAfter.ok() && sleepAfter.value() == 0) return true;
    }
  }
  return false;
}

HoldStatus PutBackUnheldAndSave(const RecordTurn& turn, HoldRecord& record,
                                std::vector<RefusedValue>& refused,
                                std::vector<HeldScheme>& cameBack) {
  const PlatformStatus back = PutBack(record, HeldByHolders(record), refused, cameBack);
  if (HoldStatus saved = turn.Save(record); !saved.ok()) return saved;
  if (!back.ok()) return Failed(HoldFailure::kPutBack, back.error());
  return Ok();
}

HoldStatus PutBackAndRemove(const RecordTurn& turn, HoldRecord record, TaskDeletion task,
                            std::vector<RefusedValue>& refused, std::vector<HeldScheme>& cameBack) {
  const PlatformStatus back = PutBack(record, HeldSlots(), refused, cameBack);
  if (!back.ok()) {
    // What did go back is saved where it can be; the put-back's failure is what is told.
    turn.Save(record).IgnoreError();
    return Failed(HoldFailure::kPutBack, back.error());
  }
  return turn.Remove(record, task);
}

std::uint32_t SleepAfterComesBack(const HeldScheme& held) {
  if (!held.taken.HasIdleOnBattery()) return 0;
  if (held.sleepAfter == 0) return 0;
  const Result<std::uint32_t, std::uint32_t> sleepAfter = ReadSleepAfterOnBattery(held.scheme);
  return SleepAfterIsSet(sleepAfter) ? sleepAfter.value() : held.sleepAfter;
}

ActionValues WhatComesBack(const HeldScheme& held) {
  const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(held.scheme);
  if (!read.ok()) return held.saved;
  ActionValues back;
  for (int slot = 0; slot < kSlotCount; ++slot) back[slot] = ComesBack(read.value(), &held, slot);
  return back;
}
