// The least that "buttonlid run COMMAND" must do: start the command line that follows its own
// name, wait for it to end and exit with its exit code. scripts/measure.sh times run against it.
#include <windows.h>

#include "after_program_name.h"

int wmain() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, AfterProgramName(GetCommandLineW()), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
