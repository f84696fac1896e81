// The platform's part of EarlyEndGuard: one lock for the write phases, and the handlers that tell
// of an early end. On Windows a slim reader/writer lock, a console handler and a hidden window
// (early_end_guard_win32.cpp); native builds link a stand-in.
#pragma once

#include "session_end.h"

class EarlyEndGuard;

void LockWritePhases();
void UnlockWritePhases();

void ListenForConsoleEvents(EarlyEndGuard& guard);
// Who answers Ctrl+C from now on: CtrlC::kTheCommand until this is called.
void AnswerCtrlC(CtrlC ctrlC);
// Whether Ctrl+C or Ctrl+Break has come since CtrlC::kThisProcess answers them.
bool CtrlCCame();
void StopListening();
// Tells the EarlyEndGuard that listens for console events.
void ListenForSessionEnd();
