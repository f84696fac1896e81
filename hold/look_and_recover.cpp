// A look at the hold: what is in force, tidied or not, and the put-back of an orphaned hold
// by block and by recover.
#include "hold.h"
#include "put_back.h"
#include "record_turn.h"
#include "startup_task.h"

namespace {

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

LookResult LookAtHold() { return Look(Tidy::kNo); }

LookResult TidyHold() { return Look(Tidy::kYes); }

RecoverResult PutBackOrphanedHold() { return Recover(By::kBlock); }

RecoverResult RecoverHold() { return Recover(By::kRecover); }
