// Membership of the hold: a run's join, its following of the active scheme, its note that its
// command works outside its job, its let go at its battery floor and taking the hold again, and
// its leave.
#include <algorithm>

#include "file_time.h"
#include "hold.h"
#include "hold_platform.h"
#include "put_back.h"
#include "record_turn.h"
#include "startup_task.h"

namespace {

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

// Whether holding `what` writes anything: one of the six, or with Modern Standby the battery's
// sleep timeout, which idle holds at never.
bool Writes(HeldSlots what) {
  return !what.Slots().Empty() || (what.HasIdleOnBattery() && HasModernStandby());
}

Holder EntryFor(const HolderDetails& details) {
  Holder entry{};
  entry.process = ThisProcess();
  entry.since = TimeNow();
  if (details.forSeconds != 0) entry.until = entry.since + details.forSeconds * kFileTimeSecond;
  entry.session = ThisSessionId();
  entry.waitedFor = details.waitedFor;
  entry.what = HoldsOf(details.what, details.on);
  entry.batteryFloor = details.batteryFloor;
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

// Puts `entry` in the record: in place of this process's entry where the record names it already
// (a run that lets go, or takes the hold again), or after the others.
bool SetHolder(HoldRecord& record, const Holder& entry) {
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i].process, entry.process)) {
      record.holders[i] = entry;
      return true;
    }
  }
  if (record.holderCount == kMaxHolders) return false;
  record.holders[record.holderCount++] = entry;
  return true;
}

// A leave that did not put back: this process's entry stays, or is gone, as `status` says.
LeaveResult LeftWith(HoldStatus status) {
  LeaveResult left;
  left.status = status;
  return left;
}

// Notes every held scheme as `record` says now: what the member puts back, or writes again for
// the others, should the record go.
void RememberSchemes(HoldMember& member, const HoldRecord& record) {
  member.schemes.assign(record.schemes, record.schemes + record.schemeCount);
}

// When the record has gone: while another holder that this process last saw in it still holds,
// the record is written again for it, from what this process remembers, and that holder puts back
// at its end; otherwise this process is the last one out and puts back what it remembers holding,
// and the start-up task, which nothing else will delete, goes. `letGo`, where this process lets go
// at its floor, is its entry in a record written again for the others.
LeaveResult PutBackRemembered(const RecordTurn& turn, const HoldMember& member,
                              const Holder* letGo = nullptr) {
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
  // A run let go remembers no scheme: a record written again from its memory would name the
  // others and hold nothing for them, who put back from their own memory at their leave.
  if (remembered.holderCount > 0 && letGo == nullptr && !HoldsNow(member.entry)) return {};
  LeaveResult left;
  left.recordGone = true;
  if (remembered.holderCount > 0) {
    if (letGo != nullptr && remembered.holderCount < kMaxHolders) {
      remembered.holders[remembered.holderCount++] = *letGo;
    }
    // What none of them holds goes back now; whoever removes the record may have a task to
    // delete.
    remembered.flags = kStartupTaskMayStand;
    left.status = PutBackUnheldAndSave(turn, remembered, left.refused, left.cameBack);
    return left;
  }
  const PlatformStatus back = PutBack(remembered, HeldSlots(), left.refused, left.cameBack);
  left.status = back.ok() ? Ok() : Failed(HoldFailure::kPutBack, back.error());
  left.lastOut = left.status.ok();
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
    // A slot that the new record took too read the zeros as its values; one that it did not take
    // comes in as this process took it.
    const HeldSlots theirs = held->taken;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (!theirs.Has(slot) || held->saved[slot] == 0) held->saved[slot] = mine.saved[slot];
    }
    if (!theirs.HasIdleOnBattery() || held->sleepAfter == 0) held->sleepAfter = mine.sleepAfter;
    held->taken = held->taken.With(mine.taken);
  }
}

// LeaveHold within `turn`. `member` is none when the join itself failed: nothing is remembered
// then.
LeaveResult LeaveIn(RecordTurn& turn, const HoldMember* member) {
  if (!turn.status().ok()) return LeftWith(turn.status());
  if (!turn.exists()) return member != nullptr ? PutBackRemembered(turn, *member) : LeaveResult{};
  // A record that cannot be read any more is the next run's, or recover's, to remove; nothing is
  // written from it. A later buttonlid's stays for its own runs.
  if (turn.newer()) return LeftWith(Failed(HoldFailure::kNewerRecord));
  if (turn.unreadable()) return LeftWith(Failed(HoldFailure::kUnreadable));
  HoldRecord& record = turn.record();
  if (member != nullptr && !turn.namesMe()) MergeRemembered(record, *member);
  turn.DropHolders(record, ThisHolder::kDrop);
  if (record.holderCount > 0) {
    // What no other holder holds goes back now; the rest stays held for them.
    LeaveResult left;
    left.status = PutBackUnheldAndSave(turn, record, left.refused, left.cameBack);
    return left;
  }
  LeaveResult left;
  left.status =
      PutBackAndRemove(turn, record, TaskDeletion::kAsRecorded, left.refused, left.cameBack);
  // A record that could not be removed after the put-back holds nothing any more.
  left.lastOut = left.status.ok() || left.status.error().failure == HoldFailure::kRecordWrite;
  return left;
}

// Makes `entry` this process's in the record, holding the active scheme: JoinHold's, or the one
// that it let go with, taken again.
JoinResult JoinWith(HoldMember& member, const Holder& entry) {
  member = HoldMember{};
  JoinResult result;
  RecordTurn turn;
  result.status = turn.status();
  if (!result.status.ok()) return result;
  // A record that cannot be read holds what nobody knows: its bytes are kept for a person to
  // make out, and the run holds as over no record. Where they cannot be kept, recover first. A
  // later buttonlid's record is never set aside: this run does not join.
  if (turn.newer()) {
    result.status = Failed(HoldFailure::kNewerRecord);
    return result;
  }
  if (turn.unreadable()) {
    const HoldRecord found = turn.record();
    if (!turn.SetUnreadableAside().ok()) {
      result.status = Failed(HoldFailure::kUnreadable);
      return result;
    }
    result.setAside = found;
  }
  HoldRecord& record = turn.record();
  turn.DropHolders(record, ThisHolder::kKeep);
  const bool adopted = turn.exists() && record.holderCount == 0;
  const HeldSlots othersHold = HeldByHolders(record);
  const HeldSlots holds = entry.what;
  if (!SetHolder(record, entry)) {
    result.status = Failed(HoldFailure::kTooManyHolders);
    return result;
  }
  const Result<SchemeId, std::uint32_t> activeRead = ActiveSchemeId();
  if (!activeRead.ok()) {
    result.status = Failed(HoldFailure::kRead, activeRead.error());
    return result;
  }
  const SchemeId& active = activeRead.value();
  // What holders that ended held and no holder holds now goes back before this run takes its own:
  // an orphaned hold is adopted for what this run holds, and recovered for the rest. Written with
  // what this run takes; nothing is read where every action taken is still held.
  // What could not go back stays taken in the record, for the last one out or recover.
  std::vector<HeldScheme> orphansBack;
  PutBack(record, HeldByHolders(record), result.refused, orphansBack).IgnoreError();
  // It adopts what is left of an orphaned hold, if anything is: what no longer held is gone.
  const bool adoptsAny = adopted && record.schemeCount > 0;
  // The first run that writes anything is the one whose hold a power loss could leave behind: the
  // start-up task is its to register, after the join, and the record says so from its first write.
  // That is the run that makes the record or adopts it, or the first to write beside runs that
  // write nothing (idle alone, without Modern Standby).
  std::optional<TaskResult> task;
  const bool firstToWrite = Writes(holds) && (!turn.exists() || adopted || !Writes(othersHold));
  if (firstToWrite) task = JudgeStartupTask();
  if (task && task->outcome == TaskOutcome::kRegistered) record.flags |= kStartupTaskMayStand;
  // A run that holds all six gives their settings code, which must carry them; one that holds
  // less gives none.
  const ValueLimit limit =
      holds.Slots() == SlotSet::All() ? ValueLimit::kSettingsCode : ValueLimit::kAny;
  result.status = HoldScheme(turn, record, active, holds, limit, result.before);
  if (!result.status.ok() && result.status.error().failure == HoldFailure::kZero) {
    // What was written goes back; while another run holds, it stays held by that run.
    RecordTurn again;  // the lock is this thread's already: the record as it was just written
    const LeaveResult left = LeaveIn(again, nullptr);
    const LeaveOutcome outcome = OutcomeOf(left);
    // Of the actions that it zeroed, those of which another run holds a slot that it took stay
    // held by that run.
    result.shared = holds.Intersect(HeldByHolders(again.record())).Without(HeldSlots::Idle());
    const bool shared = !result.shared.Empty();
    const bool back = outcome == LeaveOutcome::kBack || outcome == LeaveOutcome::kBackRecordStays ||
                      outcome == LeaveOutcome::kBackOthersHold;
    result.alone = back && !shared;
    result.partly = back && shared && outcome == LeaveOutcome::kBackOthersHold;
    // Back, or held by another run that puts it back when it ends.
    const bool held = back || outcome == LeaveOutcome::kOthersHold;
    result.putBackStatus = held || left.status.ok() ? 0 : left.status.error().status;
    result.refused.insert(result.refused.end(), left.refused.begin(), left.refused.end());
  } else if (result.status.ok()) {
    member = HoldMember();
    member.followed = active;
    member.held = OnlyIn(result.before, holds.Slots());
    member.entry = entry;
    result.adopted = adoptsAny;
    RememberSchemes(member, record);
    NoteOthers(member, record);
    result.task = task;
  }
  return result;
}

// LetGoOfHold within `turn`: `entry` is this process's, marked let go.
LeaveResult LetGoIn(RecordTurn& turn, const HoldMember& member, const Holder& entry) {
  if (!turn.status().ok()) return LeftWith(turn.status());
  if (!turn.exists()) return PutBackRemembered(turn, member, &entry);
  if (turn.newer()) return LeftWith(Failed(HoldFailure::kNewerRecord));
  if (turn.unreadable()) return LeftWith(Failed(HoldFailure::kUnreadable));
  HoldRecord& record = turn.record();
  if (!turn.namesMe()) MergeRemembered(record, member);
  turn.DropHolders(record, ThisHolder::kKeep);
  // In a full record made anew, the entry finds no room: what it held comes back all the same.
  SetHolder(record, entry);
  LeaveResult left;
  left.status = PutBackUnheldAndSave(turn, record, left.refused, left.cameBack);
  return left;
}

}  // namespace

std::wstring ThisRunsJobName() { return JobNameOf(ThisProcess()); }

JoinResult JoinHold(HoldMember& member, const HolderDetails& details) {
  return JoinWith(member, EntryFor(details));
}

LeaveResult LetGoOfHold(HoldMember& member, std::uint32_t waitMs) {
  Holder entry = member.entry;
  entry.flags |= kHolderLetGo;
  RecordTurn turn(waitMs);
  const LeaveResult left = LetGoIn(turn, member, entry);
  if (OutcomeOf(left) == LeaveOutcome::kNotBegun) return left;
  // It holds nothing now: nothing to tell as set meanwhile, and nothing to put back or write again
  // for the others should the record go.
  member.entry = entry;
  member.held = {};
  member.told = SlotSet();
  member.schemes.clear();
  member.retakeIn.reset();
  member.retake = HeldSlots();
  return left;
}

JoinResult TakeHoldAgain(HoldMember& member) {
  const HoldMember letGo = member;
  Holder entry = member.entry;
  entry.flags &= ~kHolderLetGo;
  JoinResult joined = JoinWith(member, entry);
  if (!joined.status.ok()) member = letGo;
  return joined;
}

SlotValues FollowActiveScheme(HoldMember& member) {
  SlotValues set;
  const Result<SchemeId, std::uint32_t> activeRead = ActiveSchemeId();
  if (!activeRead.ok()) return set;
  const SchemeId& active = activeRead.value();
  // Once a second the record is read, whatever the scheme: the other holders are noted, who are
  // left to put back should the record go; and a record made anew since (the one this process
  // joined went) gets what this process held, and this process in it.
  RecordTurn turn(kFollowLockWaitMs);
  const bool recorded = turn.status().ok() && turn.exists() && !turn.unreadable();
  HoldRecord& record = turn.record();
  const std::uint32_t holders = record.holderCount;
  if (recorded && !turn.namesMe()) {
    MergeRemembered(record, member);
    AddHolder(record, member.entry);
  }
  if (recorded) NoteOthers(member, record);
  // Holders that ended are dropped, and what only they held goes back within the second, beside
  // runs that hold something else.
  bool changed = false;
  if (recorded) {
    changed = turn.DropHolders(record, ThisHolder::kKeep);
    std::vector<RefusedValue> refusedNow;
    std::vector<HeldScheme> backNow;
    // What could not go back stays taken, and is tried again at the next follow.
    PutBack(record, HeldByHolders(record), refusedNow, backNow).IgnoreError();
    changed = changed || !backNow.empty() || !refusedNow.empty();
    RememberSchemes(member, record);
  }
  // A run let go follows no scheme: it keeps the record, for the others, and takes nothing.
  const bool letGo = !HoldsNow(member.entry);
  if (letGo || member.followed == active) {
    // The follow saves again at its next step what it could not save now.
    if (recorded && (changed || record.holderCount != holders)) turn.Save(record).IgnoreError();
    if (letGo) return set;
    const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(active);
    if (!read.ok()) return set;
    const ActionValues& current = read.value();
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
  const HeldSlots mine = member.entry.what;
  const HeldScheme* found = FindScheme(record, active);
  const HeldSlots taken = found != nullptr ? found->taken : HeldSlots();
  const Result<ActionValues, std::uint32_t> read = ReadSchemeSettings(active);
  if (!read.ok()) return set;
  const ActionValues& current = read.value();
  // What it holds already, for this run before or for another: what someone set in it since
  // stands, and is not zeroed again.
  SlotSet told;
  mine.Slots().ForEach([&](int slot) {
    if (taken.Slots().Has(slot) && found->saved[slot] != 0 && current[slot] != 0) told.Add(slot);
  });
  const HeldSlots toTake =
      mine.Without(taken).With(member.retakeIn == active ? member.retake : HeldSlots());
  if (toTake.Empty()) {
    if (changed || record.holderCount != holders) turn.Save(record).IgnoreError();
  } else {
    ActionValues before;
    // A scheme that could not be held is tried again at the next call; what was zeroed of it is
    // in the record and comes back at the end.
    if (!HoldScheme(turn, record, active, toTake, ValueLimit::kAny, before).ok()) {
      member.retakeIn = active;
      member.retake = toTake;
      return set;
    }
  }
  member.retakeIn.reset();
  member.retake = HeldSlots();
  const HeldScheme& held = *FindScheme(record, active);
  member.followed = active;
  member.held = OnlyIn(held.saved, mine.Slots());
  member.told = told;
  RememberSchemes(member, record);
  return set;
}

LeaveResult LeaveHold(const HoldMember& member, std::uint32_t waitMs) {
  RecordTurn turn(waitMs);
  return LeaveIn(turn, &member);
}

LeaveOutcome OutcomeOf(const LeaveResult& left) {
  if (left.recordGone && left.status.ok()) {
    return left.lastOut ? LeaveOutcome::kGonePutBack : LeaveOutcome::kGoneWrittenAgain;
  }
  if (left.recordGone) {
    return left.status.error().failure == HoldFailure::kPutBack
               ? LeaveOutcome::kGonePutBackFailed
               : LeaveOutcome::kGoneNotWrittenAgain;
  }
  if (left.status.ok() && left.lastOut) return LeaveOutcome::kBack;
  if (left.status.ok()) {
    return left.cameBack.empty() ? LeaveOutcome::kOthersHold : LeaveOutcome::kBackOthersHold;
  }
  switch (left.status.error().failure) {
    case HoldFailure::kLock:
    case HoldFailure::kLockNotOurs:
    case HoldFailure::kRecordRead:
      return LeaveOutcome::kNotBegun;
    case HoldFailure::kUnreadable:
      return LeaveOutcome::kUnreadable;
    case HoldFailure::kNewerRecord:
      return LeaveOutcome::kNewerRecord;
    case HoldFailure::kRecordWrite:
      // A record that could not be removed after the put-back holds nothing any more.
      return left.lastOut ? LeaveOutcome::kBackRecordStays : LeaveOutcome::kFailed;
    case HoldFailure::kPutBack:
    case HoldFailure::kRead:
    case HoldFailure::kTooLarge:
    case HoldFailure::kTooManyHolders:
    case HoldFailure::kTooManySchemes:
    case HoldFailure::kZero:
      break;
  }
  return LeaveOutcome::kFailed;
}

HoldStatus HoldWhileItRunsOnly(HoldMember& member) {
  // A record made anew meanwhile gets the entry with its flag.
  member.entry.flags |= kHolderOutsideJob;
  RecordTurn turn;
  if (HoldStatus status = turn.status(); !status.ok()) return status;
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
