#include <windows.h>

#include <cstdio>

#include "child_process.h"
#include "session_end.h"

namespace {

constexpr DWORD kMeanwhileMs = 1000;

std::uint32_t (*putBackValues)();
std::uint32_t putBackStatus;
INIT_ONCE putBackOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK PutBackNow(PINIT_ONCE, PVOID, PVOID*) {
  putBackStatus = putBackValues();
  return TRUE;
}

// Returns once the values are back, whichever thread got there first.
void PutBackOnce() { InitOnceExecuteOnce(&putBackOnce, PutBackNow, nullptr, nullptr); }

ConsoleEvent ConsoleEventOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return ConsoleEvent::kCtrlC;
    case CTRL_BREAK_EVENT:
      return ConsoleEvent::kCtrlBreak;
    case CTRL_LOGOFF_EVENT:
      return ConsoleEvent::kLogoff;
    case CTRL_SHUTDOWN_EVENT:
      return ConsoleEvent::kShutdown;
    default:
      return ConsoleEvent::kClose;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (PutsBackOn(ConsoleEventOf(event))) PutBackOnce();
  return TRUE;
}

WindowMessage WindowMessageOf(UINT message) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return WindowMessage::kQueryEndSession;
    case WM_ENDSESSION:
      return WindowMessage::kEndSession;
    case WM_CLOSE:
      return WindowMessage::kClose;
    default:
      return WindowMessage::kOther;
  }
}

// A program that loads user32 (ole32 does) gets no console event at logoff or shutdown, only the
// session-end messages sent to its top-level windows: one hidden window listens for them.
LRESULT CALLBACK OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowAnswer answer = AnswerWindowMessage(WindowMessageOf(message), wParam != FALSE,
                                                  static_cast<std::uint32_t>(lParam));
  if (answer.putBack) PutBackOnce();
  return answer.handled ? answer.result : DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WatchForSessionEnd(LPVOID) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OnWindowMessage;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"buttonlid session end";
  RegisterClassW(&windowClass);
  CreateWindowExW(0, windowClass.lpszClassName, L"buttonlid", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                  nullptr, windowClass.hInstance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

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

  // Waits until the job is empty, calling `meanwhile` about once a second.
  void Wait(void (*meanwhile)()) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    for (;;) {
      if (GetQueuedCompletionStatus(port, &message, &key, &overlapped, kMeanwhileMs)) {
        if (key == reinterpret_cast<ULONG_PTR>(job) &&
            message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
          return;
        }
      } else if (GetLastError() == WAIT_TIMEOUT) {
        meanwhile();
      } else {
        return;
      }
    }
  }
};

}  // namespace

ChildOutcome RunCommandLine(const wchar_t* program, wchar_t* commandLine,
                            std::uint32_t (*putBack)(), void (*meanwhile)()) {
  putBackValues = putBack;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  const HANDLE watcher = CreateThread(nullptr, 0, WatchForSessionEnd, nullptr, 0, nullptr);
  if (watcher != nullptr) CloseHandle(watcher);

  // What this process printed comes before anything the command prints.
  std::fflush(stdout);
  ChildOutcome outcome = {};
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Started suspended, so that whatever it starts belongs to the job too.
  // The program found is named, so that nothing searches for it again.
  outcome.started = CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &startup, &process) != FALSE;
  if (outcome.started) {
    Job job;
    const bool inJob = job.job != nullptr && AssignProcessToJobObject(job.job, process.hProcess);
    ResumeThread(process.hThread);
    if (inJob) job.Wait(meanwhile);
    // Without a job (one that may not be nested), the command's own process is all that is
    // followed.
    while (WaitForSingleObject(process.hProcess, kMeanwhileMs) == WAIT_TIMEOUT) meanwhile();
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    outcome.exitCode = exitCode;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    outcome.startError = GetLastError();
  }
  PutBackOnce();
  outcome.putBackStatus = putBackStatus;
  return outcome;
}
