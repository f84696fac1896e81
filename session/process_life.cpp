#include "process_life.h"

#include "life_platform.h"

ProcessLife::ProcessLife() { ListenForConsoleEvents(*this); }

ProcessLife::~ProcessLife() { StopListening(); }

void ProcessLife::WatchSessionEnd() { ListenForSessionEnd(); }

ProcessLife::WritePhase::WritePhase() { LockWritePhases(); }

ProcessLife::WritePhase::~WritePhase() { UnlockWritePhases(); }

HoldOutcome ProcessLife::Join(ActionValues& before) {
  const WritePhase phase;
  return JoinHold(member_, before);
}

SetMeanwhile ProcessLife::Follow() {
  const WritePhase phase;
  return FollowActiveScheme(member_);
}

HoldOutcome ProcessLife::Leave() {
  const WritePhase phase;
  return LeaveInPhase();
}

void ProcessLife::EndNow() {
  // Taken for good: the process ends once the handler returns, and no write may begin meanwhile.
  LockWritePhases();
  LeaveInPhase();
}

HoldOutcome ProcessLife::LeaveInPhase() {
  if (!left_) {
    leaveOutcome_ = LeaveHold(member_);
    left_ = true;
  }
  return leaveOutcome_;
}
