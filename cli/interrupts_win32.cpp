#include <windows.h>

#include "interrupts.h"

namespace {

SRWLOCK phase = SRWLOCK_INIT;

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The console is closing: the process ends once this returns, so the write in progress ends
  // first, and none begins after it.
  AcquireSRWLockExclusive(&phase);
  return FALSE;
}

}  // namespace

void HoldOffInterrupts() { SetConsoleCtrlHandler(OnInterrupt, TRUE); }

WritePhase::WritePhase() { AcquireSRWLockExclusive(&phase); }

WritePhase::~WritePhase() { ReleaseSRWLockExclusive(&phase); }
