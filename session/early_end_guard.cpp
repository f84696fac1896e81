#include "early_end_guard.h"

#include "guard_platform.h"

EarlyEndGuard::EarlyEndGuard() { ListenForConsoleEvents(*this); }

EarlyEndGuard::~EarlyEndGuard() { StopListening(); }

void EarlyEndGuard::WatchSessionEnd() { ListenForSessionEnd(); }

void EarlyEndGuard::InterruptOnCtrlC() { AnswerCtrlC(CtrlC::kThisProcess); }

bool EarlyEndGuard::Interrupted() const { return CtrlCCame(); }

void EarlyEndGuard::SetEarlyEndHandler(EarlyEndHandler* hook) { hook_ = hook; }

EarlyEndGuard::UncutWrites::UncutWrites(const EarlyEndGuard&) { LockWritePhases(); }

EarlyEndGuard::UncutWrites::~UncutWrites() { UnlockWritePhases(); }

void EarlyEndGuard::EndEarly() {
  if (hook_ != nullptr) hook_->HandleEarlyEnd();
}
