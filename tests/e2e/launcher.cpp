// Runs the command line that follows its own name, with the same standard handles, and writes the
// child's whole 32-bit exit code to the file that BUTTONLID_EXIT_FILE names: under Wine the Unix
// side sees only its low eight bits. With BUTTONLID_CTRL_C_AFTER_MS, every process of the console
// gets a Ctrl+C after that many milliseconds, as when the user presses it (this needs a console:
// under Wine, a terminal). With BUTTONLID_END_SESSION_AFTER_MS, the session ends then, as far as
// the child can tell: once it has a top-level window, its windows are told so, and it and its own
// children are ended after they have answered.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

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

struct SessionEnd {
  DWORD processId;
  bool send;  // false: only count the windows
  int windows;
};

BOOL CALLBACK TellEndOfSession(HWND window, LPARAM parameter) {
  SessionEnd& end = *reinterpret_cast<SessionEnd*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != end.processId) return TRUE;
  ++end.windows;
  if (end.send && SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  }
  return TRUE;
}

void EndSession(HANDLE process, DWORD processId) {
  SessionEnd end = {processId, false, 0};
  for (int wait = 0; wait < 300 && end.windows == 0; ++wait) {
    Sleep(100);
    EnumWindows(TellEndOfSession, reinterpret_cast<LPARAM>(&end));
  }
  if (end.windows == 0) std::fprintf(stderr, "launcher: the process has no window\n");
  end.send = true;
  EnumWindows(TellEndOfSession, reinterpret_cast<LPARAM>(&end));

  // The process first, so that it cannot see its child end and finish on its own.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != processId) continue;
    if (const HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(child, 1);
      CloseHandle(child);
    }
  }
  CloseHandle(snapshot);
}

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
    EndSession(process.hProcess, process.dwProcessId);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (file != nullptr) std::fprintf(file, "%lu\n", exitCode);
  return static_cast<int>(exitCode);
}
