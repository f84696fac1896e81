// The machine-wide part of the hold: its lock, its record and the processes that hold it. On
// Windows a named mutex, a registry value and the process table (hold_platform_win32.cpp); the
// unit tests link a fake.
#pragma once

#include <cstdint>

#include "hold_record.h"

// Waits a few seconds at most for the machine-wide lock; a lock left by a process that ended while
// it owned it is taken over. A thread may take it again while it owns it. Returns 0 or the
// platform's status.
std::uint32_t LockHold();
void UnlockHold();

// Returns 0, with `*exists` false when there is no record, or the platform's status.
std::uint32_t LoadHoldRecord(HoldRecord* record, bool* exists);
std::uint32_t StoreHoldRecord(const HoldRecord& record);
std::uint32_t RemoveHoldRecord();

ProcessIdentity ThisProcess();
bool IsRunning(const ProcessIdentity& process);
