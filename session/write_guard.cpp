/*
 * Listens for early ends from construction to destruction and passes one on to the hook, if set.
 */
#include "write_guard.h"

#include "guard_platform.h"

WriteGuard::WriteGuard() { ListenForConsoleEvents(*this); }

WriteGuard::~WriteGuard() { StopListening(); }

void WriteGuard::WatchSessionEnd() { ListenForSessionEnd(); }

void WriteGuard::InterruptOnCtrlC() { AnswerCtrlC(CtrlC::kThisProcess); }

bool WriteGuard::Interrupted() const { return CtrlCCame(); }

void WriteGuard::SetEndHook(EndHook* hook) { hook_ = hook; }

// One lock serves the process: a Phase nested in another on the same thread would deadlock.
WriteGuard::Phase::Phase(const WriteGuard&) { LockWritePhases(); }

WriteGuard::Phase::~Phase() { UnlockWritePhases(); }

void WriteGuard::EndNowLocked() {
  if (hook_ != nullptr) hook_->EndNow();
}
