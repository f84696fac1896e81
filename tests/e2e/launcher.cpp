// Runs the command line that follows its own name, with the same standard handles, and writes the
// child's whole 32-bit exit code to the file that BUTTONLID_EXIT_FILE names: under Wine the Unix
// side sees only its low eight bits. With BUTTONLID_CTRL_C_AFTER_MS, every process of the console
// gets a Ctrl+C after that many milliseconds, as when the user presses it (this needs a console:
// under Wine, a terminal). With BUTTONLID_END_SESSION_AFTER_MS, the session ends then, as far as
// the child can tell: its top-level windows are told so and it is ended after they have answered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The rest of the command line after the program name, by the rules the platform parses it with.
wchar_t* AfterProgramName(wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

BOOL CALLBACK TellEndOfSession(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId) &&
      SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  }
  return TRUE;
}

void EndSession(DWORD processId) { EnumWindows(TellEndOfSession, static_cast<LPARAM>(processId)); }

// The launcher itself outlives the Ctrl+C; a handler, unlike ignoring the event, is not inherited.
BOOL WINAPI IgnoreCtrlC(DWORD) { return TRUE; }

}  // namespace

int wmain() {
  wchar_t* command = AfterProgramName(GetCommandLineW());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  DWORD exitCode = 0;
  const char* result = std::getenv("BUTTONLID_EXIT_FILE");
  std::FILE* file = result != nullptr ? std::fopen(result, "w") : nullptr;
  SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    if (file != nullptr) std::fprintf(file, "not started %lu\n", GetLastError());
    return 255;
  }
  const char* ctrlCAfter = std::getenv("BUTTONLID_CTRL_C_AFTER_MS");
  if (ctrlCAfter != nullptr &&
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::atol(ctrlCAfter))) ==
          WAIT_TIMEOUT &&
      !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::fprintf(stderr, "launcher: no Ctrl+C sent (error %lu)\n", GetLastError());
  }
  const char* endSessionAfter = std::getenv("BUTTONLID_END_SESSION_AFTER_MS");
  if (endSessionAfter != nullptr &&
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::atol(endSessionAfter))) ==
          WAIT_TIMEOUT) {
    EndSession(process.dwProcessId);
    TerminateProcess(process.hProcess, 1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (file != nullptr) std::fprintf(file, "%lu\n", exitCode);
  return static_cast<int>(exitCode);
}
