// Waiting without a command of run's own: for a process that already runs, for a time, or both.
// On Windows a handle to the process and the tick count (process_wait_win32.cpp); the unit
// tests link a fake.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"
#include "unique_any.h"

// What opening a process id that names no process answers (ERROR_INVALID_PARAMETER).
constexpr std::uint32_t kNoSuchProcess = 87;

// The platform's: lets go of a process opened to wait for.
void CloseWaitedProcess(void* process);

// A process that already runs, open to wait for until this is destroyed; or none, for a wait
// that is a time alone.
class WaitedProcess {
 public:
  WaitedProcess() = default;
  // Takes over the platform's `process`.
  explicit WaitedProcess(void* process) : process_(process) {}

  bool open() const { return static_cast<bool>(process_); }
  // The path of its program; empty if that is not known.
  std::wstring Path() const;
  // Waits `ms` at most for it to end; true once it has, or when it cannot be waited for any
  // more. None is waited for `ms`.
  bool WaitForEnd(std::uint32_t ms) const;

 private:
  UniqueAny<void*, CloseWaitedProcess> process_;
};

// Opens the process `processId` to wait for it; or the platform's status of why it cannot be.
Result<WaitedProcess, std::uint32_t> OpenProcessToWait(std::uint32_t processId);

// Milliseconds on a clock that only goes forward, from some start.
std::uint64_t SteadyMs();
// This process's own id.
std::uint32_t OwnProcessId();
