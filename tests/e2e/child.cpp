// The command that the tests hand to "buttonlid run". It prints each argument it received in
// brackets, notes its run in the simulated library's log ("child ran", with CHILD_NAME after it if
// set), waits until the file that CHILD_WAIT_FOR names exists, if given, and then, as CHILD_THEN
// says:
// - "ctrl-c": presses Ctrl+C, as it were: every process of the console gets one (this needs a
//   console: under Wine, a terminal), and waits for it to end this process;
// - "end-session": ends the session as far as its parent can tell: the parent's top-level windows
//   are told so once it has one, then the parent and this process are ended;
// - "kill-parent": ends its parent as Task Manager's "End task" would, then itself;
// - "desktop": keeps a window open until it is ended, and says so in the file that CHILD_READY
//   names once the window is there. Wine closes its desktop a second after the last process with
//   a window has gone and starts it again for the next, from whichever process comes next; one
//   process that keeps it open makes it behave as a Windows desktop does.
// - otherwise: waits CHILD_WAIT_MS milliseconds, if given.
// It exits with the code that CHILD_EXIT_CODE gives.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

DWORD ParentProcessId() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

struct Windows {
  DWORD processId;
  bool endSession;  // false: only count them
  int count;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter) {
  Windows& windows = *reinterpret_cast<Windows*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != windows.processId) return TRUE;
  ++windows.count;
  if (windows.endSession &&
      SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  }
  return TRUE;
}

int VisitWindows(DWORD processId, bool endSession) {
  Windows windows = {processId, endSession, 0};
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&windows));
  return windows.count;
}

void EndSession() {
  const DWORD parent = ParentProcessId();
  for (int poll = 0; poll < 300 && VisitWindows(parent, false) == 0; ++poll) Sleep(100);
  VisitWindows(parent, true);
  if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parent)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  ExitProcess(1);
}

void KillParent() {
  if (const HANDLE process =
          OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ParentProcessId())) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

void KeepDesktop() {
  // Under load the desktop can take longer to start than a window's creation waits for it.
  HWND window = nullptr;
  for (int attempt = 0; attempt < 20 && window == nullptr; ++attempt) {
    window = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                             nullptr, nullptr, nullptr);
    if (window == nullptr) Sleep(500);
  }
  if (const char* ready = std::getenv("CHILD_READY")) {
    if (std::FILE* file = std::fopen(ready, "w")) {
      std::fprintf(file, window != nullptr ? "window\n" : "no window (error %lu)\n",
                   GetLastError());
      std::fclose(file);
    }
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
  for (int i = 1; i < argumentCount; ++i) std::wprintf(L"[%ls]\n", arguments[i]);
  std::fflush(stdout);
  if (const char* log = std::getenv("BUTTONLID_SIM_LOG")) {
    if (std::FILE* file = std::fopen(log, "a")) {
      const char* name = std::getenv("CHILD_NAME");
      std::fprintf(file, name != nullptr ? "child ran %s\n" : "child ran\n", name);
      std::fclose(file);
    }
  }
  if (const char* waitFor = std::getenv("CHILD_WAIT_FOR")) {
    while (GetFileAttributesA(waitFor) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  }
  const char* then = std::getenv("CHILD_THEN");
  if (then != nullptr && std::strcmp(then, "ctrl-c") == 0) {
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      std::fprintf(stderr, "child: no Ctrl+C sent (error %lu)\n", GetLastError());
    }
    Sleep(30000);
  } else if (then != nullptr && std::strcmp(then, "end-session") == 0) {
    EndSession();
  } else if (then != nullptr && std::strcmp(then, "kill-parent") == 0) {
    KillParent();
  } else if (then != nullptr && std::strcmp(then, "desktop") == 0) {
    KeepDesktop();
  } else if (const char* wait = std::getenv("CHILD_WAIT_MS")) {
    Sleep(static_cast<DWORD>(std::atol(wait)));
  }
  const char* exitCode = std::getenv("CHILD_EXIT_CODE");
  return exitCode != nullptr ? static_cast<int>(std::strtoul(exitCode, nullptr, 0)) : 0;
}
