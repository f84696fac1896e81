#include <windows.h>

#include "process_wait.h"
#include "unique_any_win32.h"

Result<WaitedProcess, std::uint32_t> OpenProcessToWait(std::uint32_t processId) {
  UniqueHandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return Fail(static_cast<std::uint32_t>(GetLastError()));
  // A process that has ended lives on while a handle to it is open: not one to wait for. Nor is
  // one whose id is not the one given: the system ignores an id's two low bits.
  if (GetProcessId(process.get()) != processId ||
      WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) {
    return Fail(static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
  }
  return WaitedProcess(process.release());
}

std::wstring WaitedProcess::Path() const {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(process_.get(), 0, path, &size)) return L"";
  return std::wstring(path, size);
}

bool WaitedProcess::WaitForEnd(std::uint32_t ms) const {
  if (!process_) {
    Sleep(ms);
    return false;
  }
  // A wait that fails would fail again at once: taken as the end, so that the hold ends rather
  // than spin.
  return WaitForSingleObject(process_.get(), ms) != WAIT_TIMEOUT;
}

void CloseWaitedProcess(void* process) { CloseHandle(process); }

std::uint64_t SteadyMs() { return GetTickCount64(); }

std::uint32_t OwnProcessId() { return GetCurrentProcessId(); }
