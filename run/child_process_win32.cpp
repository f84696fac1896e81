// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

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
// Owned by the Administrators; SYSTEM and the Administrators alone may open it.
constexpr const wchar_t* kJobSecurity = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// The job under `name`, which other buttonlid processes open to see whether the command still
// works after this one was ended; an unnamed one when the name is taken already, by something
// that is not this run's.
HANDLE MakeJob(const wchar_t* name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (name != nullptr && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                             kJobSecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    HANDLE job = CreateJobObjectW(&security, name);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (job != nullptr && error != ERROR_ALREADY_EXISTS) return job;
    if (job != nullptr) CloseHandle(job);
  }
  return CreateJobObjectW(nullptr, nullptr);
}

struct Job {
  HANDLE job;
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  explicit Job(const wchar_t* name) : job(MakeJob(name)) {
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

  // Gives `process` a handle to the job, which it never uses: a name lives only while a handle to
  // its object is open, and the job's name must outlive this process while the command works, for
  // the other buttonlid processes to see that it does.
  void KeepNamedBy(HANDLE process) const {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), job, process, &copy, JOB_OBJECT_QUERY, FALSE, 0);
  }

  void KeepNamedBy(DWORD processId) const {
    if (const HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId)) {
      KeepNamedBy(process);
      CloseHandle(process);
    }
  }

  // Waits until the job is empty; every process that joins it meanwhile keeps its name too.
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
      if (got && key == reinterpret_cast<ULONG_PTR>(job) && message == JOB_OBJECT_MSG_NEW_PROCESS) {
        KeepNamedBy(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(overlapped)));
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

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, const wchar_t* jobName,
                      WhileWaiting& meanwhile) {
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
  Job job(jobName);
  const bool inJob = job.job != nullptr && AssignProcessToJobObject(job.job, process.hProcess);
  if (inJob) job.KeepNamedBy(process.hProcess);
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
