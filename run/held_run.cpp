#include "held_run.h"

HeldRun::HeldRun(EarlyEndGuard& guard) : guard_(guard) {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  guard_.SetEarlyEndHandler(this);
}

HeldRun::~HeldRun() {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  guard_.SetEarlyEndHandler(nullptr);
}

JoinResult HeldRun::Join(const HolderDetails& details) {
  JoinResult joined;
  {
    const EarlyEndGuard::UncutWrites uncut(guard_);
    joined = JoinHold(member_, details);
    if (joined.status.ok()) state_ = State::kIn;
  }
  return Joined(joined);
}

JoinResult HeldRun::TakeAgain() {
  JoinResult joined;
  {
    const EarlyEndGuard::UncutWrites uncut(guard_);
    joined = TakeHoldAgain(member_);
    if (joined.status.ok()) state_ = State::kIn;
  }
  return Joined(joined);
}

JoinResult HeldRun::Joined(JoinResult joined) {
  // The window that hears of a logoff or a shutdown, begun once the zeros are written: its thread
  // loads user32, whose start holds the loader's lock for a while, and the join, which loads the
  // power library, would wait for it. Safe meanwhile: until user32 is loaded, the console handler
  // hears of them (see WatchSessionEnd). Begun before the task is registered, since that loads
  // ole32, and ole32 loads user32.
  if (joined.status.ok() && !watching_) {
    guard_.WatchSessionEnd();
    watching_ = true;
  }
  // Out of the phase and out of the lock: a close of the console meanwhile must not wait for the
  // Task Scheduler. Whoever removes the record deletes the task by its name.
  if (joined.status.ok() && joined.task) task_ = RegisterStartupTask(*joined.task);
  return joined;
}

SlotValues HeldRun::Follow() {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  // A run let go keeps the record as the others do: what only ended runs held goes back.
  if (state_ != State::kIn && state_ != State::kLetGo) return {};
  return FollowActiveScheme(member_);
}

void HeldRun::HoldWhileItRunsOnly() {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  // Where the entry cannot be written, the others find no job of its that works all the same.
  if (state_ == State::kIn || state_ == State::kLetGo) {
    ::HoldWhileItRunsOnly(member_).IgnoreError();
  }
}

LeaveResult HeldRun::Leave() {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  return LeaveOnce(kLockWaitMs);
}

LeaveResult HeldRun::LetGo() {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  if (state_ != State::kIn) return {};
  const LeaveResult left = LetGoOfHold(member_, kFollowLockWaitMs);
  if (OutcomeOf(left) != LeaveOutcome::kNotBegun) state_ = State::kLetGo;
  return left;
}

void HeldRun::TellEarlyLeaveTo(EarlyLeave* listener) {
  const EarlyEndGuard::UncutWrites uncut(guard_);
  earlyLeave_ = listener;
}

void HeldRun::HandleEarlyEnd(EarlyEnd why) {
  const bool wasIn = state_ == State::kIn;
  const LeaveResult left = LeaveOnce(kEndingLockWaitMs);
  leftEarly_ = wasIn;
  if (wasIn && earlyLeave_ != nullptr) earlyLeave_->Left(left, why);
}

LeaveResult HeldRun::LeaveOnce(std::uint32_t waitMs) {
  // A run that let go leaves its entry too, which holds nothing.
  if (state_ == State::kIn || state_ == State::kLetGo) {
    left_ = LeaveHold(member_, waitMs);
    if (OutcomeOf(left_) != LeaveOutcome::kNotBegun) state_ = State::kLeft;
  }
  return left_;
}
