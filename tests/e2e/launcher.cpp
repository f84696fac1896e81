// Runs the command line that follows its own name, or the one in the UTF-8 file that
// LAUNCHER_COMMAND_FILE names (Wine quotes the words that it gets from Unix, so only a file gives a
// command line exactly as typed), with the same standard handles, and writes what became of it to
// the file that BUTTONLID_EXIT_FILE names: under Wine the Unix side sees only the low eight bits of
// an exit code. The file gets one line per start that Wine lost and was tried
// again ("retried ERROR"), then "exit CODE" or "not started ERROR"; before that, "ctrl-c STATUS"
// or "ctrl-c unannounced" where LAUNCHER_CTRL_C_ON asked for a Ctrl+C, and in place of the exit
// code "ended-after MS" where the command outlived LAUNCHER_END_AFTER_MS and was ended.
//
// Before the command's first instruction, it puts the command in a job that forbids another
// (LAUNCHER_JOB_UI_LIMITS), or makes a job first under the name that buttonlid's job would have in
// that process, as a program without administrator rights could (LAUNCHER_SQUAT_JOB); with
// LAUNCHER_INHERITABLE_EVENT it makes an event of that name whose handle the command inherits, and
// gives its value in CHILD_INHERITED_HANDLE.
//
// Wine loses a start now and then: the new process dies while Wine sets up its address space
// ("failed to map the shared user data"), before any code of its own has run, and CreateProcessW
// fails with ERROR_INTERNAL_ERROR. Such a start, and only such a one, is tried again, a few times
// at most, when the simulated library's log shows that nothing reached it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "after_program_name.h"

namespace {

constexpr int kStarts = 4;

// The launcher outlives a Ctrl+C that a test sends; a handler, unlike ignoring the event, is not
// inherited.
BOOL WINAPI IgnoreCtrlC(DWORD) { return TRUE; }

// The size of the simulated library's log, or -1 when there is none.
long long LogSize() {
  const char* log = std::getenv("BUTTONLID_SIM_LOG");
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (log == nullptr || !GetFileAttributesExA(log, GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Whether the simulated library's events file has the line.
bool Announced(const char* line) {
  const char* events = std::getenv("BUTTONLID_SIM_EVENTS");
  std::FILE* file = events != nullptr ? std::fopen(events, "r") : nullptr;
  if (file == nullptr) return false;
  const std::string wanted = std::string(line) + "\n";
  char text[256];
  bool found = false;
  while (!found && std::fgets(text, sizeof text, file) != nullptr) found = wanted == text;
  std::fclose(file);
  return found;
}

// How long a wait may take until the deadline, INFINITE if there is none.
DWORD Until(ULONGLONG deadline) {
  if (deadline == 0) return INFINITE;
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// With LAUNCHER_CTRL_C_ON, presses Ctrl+C in the console, as a person would, as soon as the
// simulated library's events file has that line: at a moment that the library holds still, not
// after a time that may or may not fall into it. This process ignores it.
void PressCtrlCOn(HANDLE process, ULONGLONG deadline, std::FILE* file) {
  const char* line = std::getenv("LAUNCHER_CTRL_C_ON");
  if (line == nullptr) return;
  while (!Announced(line)) {
    if (WaitForSingleObject(process, std::min<DWORD>(10, Until(deadline))) != WAIT_TIMEOUT ||
        Until(deadline) == 0) {
      if (file != nullptr) std::fprintf(file, "ctrl-c unannounced\n");
      return;
    }
  }
  const DWORD status = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : GetLastError();
  if (file != nullptr) std::fprintf(file, "ctrl-c %lu\n", status);
}

// The command line in LAUNCHER_COMMAND_FILE, if it names one.
bool CommandFromFile(std::wstring* line) {
  const char* path = std::getenv("LAUNCHER_COMMAND_FILE");
  std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) return false;
  std::string bytes;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, read);
  }
  std::fclose(file);
  line->resize(bytes.size() + 1);
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         &(*line)[0], static_cast<int>(line->size()));
  line->resize(static_cast<std::size_t>(length));
  return true;
}

// What LAUNCHER_JOB_UI_LIMITS and LAUNCHER_SQUAT_JOB ask of the suspended command; the jobs are
// kept until the launcher ends.
void Prepare(const PROCESS_INFORMATION& process) {
  if (std::getenv("LAUNCHER_JOB_UI_LIMITS") != nullptr) {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_BASIC_UI_RESTRICTIONS limits = {JOB_OBJECT_UILIMIT_HANDLES};
    SetInformationJobObject(job, JobObjectBasicUIRestrictions, &limits, sizeof limits);
    AssignProcessToJobObject(job, process.hProcess);
  }
  if (std::getenv("LAUNCHER_SQUAT_JOB") != nullptr) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    wchar_t name[80];
    std::swprintf(
        name, sizeof name / sizeof name[0], L"Global\\buttonlid-job-%lu-%llu", process.dwProcessId,
        static_cast<unsigned long long>(created.dwHighDateTime) << 32 | created.dwLowDateTime);
    CreateJobObjectW(nullptr, name);
  }
}

void MakeInheritableEvent() {
  const char* name = std::getenv("LAUNCHER_INHERITABLE_EVENT");
  if (name == nullptr) return;
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  const HANDLE event = CreateEventA(&security, TRUE, FALSE, name);
  char value[32];
  std::snprintf(value, sizeof value, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(event)));
  SetEnvironmentVariableA("CHILD_INHERITED_HANDLE", value);
}

}  // namespace

int wmain() {
  std::wstring fromFile;
  wchar_t* command =
      CommandFromFile(&fromFile) ? &fromFile[0] : AfterProgramName(GetCommandLineW());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const char* result = std::getenv("BUTTONLID_EXIT_FILE");
  std::FILE* file = result != nullptr ? std::fopen(result, "w") : nullptr;
  SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
  MakeInheritableEvent();
  const bool prepared = std::getenv("LAUNCHER_JOB_UI_LIMITS") != nullptr ||
                        std::getenv("LAUNCHER_SQUAT_JOB") != nullptr;
  PROCESS_INFORMATION process = {};
  for (int start = 1;; ++start) {
    const long long logBefore = LogSize();
    if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, prepared ? CREATE_SUSPENDED : 0,
                       nullptr, nullptr, &startup, &process)) {
      if (prepared) {
        Prepare(process);
        ResumeThread(process.hThread);
      }
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || LogSize() != logBefore || start == kStarts) {
      if (file != nullptr) std::fprintf(file, "not started %lu\n", error);
      return 255;
    }
    if (file != nullptr) std::fprintf(file, "retried %lu\n", error);
  }
  // A command that hangs is ended here, by its handle, rather than left behind in the prefix.
  const char* limit = std::getenv("LAUNCHER_END_AFTER_MS");
  const ULONGLONG deadline =
      limit != nullptr ? GetTickCount64() + std::strtoul(limit, nullptr, 10) : 0;
  PressCtrlCOn(process.hProcess, deadline, file);
  if (WaitForSingleObject(process.hProcess, Until(deadline)) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (file != nullptr) std::fprintf(file, "ended-after %s\n", limit);
    return 255;
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (file != nullptr) std::fprintf(file, "exit %lu\n", exitCode);
  return static_cast<int>(exitCode);
}
