// The command that the tests hand to "buttonlid run": prints each argument it received in
// brackets, notes its run in the simulated library's log, can wait, and exits with the code that
// CHILD_EXIT_CODE gives.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argumentCount, wchar_t** arguments) {
  for (int i = 1; i < argumentCount; ++i) std::wprintf(L"[%ls]\n", arguments[i]);
  std::fflush(stdout);
  if (const char* log = std::getenv("BUTTONLID_SIM_LOG")) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "child ran\n");
      std::fclose(file);
    }
  }
  if (const char* wait = std::getenv("CHILD_WAIT_MS")) Sleep(static_cast<DWORD>(std::atol(wait)));
  const char* exitCode = std::getenv("CHILD_EXIT_CODE");
  return exitCode != nullptr ? static_cast<int>(std::strtoul(exitCode, nullptr, 0)) : 0;
}
