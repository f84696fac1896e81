#include <windows.h>

#include <cstdio>

#include "child_process.h"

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

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Ctrl+C and Ctrl+Break reach the command as well; it decides, and its end brings the values
  // back. Closing the console, logging off and shutting down end this process once the handler
  // returns, so the values go back first.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) PutBackOnce();
  return TRUE;
}

// A program that loads user32 (ole32 does) gets no console event at logoff or shutdown, only the
// session-end messages sent to its top-level windows: one hidden window listens for them.
LRESULT CALLBACK OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION) {
    if (wParam) PutBackOnce();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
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

}  // namespace

ChildOutcome RunCommandLine(wchar_t* commandLine, std::uint32_t (*putBack)(), void (*meanwhile)()) {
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
  outcome.started = CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process) != FALSE;
  if (outcome.started) {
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
