#include <windows.h>

#include "process_wait.h"

void* OpenProcessToWait(std::uint32_t processId, std::uint32_t* status) {
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) {
    *status = GetLastError();
    return nullptr;
  }
  // A process that has ended lives on while a handle to it is open: not one to wait for. Nor is
  // one whose id is not the one given: the system ignores an id's two low bits.
  if (GetProcessId(process) != processId || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
    CloseHandle(process);
    *status = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  return process;
}

std::wstring ProcessPath(void* process) {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(static_cast<HANDLE>(process), 0, path, &size)) return L"";
  return std::wstring(path, size);
}

bool WaitForEnd(void* process, std::uint32_t ms) {
  if (process == nullptr) {
    Sleep(ms);
    return false;
  }
  // A wait that fails would fail again at once: taken as the end, so that the hold ends rather
  // than spin.
  return WaitForSingleObject(static_cast<HANDLE>(process), ms) != WAIT_TIMEOUT;
}

void CloseWaitedProcess(void* process) { CloseHandle(static_cast<HANDLE>(process)); }

std::uint64_t SteadyMs() { return GetTickCount64(); }

std::uint32_t OwnProcessId() { return GetCurrentProcessId(); }
