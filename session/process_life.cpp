/*
 * Joins, follows and leaves the hold under the process-wide write lock, and keeps the first
 * leave's outcome, so that a normal end and an early one put back only once between them.
 */
#include "process_life.h"

#include "life_platform.h"

ProcessLife::ProcessLife() { ListenForConsoleEvents(*this); }

ProcessLife::~ProcessLife() { StopListening(); }

void ProcessLife::WatchSessionEnd() { ListenForSessionEnd(); }

ProcessLife::WritePhase::WritePhase() { LockWritePhases(); }

ProcessLife::WritePhase::~WritePhase() { UnlockWritePhases(); }

HoldOutcome ProcessLife::Join(const std::wstring& command, ActionValues& before) {
  HoldOutcome outcome;
  {
    const WritePhase phase;
    outcome = JoinHold(member_, command, before);
  }
  // Out of the phase: an end of the console meanwhile must not wait for the Task Scheduler.
  if (outcome.failure == HoldFailure::kNone && outcome.created) {
    outcome.task = RegisterTaskForHold();
  }
  return outcome;
}

SetMeanwhile ProcessLife::Follow() {
  const WritePhase phase;
  return FollowActiveScheme(member_);
}

HoldOutcome ProcessLife::Leave() {
  const WritePhase phase;
  return LeaveInPhase(kLockWaitMs);
}

// Opens no WritePhase: the caller already holds the lock, which is not recursive.
void ProcessLife::EndNowLocked() { LeaveInPhase(kEndingLockWaitMs); }

HoldOutcome ProcessLife::LeaveInPhase(std::uint32_t waitMs) {
  if (!left_) {
    leaveOutcome_ = LeaveHold(member_, waitMs);
    // Set whatever LeaveHold gave, so a failed leave is not tried again.
    left_ = true;
  }
  return leaveOutcome_;
}
