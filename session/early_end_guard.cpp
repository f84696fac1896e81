/*
 * Ties the platform's listening to the guard's lifetime and hands an early end to the handler, if
 * one is set.
 */
#include "early_end_guard.h"

#include "guard_platform.h"

EarlyEndGuard::EarlyEndGuard() { ListenForConsoleEvents(*this); }

EarlyEndGuard::~EarlyEndGuard() { StopListening(); }

void EarlyEndGuard::WatchSessionEnd() { ListenForSessionEnd(); }

void EarlyEndGuard::InterruptOnCtrlC() { AnswerCtrlC(CtrlC::kThisProcess); }

bool EarlyEndGuard::Interrupted() const { return CtrlCCame(); }

void EarlyEndGuard::SetEarlyEndHandler(EarlyEndHandler* handler) { handler_ = handler; }

EarlyEndGuard::UncutWrites::UncutWrites(const EarlyEndGuard&) { LockWritePhases(); }

EarlyEndGuard::UncutWrites::~UncutWrites() { UnlockWritePhases(); }

// EndNow calls this with the write-phase lock held, so opening an UncutWrites from here would
// deadlock.
void EarlyEndGuard::EndEarly(EarlyEnd why) {
  if (handler_ != nullptr) handler_->HandleEarlyEnd(why);
}
