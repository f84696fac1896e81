// The platform's part of EarlyEndGuard on Windows. A console handler is called with no context, so
// this file keeps the one EarlyEndGuard of the process for it and for the window, until it stops
// listening.
#include <windows.h>

#include <atomic>

#include "early_end_guard.h"
#include "guard_platform.h"
#include "session_end.h"
#include "unique_any_win32.h"

namespace {

SRWLOCK phases = SRWLOCK_INIT;
std::atomic<EarlyEndGuard*> listening{nullptr};
std::atomic<CtrlC> ctrlCGoesTo{CtrlC::kTheCommand};
std::atomic<Session> session{Session::kOfAUser};
// Set by the handler without a lock: a write phase in progress may be waiting for the console.
std::atomic<bool> ctrlCCame{false};

// The process ends once the handler returns: the write in progress ends first, the guard's
// early-end handler runs (the hold is left), and the lock is kept, so that no write begins after.
// The lock is taken before the guard is read, so that the guard cannot end meanwhile: it stops
// listening under the same lock.
bool EndNow(EarlyEnd why) {
  AcquireSRWLockExclusive(&phases);
  EarlyEndGuard* const guard = listening.load();
  if (guard == nullptr) {
    ReleaseSRWLockExclusive(&phases);
    return false;
  }
  guard->EndEarly(why);
  return true;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (AnswerConsoleEvent(event, ctrlCGoesTo.load(), session.load())) {
    case ConsoleAnswer::kCarryOn:
      return listening.load() != nullptr;
    case ConsoleAnswer::kInterrupt:
      ctrlCCame.store(true);
      return TRUE;
    case ConsoleAnswer::kEndNow:
      return EndNow(EarlyEndOf(event));
    case ConsoleAnswer::kIgnore:
      return TRUE;
    case ConsoleAnswer::kNotOurs:
      return FALSE;
  }
  return FALSE;
}

LRESULT CALLBACK OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowAnswer answer = AnswerWindowMessage(
      message, wParam != FALSE, static_cast<std::uint32_t>(lParam), session.load());
  if (answer.endNow) EndNow(EarlyEnd::kSessionEnded);
  return answer.handled ? answer.result : DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WatchWindow(LPVOID) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OnWindowMessage;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"buttonlid session end";
  RegisterClassW(&windowClass);
  // Without a desktop there is no window, and nothing but the console tells of the end.
  CreateWindowExW(0, windowClass.lpszClassName, L"buttonlid", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                  nullptr, windowClass.hInstance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

void LockWritePhases() { AcquireSRWLockExclusive(&phases); }

void UnlockWritePhases() { ReleaseSRWLockExclusive(&phases); }

void ListenForConsoleEvents(EarlyEndGuard& guard) {
  DWORD id = 1;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &id) && id == 0) session.store(Session::kZero);
  listening.store(&guard);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void AnswerCtrlC(CtrlC ctrlC) {
  ctrlCCame.store(false);
  ctrlCGoesTo.store(ctrlC);
}

bool CtrlCCame() { return ctrlCCame.load(); }

void StopListening() {
  // A handler that is ending the process keeps the lock, and this waits for that end.
  LockWritePhases();
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  listening.store(nullptr);
  ctrlCGoesTo.store(CtrlC::kTheCommand);
  UnlockWritePhases();
}

void ListenForSessionEnd() {
  // A program that loads user32 (ole32 does) gets no console event at logoff or shutdown, only the
  // session-end messages sent to its top-level windows: one hidden window listens for them. The
  // exe loads user32 on first use (cmake/delay_load.cmake), here on the window's own thread, so
  // that the caller does not wait for it; until then the console handler hears of those ends.
  // The thread runs on without its handle, which goes at once.
  const UniqueHandle watcher(CreateThread(nullptr, 0, WatchWindow, nullptr, 0, nullptr));
}
