#include "hold.h"

#include <algorithm>

#include "button_lid_settings.h"
#include "hold_platform.h"
#include "settings_code.h"
#include "startup_task.h"

namespace {

HoldFailed Failed(HoldFailure failure, std::uint32_t status = 0) {
  return HoldError{failure, status};
}

// The record as it stands: none, a readable one, or one that cannot be read; `failed` when it
// could not be loaded at all.
struct Loaded {
  HoldRecord record;
  bool exists = false;
  bool unreadable = false;
  // Of the earlier layout: never written over while a run of that buttonlid holds, as that run
  // could not read this one.
  bool earlier = false;
  HoldFailed failed;
};

Loaded Load() {
  Loaded loaded;
  std::vector<unsigned char> bytes;
  std::uint32_t status = 0;
  switch (LoadHoldBytes(&bytes, &status)) {
    case BytesRead::kNone:
      break;
    case BytesRead::kRead: {
      const ParsedRecord parsed = ParseHoldRecord(bytes);
      loaded.record = parsed.record;
      loaded.exists = true;
      loaded.unreadable = !IsReadable(loaded.record);
      loaded.earlier = parsed.kind == RecordKind::kEarlier;
      break;
    }
    case BytesRead::kFailed:
      loaded.failed = Failed(HoldFailure::kRecordRead, status);
      break;
  }
  return loaded;
}

HoldFailed Store(const HoldRecord& record) {
  const std::uint32_t status = StoreHoldBytes(HoldRecordBytes(record));
  return status == 0 ? Ok() : Failed(HoldFailure::kRecordWrite, status);
}

bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.processId == b.processId && a.startTime == b.startTime;
}

// Whether the job of the run's command still works, where the run's entry says that its command
// is in that job.
bool CommandWorks(const Holder& holder) {
  return (holder.flags & kHolderOutsideJob) == 0 && IsWorking(holder.process);
}

// The one rule of who holds: a run holds while it runs, or while the command that it started
// (or what that started) works on after the run itself was ended from outside.
bool IsHolding(const Holder& holder) { return IsRunning(holder.process) || CommandWorks(holder); }

// A run's --for ends its hold at the deadline, also when the run was ended from outside and its
// command works on.
bool PastItsDeadline(const Holder& holder) {
  return holder.until != 0 && TimeNow() >= holder.until;
}

enum class Me { kKeep, kDrop };

// Keeps the holders that still run, and this process as asked; returns whether any was dropped.
bool DropHolders(HoldRecord& record, Me thisProcess) {
  const ProcessIdentity me = ThisProcess();
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    const bool keep = SameProcess(holder.process, me)
                          ? thisProcess == Me::kKeep
                          : IsHolding(holder) && !PastItsDeadline(holder);
    if (keep) record.holders[kept++] = holder;
  }
  const bool dropped = kept != record.holderCount;
  record.holderCount = kept;
  return dropped;
}

bool NamesThisProcess(const HoldRecord& record) {
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i].process, me)) return true;
  }
  return false;
}

enum class Task { kAsRecorded, kWhateverStands };

// One turn at the record, in the manner of a lock file: the lock is taken, the record loaded and
// read, and whether it names this process found, all once; every write of the turn goes through
// it, and none writes over a record that a run of an earlier buttonlid holds: that run could not
// read what this version writes, nor find its own record again.
class RecordTurn {
 public:
  explicit RecordTurn(std::uint32_t waitMs = kLockWaitMs) : lock_(waitMs) {
    loaded_.failed = lock_.failed();
    if (!loaded_.failed) loaded_ = Load();
    if (loaded_.failed || !loaded_.exists || loaded_.unreadable) return;
    namesMe_ = NamesThisProcess(loaded_.record);
    if (loaded_.earlier) {
      HoldRecord live = loaded_.record;
      DropHolders(live, Me::kKeep);
      earlierRunHolds_ = live.holderCount > 0;
    }
  }

  // Why the lock or the record could not be had, or Ok().
  HoldFailed failed() const { return loaded_.failed; }
  bool exists() const { return loaded_.exists; }
  bool unreadable() const { return loaded_.unreadable; }
  // The record, as loaded, names this process as a holder.
  bool namesMe() const { return namesMe_; }
  // The record is of the earlier layout, and a run of that buttonlid still holds.
  bool earlierRunHolds() const { return earlierRunHolds_; }
  // The record as loaded, for the operation to change and save.
  HoldRecord& record() { return loaded_.record; }

  HoldFailed Save(const HoldRecord& record) const {
    if (earlierRunHolds_) return Failed(HoldFailure::kEarlierRun);
    return Store(record);
  }

  // Removes the record, and the start-up task by its name with it, when the record says that one
  // may stand, or whatever it says, as recover does. A run marks its record so in the same write
  // that makes it, before it registers the task, so that no task can stand that the record does
  // not mention; a record that no task can stand for (an exe that others may change) goes without
  // a call of the Task Scheduler.
  HoldFailed Remove(const HoldRecord& record, Task task) const {
    if (earlierRunHolds_) return Failed(HoldFailure::kEarlierRun);
    const std::uint32_t status = RemoveHoldRecord();
    if (status != 0) return Failed(HoldFailure::kRecordWrite, status);
    if (task == Task::kWhateverStands || (record.flags & kStartupTaskMayStand) != 0) {
      DeleteStartupTask();
    }
    return Ok();
  }

 private:
  const HoldLock lock_;
  Loaded loaded_;
  bool namesMe_ = false;
  bool earlierRunHolds_ = false;
};

// Copies `text` into `field`, zero-terminated, cut between characters: never after the first
// half of a surrogate pair. Returns whether all of it fitted.
template <std::size_t N>
bool CopyCut(const std::wstring& text, char16_t (&field)[N]) {
  std::size_t length = std::min(text.size(), N - 1);
  const unsigned last = length > 0 ? static_cast<unsigned>(text[length - 1]) & 0xFFFF : 0;
  if (length < text.size() && last >= 0xD800 && last <= 0xDBFF) --length;
  for (std::size_t i = 0; i < length; ++i) field[i] = static_cast<char16_t>(text[i]);
  field[length] = u'\0';
  return length == text.size();
}

constexpr std::uint64_t kFileTimeSecond = 10000000;

Holder EntryFor(const HolderDetails& details) {
  Holder entry{};
  entry.process = ThisProcess();
  entry.since = TimeNow();
  if (details.forSeconds != 0) entry.until = entry.since + details.forSeconds * kFileTimeSecond;
  entry.session = ThisSessionId();
  entry.waitedFor = details.waitedFor;
  if (details.display) entry.flags |= kHolderDisplay;
  if (!CopyCut(details.command, entry.command)) entry.flags |= kHolderCommandCut;
  CopyCut(ThisUserName(), entry.user);
  CopyCut(details.reason, entry.reason);
  return entry;
}

bool AddHolder(HoldRecord& record, const Holder& entry) {
  if (NamesThisProcess(record)) return true;
  if (record.holderCount == kMaxHolders) return false;
  record.holders[record.holderCount++] = entry;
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

enum class Fit { kSettingsCode, kAny };

// Holds one scheme, recording what comes back into each setting before any 0 is written.
// `before` receives what comes back; after kRead, what was read so far.
HoldFailed HoldScheme(const RecordTurn& turn, HoldRecord& record, const SchemeId& scheme, Fit fit,
                      ActionValues& before) {
  ActionValues current = {};
  const std::uint32_t readStatus = ReadSchemeSettings(scheme, current);
  if (readStatus != 0) {
    before = current;
    return Failed(HoldFailure::kRead, readStatus);
  }
  HeldScheme* held = FindScheme(record, scheme);
  for (int slot = 0; slot < kSlotCount; ++slot) before[slot] = ComesBack(current, held, slot);
  if (fit == Fit::kSettingsCode && !FitsSettingsCode(before)) {
    return Failed(HoldFailure::kTooLarge);
  }
  if (held == nullptr) {
    if (record.schemeCount == kMaxHeldSchemes) return Failed(HoldFailure::kTooManySchemes);
    held = &record.schemes[record.schemeCount++];
    held->scheme = scheme;
  }
  held->saved = before;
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

// Whether a held scheme that cannot be read is gone: the platform no longer lists it. A scheme
// that the platform cannot list either is taken to be there.
bool IsGone(const SchemeId& scheme) {
  bool exists = true;
  return SchemeExists(scheme, &exists) == 0 && !exists;
}

// Writes back, scheme by scheme, the recorded values of the settings that still read 0, then
// re-applies the active scheme. A held scheme that is gone has nothing to put back and is dropped
// from the record. Returns the first failing status, having tried every setting.
constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER: a value refused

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
        refused.push_back({held.scheme, slot, held.saved[slot], status});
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
        refused.push_back({held.scheme, kSleepAfterSlot, held.sleepAfter, status});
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

// Whether a setting that the hold zeroed still reads 0; a scheme that cannot be read counts,
// unless it is gone.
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

// Puts back what a record with no live holder holds, and removes it. Schemes that are gone are
// no failure; what could not be put back stays in the record for a later run or recover.
HoldFailed PutBackAndRemove(const RecordTurn& turn, HoldRecord record, Task task,
                            std::vector<RefusedValue>& refused, std::vector<HeldScheme>& cameBack) {
  const std::uint32_t putBackStatus = PutBack(record, refused, cameBack);
  if (putBackStatus != 0) {
    turn.Save(record);
    return Failed(HoldFailure::kPutBack, putBackStatus);
  }
  return turn.Remove(record, task);
}

// A leave that did not put back: this process's entry stays, or is gone, as `failed` says.
LeaveResult LeftWith(HoldFailed failed) {
  LeaveResult left;
  left.failed = failed;
  return left;
}

// Notes what comes back into a scheme that the member holds.
void Remember(HoldMember& member, const HeldScheme& recorded) {
  for (HeldScheme& held : member.schemes) {
    if (held.scheme == recorded.scheme) {
      held = recorded;
      return;
    }
  }
  member.schemes.push_back(recorded);
}

// When the record has gone: while another holder that this process last saw in it still holds,
// the record is written again for it, from what this process remembers, and that holder puts back
// at its end; otherwise this process is the last one out and puts back what it remembers holding,
// and the start-up task, which nothing else will delete, goes.
LeaveResult PutBackRemembered(const RecordTurn& turn, const HoldMember& member) {
  HoldRecord remembered;
  for (const HeldScheme& held : member.schemes) {
    if (remembered.schemeCount == kMaxHeldSchemes) break;
    remembered.schemes[remembered.schemeCount++] = held;
  }
  for (const Holder& other : member.others) {
    if (remembered.holderCount < kMaxHolders && IsHolding(other)) {
      remembered.holders[remembered.holderCount++] = other;
    }
  }
  LeaveResult left;
  left.recordGone = true;
  if (remembered.holderCount > 0) {
    // Whoever removes it may have a task to delete.
    remembered.flags = kStartupTaskMayStand;
    left.failed = turn.Save(remembered);
    return left;
  }
  const std::uint32_t status = PutBack(remembered, left.refused, left.cameBack);
  left.failed = status == 0 ? Ok() : Failed(HoldFailure::kPutBack, status);
  left.lastOut = !left.failed;
  DeleteStartupTask();
  return left;
}

// The other holders that the record names, as this process saw them last.
void NoteOthers(HoldMember& member, const HoldRecord& record) {
  member.others.clear();
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (!SameProcess(record.holders[i].process, me)) member.others.push_back(record.holders[i]);
  }
}

// A record that does not name this process was made anew since it joined (the one it joined was
// deleted, and another run has joined since, reading the zeros as the values to put back): what
// this process held goes into it, where the record would put back nothing, so that the last holder
// puts it back.
void MergeRemembered(HoldRecord& record, const HoldMember& member) {
  for (const HeldScheme& mine : member.schemes) {
    HeldScheme* held = FindScheme(record, mine.scheme);
    if (held == nullptr) {
      if (record.schemeCount < kMaxHeldSchemes) record.schemes[record.schemeCount++] = mine;
      continue;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (held->saved[slot] == 0) held->saved[slot] = mine.saved[slot];
    }
    if (held->sleepAfter == 0) held->sleepAfter = mine.sleepAfter;
  }
}

// LeaveHold within `turn`. `member` is none when the join itself failed: nothing is remembered
// then.
LeaveResult LeaveIn(RecordTurn& turn, const HoldMember* member) {
  if (turn.failed()) return LeftWith(turn.failed());
  if (!turn.exists()) return member != nullptr ? PutBackRemembered(turn, *member) : LeaveResult{};
  // A record that cannot be read any more is recover's to remove; nothing is written from it.
  if (turn.unreadable()) return LeftWith(Failed(HoldFailure::kUnreadable));
  HoldRecord& record = turn.record();
  if (member != nullptr && !turn.namesMe()) MergeRemembered(record, *member);
  DropHolders(record, Me::kDrop);
  if (record.holderCount > 0) return LeftWith(turn.Save(record));
  LeaveResult left;
  left.failed = PutBackAndRemove(turn, record, Task::kAsRecorded, left.refused, left.cameBack);
  // A record that could not be removed after the put-back holds nothing any more.
  left.lastOut = !left.failed || left.failed->failure == HoldFailure::kRecordWrite;
  return left;
}

enum class Tidy { kYes, kNo };

// What is in force; with Tidy::kYes, an ended holder is dropped from the record and a record that
// holds nothing any more is removed.
LookResult Look(Tidy tidy) {
  LookResult look;
  RecordTurn turn;
  look.failed = turn.failed();
  if (look.failed || !turn.exists()) return look;
  if (turn.unreadable()) {
    look.found = HoldFound::kUnreadable;
    return look;
  }
  const HoldRecord& loaded = turn.record();
  HoldRecord live = loaded;
  const bool dropped = DropHolders(live, Me::kKeep);
  if (live.holderCount > 0) {
    look.found = HoldFound::kLive;
    look.record = live;
    if (dropped && tidy == Tidy::kYes) turn.Save(live);
  } else if (HoldsAnything(loaded)) {
    // The runs that ended stay named until the hold is put back: who left the buttons held.
    look.found = HoldFound::kOrphaned;
    look.record = loaded;
  } else if (tidy == Tidy::kYes) {
    turn.Remove(loaded, Task::kAsRecorded);
  }
  return look;
}

enum class By { kBlock, kRecover };

RecoverResult Recover(By by) {
  RecoverResult result;
  RecordTurn turn;
  result.failed = turn.failed();
  if (result.failed) return result;
  if (!turn.exists()) {
    // A task that outlived its record has nothing to do.
    if (by == By::kRecover) DeleteStartupTask();
    return result;
  }
  HoldRecord& record = turn.record();
  if (turn.unreadable()) {
    result.found = HoldFound::kUnreadable;
    result.record = record;
    if (by == By::kRecover) result.failed = turn.Remove(record, Task::kWhateverStands);
    return result;
  }
  DropHolders(record, Me::kDrop);
  if (record.holderCount > 0) {
    result.found = HoldFound::kLive;
    return result;
  }
  // One that holds nothing any more is removed all the same.
  if (HoldsAnything(record)) result.found = HoldFound::kOrphaned;
  result.failed =
      PutBackAndRemove(turn, record, by == By::kRecover ? Task::kWhateverStands : Task::kAsRecorded,
                       result.refused, result.cameBack);
  return result;
}

}  // namespace

HoldLock::HoldLock(std::uint32_t waitMs) : status_(LockHold(waitMs, &notOurs_)) {}

HoldLock::~HoldLock() {
  if (status_ == 0) UnlockHold();
}

HoldFailed HoldLock::failed() const {
  if (status_ == 0) return Ok();
  return Failed(notOurs_ ? HoldFailure::kLockNotOurs : HoldFailure::kLock, status_);
}

std::wstring ThisRunsJobName() { return JobNameOf(ThisProcess()); }

HolderLife LifeOf(const Holder& holder) {
  return {IsRunning(holder.process), CommandWorks(holder)};
}

JoinResult JoinHold(HoldMember& member, const HolderDetails& details) {
  member = HoldMember{};
  const Holder entry = EntryFor(details);
  JoinResult result;
  RecordTurn turn;
  result.failed = turn.failed();
  if (result.failed) return result;
  // An orphaned hold that cannot be read holds what nobody knows: recover first.
  if (turn.unreadable()) {
    result.failed = Failed(HoldFailure::kUnreadable);
    return result;
  }
  if (turn.earlierRunHolds()) {
    result.failed = Failed(HoldFailure::kEarlierRun);
    return result;
  }
  HoldRecord& record = turn.record();
  DropHolders(record, Me::kKeep);
  const bool adopted = turn.exists() && record.holderCount == 0;
  if (!AddHolder(record, entry)) {
    result.failed = Failed(HoldFailure::kTooManyHolders);
    return result;
  }
  SchemeId active;
  const std::uint32_t activeStatus = GetActiveSchemeId(&active);
  if (activeStatus != 0) {
    result.failed = Failed(HoldFailure::kRead, activeStatus);
    return result;
  }
  // This run makes the record or adopts it: the start-up task is its to register, after the join,
  // and the record says so from its first write.
  const bool needsTask = !turn.exists() || adopted;
  if (needsTask && StartupTaskCanStand()) record.flags |= kStartupTaskMayStand;
  result.failed = HoldScheme(turn, record, active, Fit::kSettingsCode, result.before);
  if (result.failed && result.failed->failure == HoldFailure::kZero) {
    // What was written goes back; while another run holds, it stays held by that run.
    RecordTurn again;  // the lock is this thread's already: the record as it was just written
    const LeaveResult left = LeaveIn(again, nullptr);
    const bool back =
        !left.failed || (left.lastOut && left.failed->failure == HoldFailure::kRecordWrite);
    result.putBackStatus = back ? 0 : left.failed->status;
    result.alone = left.lastOut;
    result.refused = left.refused;
  } else if (!result.failed) {
    member = {active, result.before, {}, entry, {}, {}};
    result.adopted = adopted;
    Remember(member, *FindScheme(record, active));
    NoteOthers(member, record);
    result.needsTask = needsTask;
  }
  return result;
}

SlotValues FollowActiveScheme(HoldMember& member) {
  SlotValues set;
  SchemeId active;
  if (GetActiveSchemeId(&active) != 0) return set;
  // Once a second the record is read, whatever the scheme: the other holders are noted, who are
  // left to put back should the record go; and a record made anew since (the one this process
  // joined went) gets what this process held, and this process in it.
  RecordTurn turn(kFollowLockWaitMs);
  const bool recorded = !turn.failed() && turn.exists() && !turn.unreadable();
  HoldRecord& record = turn.record();
  const std::uint32_t holders = record.holderCount;
  if (recorded && !turn.namesMe()) {
    MergeRemembered(record, member);
    AddHolder(record, member.entry);
  }
  if (recorded) NoteOthers(member, record);
  if (member.followed == active) {
    if (recorded && record.holderCount != holders) turn.Save(record);
    ActionValues current = {};
    if (ReadSchemeSettings(active, current) != 0) return set;
    set.values = current;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (member.held[slot] != 0 && current[slot] != 0 && !member.told.Has(slot)) {
        set.slots.Add(slot);
        member.told.Add(slot);
      }
    }
    return set;
  }
  if (!recorded || !AddHolder(record, member.entry)) return set;
  if (const HeldScheme* held = FindScheme(record, active)) {
    // Held already, by this run before or by another: what someone set in it since stands, and
    // is not zeroed again.
    ActionValues current = {};
    if (ReadSchemeSettings(active, current) != 0) return set;
    if (record.holderCount != holders) turn.Save(record);
    member.followed = active;
    member.held = held->saved;
    member.told = {};
    Remember(member, *held);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (held->saved[slot] != 0 && current[slot] != 0) member.told.Add(slot);
    }
    return set;
  }
  ActionValues before;
  // A scheme that could not be held is tried again at the next call; what was zeroed of it is in
  // the record and comes back at the end.
  if (!HoldScheme(turn, record, active, Fit::kAny, before)) {
    member.followed = active;
    member.held = before;
    member.told = {};
    Remember(member, *FindScheme(record, active));
  }
  return set;
}

LeaveResult LeaveHold(const HoldMember& member, std::uint32_t waitMs) {
  RecordTurn turn(waitMs);
  return LeaveIn(turn, &member);
}

HoldFailed HoldWhileItRunsOnly(HoldMember& member) {
  // A record made anew meanwhile gets the entry with its flag.
  member.entry.flags |= kHolderOutsideJob;
  RecordTurn turn;
  if (HoldFailed failed = turn.failed()) return failed;
  if (!turn.exists() || turn.unreadable()) return Ok();
  HoldRecord& record = turn.record();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i].process, member.entry.process)) {
      record.holders[i].flags |= kHolderOutsideJob;
      return turn.Save(record);
    }
  }
  return Ok();
}

LookResult LookAtHold() { return Look(Tidy::kNo); }

LookResult TidyHold() { return Look(Tidy::kYes); }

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

RecoverResult PutBackOrphanedHold() { return Recover(By::kBlock); }

RecoverResult RecoverHold() { return Recover(By::kRecover); }
