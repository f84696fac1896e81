// The write guard's handlers: single-threaded here, so the phases only count.
#include "early_end_guard.h"
#include "fake_platform.h"
#include "guard_platform.h"

// Keeps the guard's state in fake.guard, where tests read it and set it. The phase lock is a plain
// count that blocks nothing, and an early end reaches the guard only while one is listening.
void LockWritePhases() { ++fake.guard.phaseDepth; }

void UnlockWritePhases() { --fake.guard.phaseDepth; }

void ListenForConsoleEvents(EarlyEndGuard& guard) { fake.guard.listening = &guard; }

void AnswerCtrlC(CtrlC ctrlC) { fake.guard.ctrlC = ctrlC; }

bool CtrlCCame() { return fake.guard.ctrlC == CtrlC::kThisProcess && fake.guard.ctrlCCame; }

void StopListening() {
  fake.guard.listening = nullptr;
  fake.guard.sessionEnd = false;
}

void ListenForSessionEnd() { fake.guard.sessionEnd = true; }

// The lock taken here is not given back, so phaseDepth stays one higher afterwards.
void EndEarly(EarlyEnd why) {
  LockWritePhases();
  if (fake.guard.listening != nullptr) fake.guard.listening->EndEarly(why);
}

void EndTheSession() { EndEarly(EarlyEnd::kSessionEnded); }
