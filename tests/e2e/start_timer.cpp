// Times how long two programs take to start and end, inside one Wine process, where the clock is
// steadier than from the Unix side: "start_timer PAIRS A B", where A and B are whole command
// lines, starts A and then B, each waited for to its end, PAIRS times after a first, unmeasured
// start of each, and prints one line per pair: "A's microseconds B's microseconds". Their output
// goes to NUL, so that only the figures come out. A last line, "exits A's B's lost N", gives their
// exit codes, which the caller checks to know that they did their work, and how many starts Wine
// lost (CreateProcessW fails with ERROR_INTERNAL_ERROR before anything ran); such a start is made
// again, a few times at most. A program that cannot be started, or whose exit code changes from
// one start to the next, ends the timing with status 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kStarts = 4;

// Runs `line` to its end; answers its time in counter ticks, or -1 if it could not be started or
// its exit code is not `*code` (which the first start, with `*code` at -1, sets).
long long TimeOne(const wchar_t* line, HANDLE nul, long long* code, int* lost) {
  std::wstring command(line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER started;
  for (int start = 1;; ++start) {
    QueryPerformanceCounter(&started);
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || start == kStarts) {
      std::fwprintf(stderr, L"could not start %ls: error %lu\n", line, error);
      return -1;
    }
    ++*lost;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  LARGE_INTEGER ended;
  QueryPerformanceCounter(&ended);
  DWORD exitCode = 0;
  const BOOL known = GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (*code < 0 && known) *code = exitCode;
  if (!known || exitCode != *code) {
    std::fwprintf(stderr, L"%ls exited with %lu, not %lld as before\n", line, exitCode, *code);
    return -1;
  }
  return ended.QuadPart - started.QuadPart;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fwprintf(stderr, L"usage: start_timer PAIRS A B\n");
    return 2;
  }
  const long pairs = std::wcstol(argv[1], nullptr, 10);
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  long long codeA = -1, codeB = -1;
  int lost = 0;
  for (long pair = -1; pair < pairs; ++pair) {  // pair -1 is the unmeasured first start
    const long long a = TimeOne(argv[2], nul, &codeA, &lost);
    const long long b = a < 0 ? -1 : TimeOne(argv[3], nul, &codeB, &lost);
    if (b < 0) return 1;
    if (pair >= 0) {
      std::printf("%lld %lld\n", a * 1000000 / frequency.QuadPart,
                  b * 1000000 / frequency.QuadPart);
    }
  }
  std::printf("exits %lld %lld lost %d\n", codeA, codeB, lost);
  return 0;
}
