// The entry point: the platform splits the command line, RunCommand runs the verb, and what it
// returns is the exit code.
#include <windows.h>

#include "command_line.h"

int wmain(int argumentCount, wchar_t** arguments) {
  // Nothing that the system loads on the tool's behalf comes from beside the exe.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return RunCommand(argumentCount, arguments);
}
