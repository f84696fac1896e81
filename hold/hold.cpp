#include "hold.h"

#include <algorithm>

#include "button_lid_settings.h"
#include "hold_platform.h"

namespace {

HoldOutcome Failed(HoldFailure failure, std::uint32_t status = 0) {
  return {failure, status, 0, false, false, {TaskOutcome::kNotProtected, 0, {}}};
}

// The record as it stands, or why there is none to go by.
struct Loaded {
  HoldRecord record;
  bool exists;
  HoldOutcome outcome;
};

Loaded Load() {
  Loaded loaded{{}, false, Failed(HoldFailure::kNone)};
  std::uint32_t status = 0;
  switch (LoadHoldRecord(&loaded.record, &status)) {
    case RecordRead::kNone:
      break;
    case RecordRead::kRead:
      loaded.exists = true;
      if (!IsReadable(loaded.record)) loaded.outcome = Failed(HoldFailure::kUnreadable);
      break;
    case RecordRead::kUnreadable:
      loaded.exists = true;
      loaded.outcome = Failed(HoldFailure::kUnreadable);
      break;
    case RecordRead::kFailed:
      loaded.outcome = Failed(HoldFailure::kRecordRead, status);
      break;
  }
  return loaded;
}

HoldOutcome Store(const HoldRecord& record) {
  const std::uint32_t status = StoreHoldRecord(record);
  return Failed(status == 0 ? HoldFailure::kNone : HoldFailure::kRecordWrite, status);
}

bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.processId == b.processId && a.startTime == b.startTime;
}

// Keeps the holders that still run, and this process only if asked to; returns whether any was
// dropped.
bool DropHolders(HoldRecord& record, bool keepThisProcess) {
  const ProcessIdentity me = ThisProcess();
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    if (SameProcess(holder.process, me) ? keepThisProcess : IsRunning(holder.process)) {
      record.holders[kept++] = holder;
    }
  }
  const bool dropped = kept != record.holderCount;
  record.holderCount = kept;
  return dropped;
}

bool AddHolder(HoldRecord& record, const std::wstring& command) {
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i].process, me)) return true;
  }
  if (record.holderCount == kMaxHolders) return false;
  Holder& holder = record.holders[record.holderCount++];
  holder = Holder{me, TimeNow(), {}};
  const std::size_t length = std::min(command.size(), kCommandChars - 1);
  for (std::size_t i = 0; i < length; ++i) holder.command[i] = static_cast<char16_t>(command[i]);
  return true;
}

HeldScheme* FindScheme(HoldRecord& record, const SchemeId& scheme) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == scheme) return &record.schemes[i];
  }
  return nullptr;
}

// What comes back into a setting that reads `current`: the value recorded for it while it still
// reads 0; otherwise it was set since, and keeps that.
std::uint32_t ComesBack(const ActionValues& current, const HeldScheme* held, int slot) {
  return current[slot] != 0 || held == nullptr ? current[slot] : held->saved[slot];
}

// Whether the hold still holds the setting: the hold zeroed it and it reads 0.
bool StillHeld(const ActionValues& current, const HeldScheme& held, int slot) {
  return current[slot] == 0 && held.saved[slot] != 0;
}

// Holds one scheme, recording what comes back into each setting before any 0 is written.
HoldOutcome HoldScheme(HoldRecord& record, const SchemeId& scheme, bool mustFitCode,
                       ActionValues& before) {
  ActionValues current = {};
  const std::uint32_t readStatus = ReadSchemeSettings(scheme, current);
  if (readStatus != 0) {
    before = current;
    return Failed(HoldFailure::kRead, readStatus);
  }
  HeldScheme* held = FindScheme(record, scheme);
  bool fits = true;
  for (int slot = 0; slot < 6; ++slot) {
    before[slot] = ComesBack(current, held, slot);
    fits = fits && before[slot] <= 0xF;
  }
  if (mustFitCode && !fits) return Failed(HoldFailure::kTooLarge);
  if (held == nullptr) {
    if (record.schemeCount == kMaxHeldSchemes) return Failed(HoldFailure::kTooMany);
    held = &record.schemes[record.schemeCount++];
    held->scheme = scheme;
  }
  held->saved = before;
  const HoldOutcome stored = Store(record);
  if (stored.failure != HoldFailure::kNone) return stored;

  bool wrote = false;
  for (int slot = 0; slot < 6; ++slot) {
    if (current[slot] == 0) continue;
    const std::uint32_t status = WriteSchemeSetting(scheme, slot, 0);
    if (status != 0) return Failed(HoldFailure::kZero, status);
    wrote = true;
  }
  if (wrote) ReapplyScheme(scheme);
  return Failed(HoldFailure::kNone);
}

// Whether a held scheme that cannot be read is gone: the platform no longer lists it. A scheme
// that the platform cannot list either is taken to be there.
bool IsGone(const SchemeId& scheme) {
  bool exists = true;
  return SchemeExists(scheme, &exists) == 0 && !exists;
}

// Writes back, scheme by scheme, the recorded values of the settings that still read 0, then
// re-applies the active scheme. A held scheme that is gone has nothing to put back and is dropped
// from the record. Returns the first failing status, having tried every setting.
std::uint32_t PutBack(HoldRecord& record) {
  std::uint32_t failed = 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const HeldScheme held = record.schemes[i];
    ActionValues current = {};
    const std::uint32_t readStatus = ReadSchemeSettings(held.scheme, current);
    if (readStatus != 0 && IsGone(held.scheme)) continue;
    record.schemes[kept++] = held;
    if (failed == 0) failed = readStatus;
    for (int slot = 0; readStatus == 0 && slot < 6; ++slot) {
      if (!StillHeld(current, held, slot)) continue;
      const std::uint32_t status = WriteSchemeSetting(held.scheme, slot, held.saved[slot]);
      if (failed == 0) failed = status;
    }
  }
  record.schemeCount = kept;
  SchemeId active;
  if (GetActiveSchemeId(&active) == 0) ReapplyScheme(active);
  return failed;
}

// Whether a setting that the hold zeroed still reads 0; a scheme that cannot be read counts,
// unless it is gone.
bool HoldsAnything(const HoldRecord& record) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    ActionValues current = {};
    if (ReadSchemeSettings(record.schemes[i].scheme, current) != 0) {
      if (!IsGone(record.schemes[i].scheme)) return true;
      continue;
    }
    for (int slot = 0; slot < 6; ++slot) {
      if (StillHeld(current, record.schemes[i], slot)) return true;
    }
  }
  return false;
}

// Removes the record, and the start-up task with it if one stands for it.
HoldOutcome Remove(bool task) {
  const std::uint32_t status = RemoveHoldRecord();
  if (status != 0) return Failed(HoldFailure::kRecordWrite, status);
  if (task) DeleteStartupTask();
  return Failed(HoldFailure::kNone);
}

bool HasTask(const HoldRecord& record) { return (record.flags & kStartupTaskRegistered) != 0; }

// Puts back what a record with no live holder holds, and removes it. Schemes that are gone are
// no failure; what could not be put back stays in the record for a later run or recover.
HoldOutcome PutBackAndRemove(HoldRecord record, bool task) {
  const std::uint32_t putBackStatus = PutBack(record);
  if (putBackStatus != 0) {
    Store(record);
    return Failed(HoldFailure::kPutBack, putBackStatus);
  }
  HoldOutcome outcome = Remove(task);
  outcome.lastOut = true;
  return outcome;
}

// LeaveHold with the lock owned.
HoldOutcome LeaveLocked(HoldMember& member) {
  Loaded loaded = Load();
  if (loaded.outcome.failure == HoldFailure::kRecordRead) return loaded.outcome;
  member.left = true;
  // A record that cannot be read any more is recover's to remove; nothing is written from it.
  if (!loaded.exists || loaded.outcome.failure != HoldFailure::kNone) return loaded.outcome;
  DropHolders(loaded.record, false);
  if (loaded.record.holderCount > 0) return Store(loaded.record);
  return PutBackAndRemove(loaded.record, HasTask(loaded.record));
}

// What is in force; with `tidy`, an ended holder is dropped from the record and a record that
// holds nothing any more is removed.
HoldFound Look(HoldRecord* seen, bool tidy, HoldOutcome* failure) {
  const HoldLock lock;
  if (failure != nullptr) *failure = lock.outcome();
  if (lock.outcome().failure != HoldFailure::kNone) return HoldFound::kNone;
  Loaded loaded = Load();
  if (loaded.outcome.failure == HoldFailure::kUnreadable) return HoldFound::kUnreadable;
  if (!loaded.exists || loaded.outcome.failure != HoldFailure::kNone) return HoldFound::kNone;
  if (DropHolders(loaded.record, true) && tidy) Store(loaded.record);
  if (seen != nullptr) *seen = loaded.record;
  if (loaded.record.holderCount > 0) return HoldFound::kLive;
  if (HoldsAnything(loaded.record)) return HoldFound::kOrphaned;
  if (tidy) Remove(HasTask(loaded.record));
  return HoldFound::kNone;
}

}  // namespace

HoldLock::HoldLock(std::uint32_t waitMs) : status_(LockHold(waitMs, &notOurs_)) {}

HoldLock::~HoldLock() {
  if (status_ == 0) UnlockHold();
}

HoldOutcome HoldLock::outcome() const {
  if (status_ == 0) return Failed(HoldFailure::kNone);
  return Failed(notOurs_ ? HoldFailure::kLockNotOurs : HoldFailure::kLock, status_);
}

bool IsReadable(const HoldRecord& record) {
  if (record.magic != kHoldRecordMagic || record.version != kHoldRecordVersion ||
      record.size != kHoldRecordSize || record.holderCount > kMaxHolders ||
      record.schemeCount > kMaxHeldSchemes) {
    return false;
  }
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const char16_t* command = record.holders[i].command;
    if (std::find(command, command + kCommandChars, u'\0') == command + kCommandChars) return false;
  }
  const SchemeId none{};
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    if (record.schemes[i].scheme == none) return false;
    for (std::uint32_t j = 0; j < i; ++j) {
      if (record.schemes[j].scheme == record.schemes[i].scheme) return false;
    }
  }
  return true;
}

HoldOutcome JoinHold(HoldMember& member, const std::wstring& command, ActionValues& before) {
  member = HoldMember{};
  const HoldLock lock;
  if (lock.outcome().failure != HoldFailure::kNone) return lock.outcome();
  Loaded loaded = Load();
  // A stranded hold that cannot be read holds what nobody knows: recover first.
  if (loaded.outcome.failure != HoldFailure::kNone) return loaded.outcome;
  HoldRecord& record = loaded.record;
  DropHolders(record, true);
  const bool adopted = loaded.exists && record.holderCount == 0;
  if (!AddHolder(record, command)) return Failed(HoldFailure::kTooMany);
  SchemeId active;
  const std::uint32_t activeStatus = GetActiveSchemeId(&active);
  if (activeStatus != 0) return Failed(HoldFailure::kRead, activeStatus);

  HoldOutcome outcome = HoldScheme(record, active, true, before);
  if (outcome.failure == HoldFailure::kZero) {
    const HoldOutcome left = LeaveLocked(member);
    outcome.putBackStatus = left.status;
    outcome.lastOut = left.lastOut;
  } else if (outcome.failure == HoldFailure::kNone) {
    member = {false, true, active, before, 0, command};
    outcome.created = !loaded.exists || (adopted && !HasTask(record));
  }
  return outcome;
}

TaskResult RegisterTaskForHold() {
  const TaskResult task = RegisterStartupTask();
  if (task.outcome != TaskOutcome::kRegistered) return task;
  // Noted in the record, so that only a record with a task costs a call of the Task Scheduler
  // when it goes; recover, which the task runs, deletes it whatever the record says.
  const HoldLock lock;
  if (lock.outcome().failure != HoldFailure::kNone) return task;
  Loaded loaded = Load();
  if (loaded.exists && loaded.outcome.failure == HoldFailure::kNone) {
    loaded.record.flags |= kStartupTaskRegistered;
    Store(loaded.record);
  }
  return task;
}

SetMeanwhile FollowActiveScheme(HoldMember& member) {
  SetMeanwhile set{0, {}};
  SchemeId active;
  if (member.left || GetActiveSchemeId(&active) != 0) return set;
  if (member.followed && active == member.lastFollowed) {
    ActionValues current = {};
    if (ReadSchemeSettings(active, current) != 0) return set;
    set.values = current;
    for (int slot = 0; slot < 6; ++slot) {
      const unsigned bit = 1u << slot;
      if (member.held[slot] != 0 && current[slot] != 0 && (member.told & bit) == 0) {
        set.slots |= bit;
        member.told |= bit;
      }
    }
    return set;
  }
  const HoldLock lock(kFollowLockWaitMs);
  if (lock.outcome().failure != HoldFailure::kNone || member.left) return set;
  Loaded loaded = Load();
  const std::uint32_t holders = loaded.record.holderCount;
  if (!loaded.exists || loaded.outcome.failure != HoldFailure::kNone ||
      !AddHolder(loaded.record, member.command)) {
    return set;
  }
  if (const HeldScheme* held = FindScheme(loaded.record, active)) {
    // Held already, by this run before or by another: what someone set in it since stands, and
    // is not zeroed again.
    ActionValues current = {};
    if (ReadSchemeSettings(active, current) != 0) return set;
    if (loaded.record.holderCount != holders) Store(loaded.record);
    member.followed = true;
    member.lastFollowed = active;
    member.held = held->saved;
    member.told = 0;
    for (int slot = 0; slot < 6; ++slot) {
      if (held->saved[slot] != 0 && current[slot] != 0) member.told |= 1u << slot;
    }
    return set;
  }
  ActionValues before;
  // A scheme that could not be held is tried again at the next call; what was zeroed of it is in
  // the record and comes back at the end.
  if (HoldScheme(loaded.record, active, false, before).failure == HoldFailure::kNone) {
    member.followed = true;
    member.lastFollowed = active;
    member.held = before;
    member.told = 0;
  }
  return set;
}

HoldOutcome LeaveHold(HoldMember& member, std::uint32_t waitMs) {
  if (member.left) return Failed(HoldFailure::kNone);
  const HoldLock lock(waitMs);
  if (lock.outcome().failure != HoldFailure::kNone) return lock.outcome();
  return LeaveLocked(member);
}

HoldFound LookAtHold(HoldRecord* seen) { return Look(seen, true, nullptr); }

HoldFound PeekAtHold(HoldRecord* seen, HoldOutcome* failure) { return Look(seen, false, failure); }

ActionValues WhatComesBack(const HeldScheme& held) {
  ActionValues current = {};
  if (ReadSchemeSettings(held.scheme, current) != 0) return held.saved;
  ActionValues back;
  for (int slot = 0; slot < 6; ++slot) back[slot] = ComesBack(current, &held, slot);
  return back;
}

HoldOutcome RecoverHold(HoldFound* found, bool byRecover) {
  *found = HoldFound::kNone;
  const HoldLock lock;
  if (lock.outcome().failure != HoldFailure::kNone) return lock.outcome();
  Loaded loaded = Load();
  if (loaded.outcome.failure == HoldFailure::kUnreadable) {
    *found = HoldFound::kUnreadable;
    return byRecover ? Remove(true) : Failed(HoldFailure::kNone);
  }
  if (!loaded.exists || loaded.outcome.failure != HoldFailure::kNone) {
    // A task that outlived its record has nothing to do.
    if (byRecover && loaded.outcome.failure == HoldFailure::kNone) DeleteStartupTask();
    return loaded.outcome;
  }
  DropHolders(loaded.record, false);
  if (loaded.record.holderCount > 0) {
    *found = HoldFound::kLive;
    return Failed(HoldFailure::kNone);
  }
  // One that holds nothing any more is removed all the same.
  if (HoldsAnything(loaded.record)) *found = HoldFound::kOrphaned;
  return PutBackAndRemove(loaded.record, byRecover || HasTask(loaded.record));
}
