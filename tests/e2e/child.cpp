// The command that the tests hand to "buttonlid run". It prints each argument it received in
// brackets, writes its whole command line as UTF-8 to the file that CHILD_LINE_FILE names, if set,
// notes its run in the simulated library's log ("child ran", with CHILD_NAME after it if
// set), waits until the file that CHILD_WAIT_FOR names exists, if given, and then, as CHILD_THEN
// says:
// - "ctrl-c": presses Ctrl+C, as it were: every process of the console gets one (this needs a
//   console: under Wine, a terminal), and waits for it to end this process;
// - "survive-ctrl-c", "survive-ctrl-break": presses it with a handler that keeps this process
//   going, works on until the run has looked at the actions twice since (as a run does once a
//   second while it holds) and notes "child worked on"; where the platform cannot press it
//   (Wine 8 has no Ctrl+Break for a process group), notes "child could not press N" instead;
// - "end-session": ends the session as far as its parent can tell: the parent's top-level windows
//   are told so once it has one, then the parent and this process are ended;
// - "close-then-end-session": first asks the parent's windows to close, as taskkill without /f
//   does, then as "end-session";
// - "cancel-end-session", "close-app": asks the parent's windows whether the session may end (for a
//   logoff, or for an installer that must close the program), then tells them that it does not end,
//   or that the program is being closed; notes "child asked, answer N" and exits;
// - "spawn": starts another of itself, named "grand", and exits at once, noting "child spawned";
//   the other waits until this one has ended, notes "child grand outlived the command", then
//   waits for CHILD_GRAND_WAIT_FOR and exits with 9;
// - "churn": starts another of itself that exits at once, every 250 ms, until the file that
//   CHILD_CHURN_UNTIL names exists, as a build or an installer does;
// - "squat-lock", "squat-event": makes, before any buttonlid does, a mutex owned by this user (as
//   a program without administrator rights would have it) or an event under the name of
//   buttonlid's lock, notes "child squats", and keeps it until CHILD_SQUAT_UNTIL exists;
// - "take-lock-as-user": tries to take buttonlid's lock as a user without administrator rights
//   would, and notes "child took the lock" or "child could not take the lock (error N)";
// - "abandon-lock": takes buttonlid's lock and ends without giving it back, noting "child
//   abandons the lock";
// - "key-security": notes "child finds the key's DACL D:..." of the key that holds buttonlid's
//   record, or "child could not read the key's DACL (error N)";
// - "reuse-holder-id": changes the start time of the first holder in buttonlid's record, as if
//   its process id now named another process, right after a look of the run (which writes itself
//   into a record that lacks it at its next look, a second later), and notes "child moved the
//   holder";
// - "kill-parent": ends its parent as Task Manager's "End task" would, notes "child outlived it" a
//   moment later, and works on until the file that CHILD_WORK_UNTIL names exists, if given;
// - "break-away": starts another of itself, named "broken away", out of its job
//   (CREATE_BREAKAWAY_FROM_JOB), and notes "child broke away" or "child could not break away
//   (error N)";
// - "inherited-handle": signals the event through the handle value that CHILD_INHERITED_HANDLE
//   gives, which the launcher made inheritable, and notes "child holds its launcher's handle" when
//   the event named CHILD_INHERITED_EVENT is signalled by it, or "child holds no handle of its
//   launcher's";
// - "desktop": keeps a window open until it is ended, and says so in the file that CHILD_READY
//   names once the window is there. Wine closes its desktop a second after the last process with
//   a window has gone and starts it again for the next, from whichever process comes next; one
//   process that keeps it open makes it behave as a Windows desktop does.
// - otherwise: waits CHILD_WAIT_MS milliseconds, if given.
// It exits with the code that CHILD_EXIT_CODE gives.
// clang-format off
#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

DWORD ParentProcessId() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

// Holds the simulated library's mutex for as long as it lives, as the library's calls do.
class LibraryMutex {
 public:
  LibraryMutex() : mutex_(CreateMutexW(nullptr, FALSE, L"buttonlid-simulated-powrprof")) {
    if (mutex_ != nullptr) WaitForSingleObject(mutex_, INFINITE);
  }
  ~LibraryMutex() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  LibraryMutex(const LibraryMutex&) = delete;
  LibraryMutex& operator=(const LibraryMutex&) = delete;

 private:
  HANDLE mutex_;
};

// Notes go into the simulated library's log under its mutex, so that no line of either is lost
// when both append at once.
void Note(const char* format, ...) {
  const LibraryMutex serialized;
  const char* log = std::getenv("BUTTONLID_SIM_LOG");
  std::FILE* file = log != nullptr ? std::fopen(log, "a") : nullptr;
  if (file == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputs("\n", file);
  std::fclose(file);
}

// The size of the simulated library's log.
long LogSize() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  const char* log = std::getenv("BUTTONLID_SIM_LOG");
  if (log == nullptr || !GetFileAttributesExA(log, GetFileExInfoStandard, &data)) return 0;
  return static_cast<long>(data.nFileSizeLow);
}

// How many whole looks of the run the log has after its first `from` bytes, or -1 while one is
// under way. A look asks for the active scheme and then reads the six actions; a put-back asks for
// it only after its writes, to put the scheme into effect.
int LooksSince(long from) {
  std::FILE* file = std::fopen(std::getenv("BUTTONLID_SIM_LOG"), "r");
  if (file == nullptr) return 0;
  int looks = 0;
  int reads = -1;  // of the look under way
  char line[512];
  if (std::fseek(file, from, SEEK_SET) == 0) {
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (std::strncmp(line, "PowerGetActiveScheme ", 21) == 0) {
        reads = 0;
      } else if (reads < 0 || std::strncmp(line, "PowerRead", 9) != 0) {
        reads = -1;
      } else if (++reads == 6) {
        ++looks;
        reads = -1;
      }
    }
  }
  std::fclose(file);
  return reads >= 0 ? -1 : looks;
}

// Notes `text` once the run has looked `count` times since the log had `from` bytes, 20 s at most,
// between two looks: the tests read the calls with the looks left out.
void NoteAfterLooks(long from, int count, const char* text) {
  for (int poll = 0; poll < 400; ++poll) {
    {
      const LibraryMutex serialized;
      if (LooksSince(from) >= count) {
        Note("%s", text);
        return;
      }
    }
    Sleep(50);
  }
  Note("%s", text);
}

struct Windows {
  DWORD processId;
  UINT message;  // 0: only count them
  WPARAM wParam;
  LPARAM lParam;
  int count;
  LRESULT answer;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter) {
  Windows& windows = *reinterpret_cast<Windows*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != windows.processId) return TRUE;
  ++windows.count;
  if (windows.message != 0 &&
      SendMessageW(window, windows.message, windows.wParam, windows.lParam) == FALSE) {
    windows.answer = FALSE;
  }
  return TRUE;
}

// Sends the message to each top-level window of the process (Wine gives it one of its own too);
// returns FALSE if any answered FALSE, as the system takes the answers to WM_QUERYENDSESSION.
LRESULT SendToWindows(DWORD processId, UINT message, WPARAM wParam, LPARAM lParam) {
  Windows windows = {processId, message, wParam, lParam, 0, TRUE};
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&windows));
  return windows.answer;
}

DWORD ParentWithWindow() {
  const DWORD parent = ParentProcessId();
  for (int poll = 0; poll < 300; ++poll) {
    Windows windows = {parent, 0, 0, 0, 0, 0};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&windows));
    if (windows.count > 0) break;
    Sleep(100);
  }
  return parent;
}

void EndSession(bool closeFirst) {
  const DWORD parent = ParentWithWindow();
  if (closeFirst) SendToWindows(parent, WM_CLOSE, 0, 0);
  if (SendToWindows(parent, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
    SendToWindows(parent, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  }
  if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parent)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  ExitProcess(1);
}

void AskWithoutEnding(LPARAM flags) {
  const DWORD parent = ParentWithWindow();
  const LRESULT answer = SendToWindows(parent, WM_QUERYENDSESSION, 0, flags);
  SendToWindows(parent, WM_ENDSESSION, flags == ENDSESSION_CLOSEAPP, flags);
  Note("child asked, answer %d", static_cast<int>(answer));
}

BOOL WINAPI KeepGoing(DWORD) { return TRUE; }

void SurviveConsoleEvent(DWORD event) {
  SetConsoleCtrlHandler(KeepGoing, TRUE);
  const long from = LogSize();
  if (!GenerateConsoleCtrlEvent(event, 0)) {
    const DWORD error = GetLastError();
    std::fprintf(stderr, "child: no console event %lu sent (error %lu)\n", event, error);
    Note("child could not press %lu (error %lu)", event, error);
    return;
  }
  NoteAfterLooks(from, 2, "child worked on");
}

void WriteId(const char* variable, unsigned long id) {
  const char* path = std::getenv(variable);
  std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) return;
  std::fprintf(file, "%lu\n", id);
  std::fclose(file);
}

// With CHILD_PARENT_FILE, the id of the process that started this one, and with CHILD_ID_FILE its
// own, for a test to find them by.
void WriteParent() {
  WriteId("CHILD_PARENT_FILE", ParentProcessId());
  WriteId("CHILD_ID_FILE", GetCurrentProcessId());
}

void WriteCommandLine() {
  const char* path = std::getenv("CHILD_LINE_FILE");
  std::FILE* file = path != nullptr ? std::fopen(path, "wb") : nullptr;
  if (file == nullptr) return;
  const wchar_t* line = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, &bytes[0], size, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size() - 1, file);
  std::fclose(file);
}

// Starts another of this program, with this one's environment, and lets it go.
void StartAnother() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(self, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

void BreakAway() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableW(L"CHILD_THEN", nullptr);
  SetEnvironmentVariableW(L"CHILD_WAIT_FOR", nullptr);
  SetEnvironmentVariableW(L"CHILD_NAME", L"broken away");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, CREATE_BREAKAWAY_FROM_JOB, nullptr,
                      nullptr, &startup, &process)) {
    Note("child could not break away (error %lu)", GetLastError());
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Note("child broke away");
}

// A handle value that names some other object of this process, or none, does not signal the
// event that only the launcher's handle names.
void UseInheritedHandle() {
  const char* value = std::getenv("CHILD_INHERITED_HANDLE");
  const char* name = std::getenv("CHILD_INHERITED_EVENT");
  const HANDLE own =
      name != nullptr ? OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name) : nullptr;
  if (value == nullptr || own == nullptr) {
    Note("child could not open the event (error %lu)", GetLastError());
    return;
  }
  ResetEvent(own);
  const HANDLE given = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10));
  const bool holds = SetEvent(given) && WaitForSingleObject(own, 0) == WAIT_OBJECT_0;
  Note(holds ? "child holds its launcher's handle" : "child holds no handle of its launcher's");
  CloseHandle(own);
}

void Spawn() {
  // The other gets a handle of this process to wait on, since it may start after this one ended.
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                  TRUE, 0);
  char handle[32];
  std::snprintf(handle, sizeof handle, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self)));
  SetEnvironmentVariableA("CHILD_AWAIT_END_OF", handle);
  SetEnvironmentVariableW(L"CHILD_THEN", nullptr);
  SetEnvironmentVariableW(L"CHILD_NAME", L"grand");
  SetEnvironmentVariableW(L"CHILD_EXIT_CODE", L"9");
  if (const char* waitFor = std::getenv("CHILD_GRAND_WAIT_FOR")) {
    SetEnvironmentVariableA("CHILD_WAIT_FOR", waitFor);
  }
  StartAnother();
  Note("child spawned");
}

void Churn() {
  const char* until = std::getenv("CHILD_CHURN_UNTIL");
  SetEnvironmentVariableW(L"CHILD_THEN", nullptr);
  SetEnvironmentVariableW(L"CHILD_WAIT_FOR", nullptr);
  SetEnvironmentVariableW(L"CHILD_NAME", L"churned");
  while (until != nullptr && GetFileAttributesA(until) == INVALID_FILE_ATTRIBUTES) {
    StartAnother();
    Sleep(250);
  }
}

constexpr const wchar_t* kLockName = L"Global\\buttonlid-hold";

void WaitForFile(const char* variable) {
  const char* path = std::getenv(variable);
  while (path != nullptr && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) Sleep(50);
}

void Squat(bool event) {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  unsigned char user[256];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&descriptor, reinterpret_cast<TOKEN_USER*>(user)->User.Sid, FALSE);
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES security = {sizeof security, &descriptor, FALSE};
  const HANDLE squat = event ? CreateEventW(&security, TRUE, FALSE, kLockName)
                             : CreateMutexW(&security, FALSE, kLockName);
  if (squat == nullptr) {
    Note("child could not squat (error %lu)", GetLastError());
    return;
  }
  Note("child squats");
  WaitForFile("CHILD_SQUAT_UNTIL");
  CloseHandle(squat);
}

void TakeLockAsUser() {
  HANDLE token = nullptr;
  HANDLE restricted = nullptr;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
  SID_AND_ATTRIBUTES disabled = {administrators, 0};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token) ||
      !CreateRestrictedToken(token, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted) ||
      !ImpersonateLoggedOnUser(restricted)) {
    Note("child could not become a user (error %lu)", GetLastError());
    return;
  }
  const HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, kLockName);
  if (lock == nullptr) {
    Note("child could not take the lock (error %lu)", GetLastError());
    return;
  }
  WaitForSingleObject(lock, 5000);
  Note("child took the lock");
}

void AbandonLock() {
  const HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, kLockName);
  if (lock == nullptr || WaitForSingleObject(lock, 5000) != WAIT_OBJECT_0) {
    Note("child could not take the lock (error %lu)", GetLastError());
    return;
  }
  Note("child abandons the lock");
  ExitProcess(0);
}

void KeySecurity() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\buttonlid", 0, READ_CONTROL, &key);
  unsigned char descriptor[4096];
  DWORD size = sizeof descriptor;
  if (status == ERROR_SUCCESS) {
    status = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor, &size);
    RegCloseKey(key);
  }
  wchar_t* text = nullptr;
  if (status == ERROR_SUCCESS &&
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    status = static_cast<LSTATUS>(GetLastError());
  }
  if (status != ERROR_SUCCESS) {
    Note("child could not read the key's DACL (error %ld)", static_cast<long>(status));
    return;
  }
  Note("child finds the key's DACL %ls", text);
  LocalFree(text);
}

// Waits until the run has looked once since now, 20 s at most.
void AwaitALook() {
  const long from = LogSize();
  for (int poll = 0; poll < 2000; ++poll) {
    {
      const LibraryMutex serialized;
      if (LooksSince(from) >= 1) return;
    }
    Sleep(10);
  }
}

// The record's CRC-32 (the IEEE polynomial, bit by bit) over every byte but its own four, as
// docs/recovery.md lays the record out: a change that did not set it again would read as damage.
std::uint32_t RecordCrc(const unsigned char* record, DWORD size) {
  constexpr DWORD kCrcOffset = 12;
  std::uint32_t crc = 0xFFFFFFFF;
  for (DWORD i = 0; i < size; ++i) {
    if (i >= kCrcOffset && i < kCrcOffset + 4) continue;
    crc ^= record[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void ReuseHolderId() {
  AwaitALook();
  // The first holder's start time: after the record's head of seven 32-bit fields, the holder's
  // process id.
  constexpr DWORD kStartTimeOffset = 32;
  static unsigned char record[65536];
  DWORD size = sizeof record;
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\buttonlid", L"Hold",
                                RRF_RT_REG_BINARY, nullptr, record, &size);
  if (status == ERROR_SUCCESS && size >= kStartTimeOffset + 8) {
    ++record[kStartTimeOffset];
    const std::uint32_t crc = RecordCrc(record, size);
    for (int i = 0; i < 4; ++i) record[12 + i] = static_cast<unsigned char>(crc >> (8 * i));
    status = RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\buttonlid", L"Hold", REG_BINARY,
                             record, size);
  }
  Note(status == ERROR_SUCCESS ? "child moved the holder" : "child could not move the holder (%ld)",
       static_cast<long>(status));
}

void KillParent() {
  if (const HANDLE process =
          OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ParentProcessId())) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  Sleep(300);
  Note("child outlived it");
  WaitForFile("CHILD_WORK_UNTIL");
}

void KeepDesktop() {
  // Under load the desktop can take longer to start than a window's creation waits for it.
  HWND window = nullptr;
  for (int attempt = 0; attempt < 20 && window == nullptr; ++attempt) {
    window = CreateWindowExW(0, L"STATIC", L"desktop keeper", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                             nullptr, nullptr, nullptr);
    if (window == nullptr) Sleep(500);
  }
  if (const char* ready = std::getenv("CHILD_READY")) {
    if (std::FILE* file = std::fopen(ready, "w")) {
      std::fprintf(file, window != nullptr ? "window\n" : "no window (error %lu)\n",
                   GetLastError());
      std::fclose(file);
    }
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
  for (int i = 1; i < argumentCount; ++i) std::wprintf(L"[%ls]\n", arguments[i]);
  std::fflush(stdout);
  WriteCommandLine();
  WriteParent();
  const char* name = std::getenv("CHILD_NAME");
  Note(name != nullptr ? "child ran %s" : "child ran", name);
  if (const char* handle = std::getenv("CHILD_AWAIT_END_OF")) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(std::strtoull(handle, nullptr, 10)), INFINITE);
    Note("child %s outlived the command", name != nullptr ? name : "");
  }
  if (const char* waitFor = std::getenv("CHILD_WAIT_FOR")) {
    while (GetFileAttributesA(waitFor) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  }
  const char* text = std::getenv("CHILD_THEN");
  const std::string then = text != nullptr ? text : "";
  if (then == "ctrl-c") {
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      std::fprintf(stderr, "child: no Ctrl+C sent (error %lu)\n", GetLastError());
    }
    Sleep(30000);
  } else if (then == "survive-ctrl-c" || then == "survive-ctrl-break") {
    SurviveConsoleEvent(then == "survive-ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT);
  } else if (then == "end-session" || then == "close-then-end-session") {
    EndSession(then == "close-then-end-session");
  } else if (then == "cancel-end-session" || then == "close-app") {
    AskWithoutEnding(then == "close-app" ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF);
  } else if (then == "spawn") {
    Spawn();
  } else if (then == "churn") {
    Churn();
  } else if (then == "squat-lock" || then == "squat-event") {
    Squat(then == "squat-event");
  } else if (then == "take-lock-as-user") {
    TakeLockAsUser();
  } else if (then == "abandon-lock") {
    AbandonLock();
  } else if (then == "reuse-holder-id") {
    ReuseHolderId();
  } else if (then == "key-security") {
    KeySecurity();
  } else if (then == "kill-parent") {
    KillParent();
  } else if (then == "break-away") {
    BreakAway();
  } else if (then == "inherited-handle") {
    UseInheritedHandle();
  } else if (then == "desktop") {
    KeepDesktop();
  } else if (const char* wait = std::getenv("CHILD_WAIT_MS")) {
    Sleep(static_cast<DWORD>(std::atol(wait)));
  }
  const char* exitCode = std::getenv("CHILD_EXIT_CODE");
  return exitCode != nullptr ? static_cast<int>(std::strtoul(exitCode, nullptr, 0)) : 0;
}
