#include "record_turn.h"

#include <vector>

#include "hold_platform.h"
#include "put_back.h"
#include "startup_task.h"

namespace {

// Whether the job of the run's command still works, where the run's entry says that its command
// is in that job.
bool CommandWorks(const Holder& holder) {
  return (holder.flags & kHolderOutsideJob) == 0 && IsWorking(holder.process);
}

// A run's --for ends its hold at the deadline, also when the run was ended from outside and its
// command works on.
bool PastItsDeadline(const Holder& holder) {
  // An `until` of 0 means no deadline; otherwise the hold is over from the very instant it names.
  return holder.until != 0 && TimeNow() >= holder.until;
}

Loaded Load() {
  Loaded loaded;
  const StoredBytes stored = LoadHoldBytes();
  if (!stored.ok()) {
    loaded.status = Failed(HoldFailure::kRecordRead, stored.error());
  } else if (const std::optional<std::vector<unsigned char>>& bytes = stored.value()) {
    const ParsedRecord parsed = ParseHoldRecord(*bytes);
    loaded.record = parsed.record;
    loaded.exists = true;
    loaded.unreadable = parsed.kind != RecordKind::kThis || !IsReadable(loaded.record);
    loaded.newer = parsed.kind == RecordKind::kNewer;
    if (loaded.unreadable) loaded.bytes = *bytes;
  }
  return loaded;
}

HoldStatus Store(const HoldRecord& record) {
  const PlatformStatus stored = StoreHoldBytes(HoldRecordBytes(record));
  if (!stored.ok()) return Failed(HoldFailure::kRecordWrite, stored.error());
  return Ok();
}

}  // namespace

Failure<HoldError> Failed(HoldFailure failure, std::uint32_t status) {
  return Fail(HoldError{failure, status});
}

// Windows reuses process ids, so the start time must match too.
bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.processId == b.processId && a.startTime == b.startTime;
}

bool IsHolding(const Holder& holder) { return IsRunning(holder.process) || CommandWorks(holder); }

bool NamesThisProcess(const HoldRecord& record) {
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    if (SameProcess(record.holders[i].process, me)) return true;
  }
  return false;
}

RecordTurn::RecordTurn(std::uint32_t waitMs) : lock_(waitMs) {
  loaded_.status = lock_.status();
  if (loaded_.status.ok()) loaded_ = Load();
  if (!loaded_.status.ok() || !loaded_.exists || loaded_.unreadable) return;
  namesMe_ = NamesThisProcess(loaded_.record);
  const ProcessIdentity me = ThisProcess();
  for (std::uint32_t i = 0; i < loaded_.record.holderCount; ++i) {
    const Holder& holder = loaded_.record.holders[i];
    if (SameProcess(holder.process, me)) continue;
    judged_.push_back({holder.process, IsHolding(holder) && !PastItsDeadline(holder)});
  }
  HoldRecord live = loaded_.record;
  DropHolders(live, ThisHolder::kKeep);
  // What only ended holders took and someone has set since is theirs no more, whichever verb
  // looks: left in the record, a 0 set by hand later would read as still held and be written over.
  HoldRecord& record = loaded_.record;
  if (!DropWhatWasSetSince(record, HeldByHolders(live))) return;
  if (live.holderCount == 0 && !HoldsAnything(record)) {
    // Where it cannot be removed, the turn goes on with it as dropped, and its operation removes
    // it or tells the failure.
    if (Remove(record, TaskDeletion::kAsRecorded).ok()) loaded_ = Loaded{};
  } else {
    // Where it cannot be saved, the next turn drops the same again.
    Save(record).IgnoreError();
  }
}

bool RecordTurn::Holds(const Holder& holder) const {
  for (const Judged& judged : judged_) {
    if (SameProcess(judged.process, holder.process)) return judged.holds;
  }
  return IsHolding(holder) && !PastItsDeadline(holder);
}

bool RecordTurn::DropHolders(HoldRecord& record, ThisHolder thisProcess) const {
  const ProcessIdentity me = ThisProcess();
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    const bool keep =
        SameProcess(holder.process, me) ? thisProcess == ThisHolder::kKeep : Holds(holder);
    if (keep) record.holders[kept++] = holder;
  }
  const bool dropped = kept != record.holderCount;
  record.holderCount = kept;
  return dropped;
}

HoldStatus RecordTurn::Save(const HoldRecord& record) const {
  if (loaded_.newer) return Failed(HoldFailure::kNewerRecord);
  return Store(record);
}

HoldStatus RecordTurn::SetUnreadableAside() {
  if (!loaded_.unreadable) return Ok();
  if (loaded_.newer) return Failed(HoldFailure::kNewerRecord);
  PlatformStatus moved = StoreDamagedBytes(loaded_.bytes);
  if (moved.ok()) moved = RemoveHoldRecord();
  if (!moved.ok()) return Failed(HoldFailure::kRecordWrite, moved.error());
  loaded_ = Loaded{};
  return Ok();
}

HoldStatus RecordTurn::Remove(const HoldRecord& record, TaskDeletion task) const {
  if (loaded_.newer) return Failed(HoldFailure::kNewerRecord);
  const PlatformStatus removed = RemoveHoldRecord();
  if (!removed.ok()) return Failed(HoldFailure::kRecordWrite, removed.error());
  if (task == TaskDeletion::kWhateverStands || (record.flags & kStartupTaskMayStand) != 0) {
    DeleteStartupTask();
  }
  return Ok();
}

namespace {

HoldStatus Taken(const Result<void, LockRefused>& taken) {
  if (taken.ok()) return Ok();
  const LockRefused& refused = taken.error();
  return Failed(refused.notOurs ? HoldFailure::kLockNotOurs : HoldFailure::kLock, refused.status);
}

}  // namespace

HoldLock::HoldLock(std::uint32_t waitMs) : status_(Taken(LockHold(waitMs))) {}

HoldLock::~HoldLock() {
  if (status_.ok()) UnlockHold();
}

HoldStatus HoldLock::status() const { return status_; }

HolderLife LifeOf(const Holder& holder) {
  HolderLife life;
  life.running = IsRunning(holder.process);
  life.working = CommandWorks(holder);
  return life;
}
