#include "held_run.h"

HeldRun::HeldRun(WriteGuard& guard) : guard_(guard) {
  const WriteGuard::Phase phase(guard_);
  guard_.SetEndHook(this);
}

HeldRun::~HeldRun() {
  const WriteGuard::Phase phase(guard_);
  guard_.SetEndHook(nullptr);
}

JoinResult HeldRun::Join(const std::wstring& command) {
  JoinResult joined;
  {
    const WriteGuard::Phase phase(guard_);
    joined = JoinHold(member_, command);
    if (!joined.failed) state_ = State::kIn;
  }
  if (!joined.failed && joined.needsTask) {
    task_ = RegisterStartupTask();
    // Noted in the record, so that only a record with a task costs a call of the Task Scheduler
    // when it goes; recover, which the task runs, deletes it whatever the record says.
    if (task_->outcome == TaskOutcome::kRegistered) {
      HoldFailed noted;
      {
        const WriteGuard::Phase phase(guard_);
        noted = NoteStartupTask();
      }
      // A task that the record does not note would outlive the hold: none, then, and say why.
      if (noted) {
        DeleteStartupTask();
        task_ = TaskResult{TaskOutcome::kFailed, noted->status, task_->exePath};
      }
    }
  }
  return joined;
}

SlotValues HeldRun::Follow() {
  const WriteGuard::Phase phase(guard_);
  if (state_ != State::kIn) return {};
  return FollowActiveScheme(member_);
}

LeaveResult HeldRun::Leave() {
  const WriteGuard::Phase phase(guard_);
  return LeaveOnce(kLockWaitMs);
}

void HeldRun::EndNow() { LeaveOnce(kEndingLockWaitMs); }

LeaveResult HeldRun::LeaveOnce(std::uint32_t waitMs) {
  if (state_ == State::kIn) {
    left_ = LeaveHold(member_, waitMs);
    state_ = State::kLeft;
  }
  return left_;
}
