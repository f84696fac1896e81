#include "hold.h"

#include "button_lid_settings.h"
#include "hold_platform.h"

namespace {

// Owns the machine-wide lock for as long as it lives.
class Locked {
 public:
  Locked() : status_(LockHold()) {}
  ~Locked() {
    if (status_ == 0) UnlockHold();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  std::uint32_t status() const { return status_; }

 private:
  std::uint32_t status_;
};

HoldOutcome Failed(HoldFailure failure, std::uint32_t status = 0) {
  return {failure, status, 0, false};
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
    const ProcessIdentity& holder = record.holders[i];
    if (SameProcess(holder, me) ? keepThisProcess : IsRunning(holder))
      record.holders[kept++] = holder;
  }
  const bool dropped = kept != record.holderCount;
  record.holderCount = kept;
  return dropped;
}

bool AddHolder(HoldRecord& record) {
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i], me)) return true;
  }
  if (record.holderCount == kMaxHolders) return false;
  record.holders[record.holderCount++] = me;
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
  const std::uint32_t storeStatus = StoreHoldRecord(record);
  if (storeStatus != 0) return Failed(HoldFailure::kRecord, storeStatus);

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

// Writes back, scheme by scheme, the recorded values of the settings that still read 0, then
// re-applies the active scheme. Returns the first failing status, having tried every setting.
std::uint32_t PutBack(const HoldRecord& record) {
  std::uint32_t failed = 0;
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const HeldScheme& held = record.schemes[i];
    ActionValues current = {};
    const std::uint32_t readStatus = ReadSchemeSettings(held.scheme, current);
    if (failed == 0) failed = readStatus;
    for (int slot = 0; readStatus == 0 && slot < 6; ++slot) {
      if (!StillHeld(current, held, slot)) continue;
      const std::uint32_t status = WriteSchemeSetting(held.scheme, slot, held.saved[slot]);
      if (failed == 0) failed = status;
    }
  }
  SchemeId active;
  if (GetActiveSchemeId(&active) == 0) ReapplyScheme(active);
  return failed;
}

// Whether a setting that the hold zeroed still reads 0; a scheme that cannot be read counts.
bool HoldsAnything(const HoldRecord& record) {
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    ActionValues current = {};
    if (ReadSchemeSettings(record.schemes[i].scheme, current) != 0) return true;
    for (int slot = 0; slot < 6; ++slot) {
      if (StillHeld(current, record.schemes[i], slot)) return true;
    }
  }
  return false;
}

// Puts back what a record with no live holder holds, and removes it.
HoldOutcome PutBackAndRemove(const HoldRecord& record) {
  const std::uint32_t putBackStatus = PutBack(record);
  if (putBackStatus != 0) {
    // Kept, with no holder: the next run adopts it, and show tells how to restore.
    StoreHoldRecord(record);
    return Failed(HoldFailure::kPutBack, putBackStatus);
  }
  const std::uint32_t status = RemoveHoldRecord();
  HoldOutcome outcome = Failed(status == 0 ? HoldFailure::kNone : HoldFailure::kRecord, status);
  outcome.lastOut = true;
  return outcome;
}

// LeaveHold with the lock owned.
HoldOutcome LeaveLocked(HoldMember& member) {
  HoldRecord record{};
  bool exists = false;
  const std::uint32_t loadStatus = LoadHoldRecord(&record, &exists);
  if (loadStatus != 0) return Failed(HoldFailure::kRecord, loadStatus);
  member.left = true;
  if (!exists) return Failed(HoldFailure::kNone);
  DropHolders(record, false);
  if (record.holderCount > 0) {
    const std::uint32_t status = StoreHoldRecord(record);
    return Failed(status == 0 ? HoldFailure::kNone : HoldFailure::kRecord, status);
  }
  return PutBackAndRemove(record);
}

}  // namespace

HoldOutcome JoinHold(HoldMember& member, ActionValues& before) {
  member = HoldMember{};
  const Locked lock;
  if (lock.status() != 0) return Failed(HoldFailure::kLock, lock.status());
  HoldRecord record{};
  bool exists = false;
  const std::uint32_t loadStatus = LoadHoldRecord(&record, &exists);
  if (loadStatus != 0) return Failed(HoldFailure::kRecord, loadStatus);
  DropHolders(record, true);
  if (!AddHolder(record)) return Failed(HoldFailure::kTooMany);
  SchemeId active;
  const std::uint32_t activeStatus = GetActiveSchemeId(&active);
  if (activeStatus != 0) return Failed(HoldFailure::kRead, activeStatus);

  HoldOutcome outcome = HoldScheme(record, active, true, before);
  if (outcome.failure == HoldFailure::kZero) {
    outcome.putBackStatus = LeaveLocked(member).status;
  } else if (outcome.failure == HoldFailure::kNone) {
    member = {false, true, active, before, 0};
  }
  return outcome;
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
  const Locked lock;
  if (lock.status() != 0 || member.left) return set;
  HoldRecord record{};
  bool exists = false;
  if (LoadHoldRecord(&record, &exists) != 0 || !AddHolder(record)) return set;
  ActionValues before;
  // A scheme that could not be held is tried again at the next call; what was zeroed of it is in
  // the record and comes back at the end.
  if (HoldScheme(record, active, false, before).failure == HoldFailure::kNone) {
    member.followed = true;
    member.lastFollowed = active;
    member.held = before;
    member.told = 0;
  }
  return set;
}

HoldOutcome LeaveHold(HoldMember& member) {
  if (member.left) return Failed(HoldFailure::kNone);
  const Locked lock;
  if (lock.status() != 0) return Failed(HoldFailure::kLock, lock.status());
  return LeaveLocked(member);
}

HoldFound LookAtHold(ActionValues& restore) {
  const Locked lock;
  HoldRecord record{};
  bool exists = false;
  if (lock.status() != 0 || LoadHoldRecord(&record, &exists) != 0 || !exists) {
    return HoldFound::kNone;
  }
  if (DropHolders(record, true)) StoreHoldRecord(record);
  if (record.holderCount > 0) return HoldFound::kLive;
  if (!HoldsAnything(record)) {
    RemoveHoldRecord();
    return HoldFound::kNone;
  }
  SchemeId active;
  ActionValues current = {};
  if (GetActiveSchemeId(&active) == 0 && ReadSchemeSettings(active, current) == 0) {
    const HeldScheme* held = FindScheme(record, active);
    for (int slot = 0; slot < 6; ++slot) restore[slot] = ComesBack(current, held, slot);
  }
  return HoldFound::kOrphaned;
}

HoldOutcome RecoverHold(HoldFound* found) {
  *found = HoldFound::kNone;
  const Locked lock;
  if (lock.status() != 0) return Failed(HoldFailure::kLock, lock.status());
  HoldRecord record{};
  bool exists = false;
  const std::uint32_t loadStatus = LoadHoldRecord(&record, &exists);
  if (loadStatus != 0) return Failed(HoldFailure::kRecord, loadStatus);
  if (!exists) return Failed(HoldFailure::kNone);
  DropHolders(record, false);
  if (record.holderCount > 0) {
    *found = HoldFound::kLive;
    return Failed(HoldFailure::kNone);
  }
  // One that holds nothing any more is removed all the same.
  if (HoldsAnything(record)) *found = HoldFound::kOrphaned;
  return PutBackAndRemove(record);
}
