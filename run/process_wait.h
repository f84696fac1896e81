// Waiting without a command of run's own: for a process that already runs, for a time, or both.
// On Windows a handle to the process and the tick count (process_wait_win32.cpp); the unit
// tests link a fake.
#pragma once

#include <cstdint>
#include <string>

// What opening a process id that names no process answers (ERROR_INVALID_PARAMETER).
constexpr std::uint32_t kNoSuchProcess = 87;

// Opens the process `processId` to wait for it; nullptr, with `*status` set, if that cannot be.
void* OpenProcessToWait(std::uint32_t processId, std::uint32_t* status);
// The path of its program; empty if that is not known.
std::wstring ProcessPath(void* process);
// Waits `ms` at most for it to end; true once it has, or when it cannot be waited for any more.
// A null process is waited for `ms`.
bool WaitForEnd(void* process, std::uint32_t ms);
void CloseWaitedProcess(void* process);

// Milliseconds on a clock that only goes forward, from some start.
std::uint64_t SteadyMs();
// This process's own id.
std::uint32_t OwnProcessId();
