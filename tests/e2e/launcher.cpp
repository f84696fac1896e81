// Runs the command line that follows its own name, with the same standard handles, and writes the
// child's whole 32-bit exit code to the file that BUTTONLID_EXIT_FILE names: under Wine the Unix
// side sees only its low eight bits.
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

// The launcher outlives a Ctrl+C that a test sends; a handler, unlike ignoring the event, is not
// inherited.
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
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (file != nullptr) std::fprintf(file, "%lu\n", exitCode);
  return static_cast<int>(exitCode);
}
