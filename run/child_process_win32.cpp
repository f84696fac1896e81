// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <vector>

#include "child_process.h"
#include "inherited_handles.h"
#include "lock_security.h"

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
// left. Closing it ends none of them: killing buttonlid leaves the command running. A process in
// it may break away, as a command that asks for it expects to. It is made with kOwnObjectSecurity,
// which a holder's job must have to count as working.

// The job under `name`, which other buttonlid processes open to see whether the command still
// works after this one was ended; an unnamed one when that cannot be, with `*nameTaken` set when
// something else made an object under the name first.
HANDLE MakeJob(const wchar_t* name, bool* named, bool* nameTaken) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnObjectSecurity, SDDL_REVISION_1,
                                                           &descriptor, nullptr)) {
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    HANDLE job = CreateJobObjectW(&security, name);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (job != nullptr && error != ERROR_ALREADY_EXISTS) {
      *named = true;
      return job;
    }
    if (job != nullptr) CloseHandle(job);
    // An object of another kind under the name, or one that denies us, was made first too.
    *nameTaken = job != nullptr || error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
  }
  return CreateJobObjectW(nullptr, nullptr);
}

struct Job {
  bool named = false;
  bool nameTaken = false;
  HANDLE job;
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  DWORD error = 0;  // why there is no job
  explicit Job(const wchar_t* name) : job(MakeJob(name, &named, &nameTaken)) {
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job, port};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (job == nullptr || port == nullptr ||
        !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association) ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      error = GetLastError();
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
    named = false;
  }

  bool Empty() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                     sizeof accounting, nullptr) &&
           accounting.ActiveProcesses == 0;
  }

  // Gives the process a handle to the job, which it never uses, as the command has one (see
  // RunChild): the name must outlive the command too while what it started works.
  void KeepNamedBy(DWORD processId) const {
    if (const HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId)) {
      HANDLE copy = nullptr;
      DuplicateHandle(GetCurrentProcess(), job, process, &copy, JOB_OBJECT_QUERY, FALSE, 0);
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

// The handles that the command inherits, started as `start` says: this process's standard handles
// that HandlesToList keeps and, where it keeps it, `jobKeeper`; never the power request, the lock
// or what this process itself was given.
std::vector<HANDLE> HandlesToInherit(HANDLE jobKeeper, CommandStart start) {
  std::vector<StandardHandle> standard;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    DWORD flags = 0;
    // A console pseudo-handle is no handle to ask about.
    const bool pseudo = (reinterpret_cast<ULONG_PTR>(handle) & 3) == 3;
    const bool inheritable =
        !pseudo && GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
    standard.push_back({reinterpret_cast<std::uintptr_t>(handle), inheritable});
  }
  std::vector<HANDLE> handles;
  for (const std::uintptr_t handle :
       HandlesToList(standard, reinterpret_cast<std::uintptr_t>(jobKeeper), start)) {
    handles.push_back(reinterpret_cast<HANDLE>(handle));
  }
  return handles;
}

// What the command is started with: the handles it inherits and, where given, the job that it
// starts in.
class Attributes {
 public:
  Attributes(std::vector<HANDLE>& handles, HANDLE* job) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    initialised_ = InitializeProcThreadAttributeList(list_, 2, 0, &size) != FALSE;
    ok_ = initialised_;
    if (!ok_) return;
    if (!handles.empty()) {
      ok_ = UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                      handles.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    if (ok_ && job != nullptr) {
      ok_ = UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, job, sizeof *job,
                                      nullptr, nullptr) != FALSE;
    }
  }
  ~Attributes() {
    if (initialised_) DeleteProcThreadAttributeList(list_);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool initialised_ = false;  // to be deleted, whether or not every attribute went in
  bool ok_ = false;
};

// Starts the command with `flags`, inheriting `handles` only, and in `job` where one is given.
bool Start(const wchar_t* program, wchar_t* commandLine, std::vector<HANDLE>& handles, HANDLE* job,
           DWORD flags, PROCESS_INFORMATION* process) {
  const Attributes attributes(handles, job);
  if (!attributes.ok()) return false;
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes.list();
  // The program found is named, so that nothing searches for it again.
  return CreateProcessW(program, commandLine, nullptr, nullptr, !handles.empty(),
                        flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, process) != FALSE;
}

}  // namespace

struct CommandJob::Made {
  std::wstring name;
  std::unique_ptr<Job> job;
};

namespace {

DWORD WINAPI MakeJobOf(LPVOID made) {
  CommandJob::Made& job = *static_cast<CommandJob::Made*>(made);
  job.job = std::make_unique<Job>(job.name.c_str());
  return 0;
}

}  // namespace

CommandJob::CommandJob(const std::wstring& name) : name_(name), made_(new Made{name, nullptr}) {
  maker_ = CreateThread(nullptr, 0, MakeJobOf, made_, 0, nullptr);
  // Without a thread, made here and now.
  if (maker_ == nullptr) MakeJobOf(made_);
}

CommandJob::~CommandJob() {
  Wait();
  delete made_;
}

CommandJob::Made& CommandJob::Wait() {
  if (maker_ != nullptr) {
    WaitForSingleObject(maker_, INFINITE);
    CloseHandle(maker_);
    maker_ = nullptr;
  }
  return *made_;
}

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, CommandJob& commandJob,
                      WhileWaiting& meanwhile) {
  ChildOutcome outcome = {};
  Clock clock(meanwhile);
  Job& job = *commandJob.Wait().job;
  // The command is given a handle to the named job, which it never uses: a name lives only while
  // a handle to its object is open, and the job's name must outlive this process while the
  // command works, for the other buttonlid processes to see that it does.
  HANDLE keeper = nullptr;
  if (job.named) {
    DuplicateHandle(GetCurrentProcess(), job.job, GetCurrentProcess(), &keeper, JOB_OBJECT_QUERY,
                    TRUE, 0);
  }
  PROCESS_INFORMATION process = {};
  // Started in the job, so that nothing of it runs outside, with the handle from its first
  // instruction; where the system cannot (before Windows 10) or will not, started suspended and
  // put in the job before its first instruction: a command that starts a process at once would
  // otherwise start it outside the job, and the hold would end while that process still works.
  // That one gets its handle once it runs (HandlesToList says why).
  std::vector<HANDLE> handles = HandlesToInherit(keeper, CommandStart::kInItsJob);
  bool inJob = job.job != nullptr && Start(program, commandLine, handles, &job.job, 0, &process);
  DWORD jobError = 0;
  if (!inJob) {
    handles = HandlesToInherit(keeper, CommandStart::kSuspended);
    if (!Start(program, commandLine, handles, nullptr, CREATE_SUSPENDED, &process)) {
      outcome.startError = GetLastError();
      if (keeper != nullptr) CloseHandle(keeper);
      return outcome;
    }
    inJob = job.job != nullptr && AssignProcessToJobObject(job.job, process.hProcess);
    jobError = job.job == nullptr ? job.error : inJob ? 0 : GetLastError();
    ResumeThread(process.hThread);
    if (inJob && job.named) job.KeepNamedBy(process.dwProcessId);
  }
  outcome.started = true;
  if (keeper != nullptr) CloseHandle(keeper);
  const OutsideJob outside = inJob && job.named ? OutsideJob::kNo
                             : job.nameTaken    ? OutsideJob::kNameTaken
                                                : OutsideJob::kRefused;
  meanwhile.Started(outside, jobError);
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
