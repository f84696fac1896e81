#include <windows.h>

#include "child_process.h"

namespace {

constexpr ULONGLONG kEverySecondMs = 1000;

// Calls `meanwhile` once a second on its own clock: a command that starts and ends processes all
// the time posts a message for each, and must not hold the calls off.
class Clock {
 public:
  explicit Clock(WhileWaiting& meanwhile) : meanwhile_(meanwhile) {}

  // How long to wait at most before the next call is due.
  DWORD UntilDue() const {
    const ULONGLONG now = GetTickCount64();
    return now >= due_ ? 0 : static_cast<DWORD>(due_ - now);
  }
  bool Due() const { return GetTickCount64() >= due_; }
  void Call() {
    meanwhile_.EverySecond();
    due_ = GetTickCount64() + kEverySecondMs;
  }
  void CallIfDue() {
    if (Due()) Call();
  }

 private:
  WhileWaiting& meanwhile_;
  ULONGLONG due_ = GetTickCount64() + kEverySecondMs;
};

// A job of the command's own, which tells through a completion port when no process of it is
// left. Closing it ends none of them: killing buttonlid leaves the command running.
struct Job {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  Job() {
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job, port};
    if (job == nullptr || port == nullptr ||
        !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association)) {
      Close();
    }
  }
  ~Job() { Close(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  void Close() {
    if (job != nullptr) CloseHandle(job);
    if (port != nullptr) CloseHandle(port);
    job = port = nullptr;
  }

  bool Empty() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                     sizeof accounting, nullptr) &&
           accounting.ActiveProcesses == 0;
  }

  // Waits until the job is empty.
  void Wait(Clock& clock) {
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      const BOOL got =
          GetQueuedCompletionStatus(port, &message, &key, &overlapped, clock.UntilDue());
      if (got && key == reinterpret_cast<ULONG_PTR>(job) &&
          message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        return;
      }
      if (!got && GetLastError() != WAIT_TIMEOUT) return;
      if (!clock.Due()) continue;
      // The port's messages are not guaranteed to come: the count of the job's processes is.
      if (Empty()) return;
      clock.Call();
    }
  }
};

}  // namespace

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, WhileWaiting& meanwhile) {
  ChildOutcome outcome = {};
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Started suspended and put into the job before its first instruction: a command that starts
  // a process at once would otherwise start it outside the job, and the hold would end while that
  // process still works. The program found is named, so that nothing searches for it again.
  outcome.started = CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &startup, &process) != FALSE;
  if (!outcome.started) {
    outcome.startError = GetLastError();
    return outcome;
  }
  Clock clock(meanwhile);
  Job job;
  const bool inJob = job.job != nullptr && AssignProcessToJobObject(job.job, process.hProcess);
  ResumeThread(process.hThread);
  if (inJob) job.Wait(clock);
  // Without a job (one that may not be nested), the command's own process is all that is followed.
  while (WaitForSingleObject(process.hProcess, clock.UntilDue()) == WAIT_TIMEOUT) {
    clock.CallIfDue();
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  outcome.exitCode = exitCode;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return outcome;
}
