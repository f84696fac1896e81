// A look at the hold: what is in force, tidied or not, and the put-back of an orphaned hold
// by block and by recover, which may also force a holder whose run was ended from outside.
#include <algorithm>
#include <cstdint>

#include "hold.h"
#include "hold_platform.h"
#include "put_back.h"
#include "record_turn.h"
#include "startup_task.h"

namespace {

bool HasDamagedBytes() {
  const StoredBytes damaged = LoadDamagedBytes();
  return damaged.ok() && damaged.value();
}

enum class LookMode { kTidy, kLookOnly };

// What is in force; with LookMode::kTidy, an ended holder is dropped from the record. A record
// that holds nothing any more is removed by either: one left standing would be told as no hold.
LookResult Look(LookMode mode) {
  LookResult look;
  RecordTurn turn;
  look.status = turn.status();
  if (!look.status.ok() || !turn.exists()) return look;
  if (turn.newer()) {
    look.found = HoldFound::kNewer;
    return look;
  }
  if (turn.unreadable()) {
    look.found = HoldFound::kUnreadable;
    return look;
  }
  const HoldRecord& loaded = turn.record();
  HoldRecord live = loaded;
  const bool dropped = turn.DropHolders(live, ThisHolder::kKeep);
  if (live.holderCount > 0) {
    look.found = HoldFound::kLive;
    look.record = live;
    // Where it cannot be saved, the next look drops them again.
    if (dropped && mode == LookMode::kTidy) turn.Save(live).IgnoreError();
  } else if (HoldsAnything(loaded)) {
    // The runs that ended stay named until the hold is put back: who left the buttons held.
    look.found = HoldFound::kOrphaned;
    look.record = loaded;
  } else {
    look.status = turn.Remove(loaded, TaskDeletion::kAsRecorded);
  }
  return look;
}

enum class RecoverFor { kBlock, kRecover };

// Tells apart, among the holders that hold, those whose run still runs from those whose command
// works on after the run was ended; with kForce, the latter leave `record`. Returns whether any
// left. A run that the turn found ended cannot run again, so asking once more here forces no
// live run.
bool ForceWorkingOn(HoldRecord& record, RecoverMode mode, RecoverResult& result) {
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    const bool running = LifeOf(holder).running;
    if (running) {
      // One that let go at its battery floor holds nothing to put back when it ends.
      result.runsHold = result.runsHold || HoldsNow(holder);
    } else {
      result.workingOn.push_back(holder);
    }
    if (running || mode != RecoverMode::kForce) record.holders[kept++] = holder;
  }
  const bool forced = kept != record.holderCount;
  record.holderCount = kept;
  return forced;
}

RecoverResult Recover(RecoverFor verb, DamagedBytes damaged, RecoverMode mode) {
  RecoverResult result;
  RecordTurn turn;
  result.status = turn.status();
  if (!result.status.ok()) return result;
  // The bytes that a run kept of a damaged record go with recover, whatever else stands: they
  // were told when they were kept, and nothing is ever put back from them.
  if (damaged == DamagedBytes::kRemove && HasDamagedBytes() && RemoveDamagedBytes().ok()) {
    result.damagedRemoved = true;
  }
  if (!turn.exists()) {
    // A task that outlived its record has nothing to do.
    if (verb == RecoverFor::kRecover) DeleteStartupTask();
    return result;
  }
  // A later buttonlid's record holds what this one cannot tell: it and its task stay.
  if (turn.newer()) {
    result.found = HoldFound::kNewer;
    return result;
  }
  HoldRecord& record = turn.record();
  if (turn.unreadable()) {
    result.found = HoldFound::kUnreadable;
    result.record = record;
    if (verb == RecoverFor::kRecover) {
      result.status = turn.Remove(record, TaskDeletion::kWhateverStands);
    }
    return result;
  }
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    result.lastJoined = std::max(result.lastJoined, record.holders[i].since);
  }
  turn.DropHolders(record, ThisHolder::kDrop);
  bool forced = false;
  if (record.holderCount > 0) {
    result.found = HoldFound::kLive;
    forced = ForceWorkingOn(record, mode, result);
  }
  if (record.holderCount > 0) {
    result.allLetGo = std::none_of(record.holders, record.holders + record.holderCount, HoldsNow);
    // What only ended holders held is orphaned, and goes back; the rest stays held by the runs.
    const PlatformStatus back =
        PutBack(record, HeldByHolders(record), result.refused, result.cameBack);
    if (forced || !result.cameBack.empty() || !result.refused.empty()) {
      result.status = turn.Save(record);
    }
    result.forced = forced && result.status.ok();
    if (result.status.ok() && !back.ok())
      result.status = Failed(HoldFailure::kPutBack, back.error());
    return result;
  }
  // One that holds nothing any more is removed all the same; one whose holders were all forced
  // was live, and is told so.
  if (!forced && HoldsAnything(record)) result.found = HoldFound::kOrphaned;
  result.status = PutBackAndRemove(
      turn, record,
      verb == RecoverFor::kRecover ? TaskDeletion::kWhateverStands : TaskDeletion::kAsRecorded,
      result.refused, result.cameBack);
  // A failed put-back saves the record without them; one that cannot be removed still names them.
  result.forced =
      forced && (result.status.ok() || result.status.error().failure == HoldFailure::kPutBack);
  return result;
}

}  // namespace

LookResult LookAtHold() { return Look(LookMode::kLookOnly); }

LookResult TidyHold() { return Look(LookMode::kTidy); }

RecoverResult PutBackOrphanedHold() {
  return Recover(RecoverFor::kBlock, DamagedBytes::kKeep, RecoverMode::kPlain);
}

RecoverResult RecoverHold(DamagedBytes damaged, RecoverMode mode) {
  return Recover(RecoverFor::kRecover, damaged, mode);
}
