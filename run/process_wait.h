// Waiting without a command of run's own: for a process that already runs, for a time, or both.
// On Windows a handle to the process and the tick count (process_wait_win32.cpp); the unit
// tests link a fake.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What opening a process id that names no process answers (ERROR_INVALID_PARAMETER).
constexpr std::uint32_t kNoSuchProcess = 87;

// A process that already runs, open to wait for until this is destroyed; or none, for a wait
// that is a time alone.
class WaitedProcess {
 public:
  WaitedProcess() = default;
  // Takes over the platform's `process`.
  explicit WaitedProcess(void* process) : process_(process) {}
  ~WaitedProcess() { Close(); }
  WaitedProcess(WaitedProcess&& other) noexcept
      : process_(std::exchange(other.process_, nullptr)) {}
  WaitedProcess& operator=(WaitedProcess&& other) noexcept {
    if (this != &other) {
      Close();
      process_ = std::exchange(other.process_, nullptr);
    }
    return *this;
  }

  bool open() const { return process_ != nullptr; }
  // The path of its program; empty if that is not known.
  std::wstring Path() const;
  // Waits `ms` at most for it to end; true once it has, or when it cannot be waited for any
  // more. None is waited for `ms`.
  bool WaitForEnd(std::uint32_t ms) const;

 private:
  // The platform's: lets go of the process, if there is one.
  void Close();

  void* process_ = nullptr;
};

struct OpenedProcess {
  WaitedProcess process;  // none where it could not be opened, and `status` says why
  std::uint32_t status;
};

// Opens the process `processId` to wait for it.
OpenedProcess OpenProcessToWait(std::uint32_t processId);

// Milliseconds on a clock that only goes forward, from some start.
std::uint64_t SteadyMs();
// This process's own id.
std::uint32_t OwnProcessId();
