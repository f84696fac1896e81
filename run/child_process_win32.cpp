// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <vector>

#include "child_process.h"
#include "inherited_handles.h"
#include "lock_security.h"
#include "unique_any_win32.h"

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
UniqueHandle MakeJob(const wchar_t* name, bool* named, bool* nameTaken) {
  UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnObjectSecurity, SDDL_REVISION_1,
                                                           descriptor.put(), nullptr)) {
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};
    UniqueHandle job(CreateJobObjectW(&security, name));
    const DWORD error = GetLastError();
    descriptor.reset();
    if (job && error != ERROR_ALREADY_EXISTS) {
      *named = true;
      return job;
    }
    // An object of another kind under the name, or one that denies us, was made first too.
    *nameTaken = job || error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
  }
  return UniqueHandle(CreateJobObjectW(nullptr, nullptr));
}

struct Job {
  bool named = false;
  bool nameTaken = false;
  UniqueHandle job;
  // Null where it fails; INVALID_HANDLE_VALUE here asks for a port of no file.
  UniqueHandle port{CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)};
  DWORD error = 0;  // why there is no job
  explicit Job(const wchar_t* name) : job(MakeJob(name, &named, &nameTaken)) {
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.get(), port.get()};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!job || !port ||
        !SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof association) ||
        !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      error = GetLastError();
      job.reset();
      port.reset();
      named = false;
    }
  }

  bool Empty() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    return QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting,
                                     sizeof accounting, nullptr) &&
           accounting.ActiveProcesses == 0;
  }

  // Gives the process a handle to the job, which it never uses, as the command has one (see
  // RunChild): the name must outlive the command too while what it started works.
  void KeepNamedBy(DWORD processId) const {
    if (const UniqueHandle process{OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId)}) {
      // The copy is the process's, which closes it as it ends.
      HANDLE copy = nullptr;
      DuplicateHandle(GetCurrentProcess(), job.get(), process.get(), &copy, JOB_OBJECT_QUERY, FALSE,
                      0);
    }
  }

  // Waits until the job is empty; every process that joins it meanwhile keeps its name too.
  void Wait(Clock& clock) {
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      const BOOL got =
          GetQueuedCompletionStatus(port.get(), &message, &key, &overlapped, clock.UntilDue());
      if (got && key == reinterpret_cast<ULONG_PTR>(job.get()) &&
          message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        return;
      }
      if (got && key == reinterpret_cast<ULONG_PTR>(job.get()) &&
          message == JOB_OBJECT_MSG_NEW_PROCESS) {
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
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 2, 0, &size)) return;
    list_.reset(list);
    ok_ = true;
    if (!handles.empty()) {
      ok_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                      handles.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    if (ok_ && job != nullptr) {
      ok_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, job, sizeof *job,
                                      nullptr, nullptr) != FALSE;
    }
  }

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_.get(); }

 private:
  std::vector<unsigned char> buffer_;
  // In `buffer_`, and deleted before it goes: set once initialised, whether or not every
  // attribute went in.
  UniqueAny<LPPROC_THREAD_ATTRIBUTE_LIST, DeleteProcThreadAttributeList> list_;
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
  maker_.reset(CreateThread(nullptr, 0, MakeJobOf, made_, 0, nullptr));
  // Without a thread, made here and now.
  if (!maker_) MakeJobOf(made_);
}

CommandJob::~CommandJob() {
  Wait();
  delete made_;
}

void CloseJobMaker(void* thread) { CloseHandle(thread); }

CommandJob::Made& CommandJob::Wait() {
  if (maker_) {
    WaitForSingleObject(maker_.get(), INFINITE);
    maker_.reset();
  }
  return *made_;
}

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, CommandJob& commandJob,
                      WhileWaiting& meanwhile) {
  Clock clock(meanwhile);
  Job& job = *commandJob.Wait().job;
  // The command is given a handle to the named job, which it never uses: a name lives only while
  // a handle to its object is open, and the job's name must outlive this process while the
  // command works, for the other buttonlid processes to see that it does.
  UniqueHandle keeper;
  if (job.named) {
    DuplicateHandle(GetCurrentProcess(), job.job.get(), GetCurrentProcess(), keeper.put(),
                    JOB_OBJECT_QUERY, TRUE, 0);
  }
  // The attribute list keeps a pointer to the job's handle until the command has started.
  HANDLE jobHandle = job.job.get();
  PROCESS_INFORMATION process = {};
  // Started in the job, so that nothing of it runs outside, with the handle from its first
  // instruction; where the system cannot (before Windows 10) or will not, started suspended and
  // put in the job before its first instruction: a command that starts a process at once would
  // otherwise start it outside the job, and the hold would end while that process still works.
  // That one gets its handle once it runs (HandlesToList says why).
  std::vector<HANDLE> handles = HandlesToInherit(keeper.get(), CommandStart::kInItsJob);
  const bool startedInJob =
      jobHandle != nullptr && Start(program, commandLine, handles, &jobHandle, 0, &process);
  if (!startedInJob) {
    handles = HandlesToInherit(keeper.get(), CommandStart::kSuspended);
    if (!Start(program, commandLine, handles, nullptr, CREATE_SUSPENDED, &process)) {
      return Fail(static_cast<std::uint32_t>(GetLastError()));
    }
  }
  const UniqueHandle thread(process.hThread);
  const UniqueHandle child(process.hProcess);
  bool inJob = startedInJob;
  DWORD jobError = 0;
  if (!startedInJob) {
    inJob = jobHandle != nullptr && AssignProcessToJobObject(jobHandle, child.get());
    jobError = jobHandle == nullptr ? job.error : inJob ? 0 : GetLastError();
    ResumeThread(thread.get());
    if (inJob && job.named) job.KeepNamedBy(process.dwProcessId);
  }
  keeper.reset();
  const OutsideJob outside = inJob && job.named ? OutsideJob::kNo
                             : job.nameTaken    ? OutsideJob::kNameTaken
                                                : OutsideJob::kRefused;
  meanwhile.Started(outside, jobError);
  if (inJob) job.Wait(clock);
  // Without a job (one that may not be nested), the command's own process is all that is followed.
  while (WaitForSingleObject(child.get(), clock.UntilDue()) == WAIT_TIMEOUT) {
    clock.CallIfDue();
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(child.get(), &exitCode);
  return std::uint32_t{exitCode};
}
