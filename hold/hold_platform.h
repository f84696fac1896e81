// The machine-wide part of the hold: its lock, its record and the processes that hold it. On
// Windows a mutex that only administrators can take, a registry value and the process table
// (hold_platform_win32.cpp); the unit tests link a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hold_record.h"
#include "result.h"

// Why the lock could not be had.
struct LockRefused {
  std::uint32_t status;  // the platform's
  bool notOurs;          // the lock's name belongs to something else
};

// Waits `waitMs` at most for the machine-wide lock; a lock left by a process that ended while it
// owned it is taken over. A thread may take it again while it owns it.
Result<void, LockRefused> LockHold(std::uint32_t waitMs);
void UnlockHold();

// What is stored, none where nothing is, empty where it is a value of another type; or the status
// that says why it could not be read.
using StoredBytes = Result<std::optional<std::vector<unsigned char>>, std::uint32_t>;

// The record's bytes as stored, whatever they are: hold_record.h reads them.
StoredBytes LoadHoldBytes();
// Stores `bytes` as the record, in one step, on disk before it returns.
PlatformStatus StoreHoldBytes(const std::vector<unsigned char>& bytes);
// Removes the record, and its key if nothing else is in it.
PlatformStatus RemoveHoldRecord();

// The bytes of a record that could not be read, kept beside the record under the same key (the
// latest only) so that what it held can still be made out by hand once a run has removed it.
StoredBytes LoadDamagedBytes();
PlatformStatus StoreDamagedBytes(const std::vector<unsigned char>& bytes);
// Removes them, and the key if nothing else is in it.
PlatformStatus RemoveDamagedBytes();

ProcessIdentity ThisProcess();
// The user that this process runs as, DOMAIN\name; its SID as text if it has no name.
std::wstring ThisUserName();
// The Windows session that this process runs in.
std::uint32_t ThisSessionId();
// Whether the process still runs: the same id, started at the same time.
bool IsRunning(const ProcessIdentity& process);
// Whether the job of the run that `process` was still has a process in it: the run's command, or
// what it started, works on. The job counts only while SYSTEM or the Administrators own it and no
// one else may open it.
bool IsWorking(const ProcessIdentity& process);
// The time now, as a holder's `since`.
std::uint64_t TimeNow();
// When Windows last started, in the same steps as TimeNow.
std::uint64_t StartOfWindows();
