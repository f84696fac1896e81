#include <windows.h>

#include "process_wait.h"

OpenedProcess OpenProcessToWait(std::uint32_t processId) {
  const HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return {WaitedProcess(), GetLastError()};
  // A process that has ended lives on while a handle to it is open: not one to wait for. Nor is
  // one whose id is not the one given: the system ignores an id's two low bits.
  if (GetProcessId(process) != processId || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
    CloseHandle(process);
    return {WaitedProcess(), ERROR_INVALID_PARAMETER};
  }
  return {WaitedProcess(process), 0};
}

std::wstring WaitedProcess::Path() const {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(static_cast<HANDLE>(process_), 0, path, &size)) return L"";
  return std::wstring(path, size);
}

bool WaitedProcess::WaitForEnd(std::uint32_t ms) const {
  if (process_ == nullptr) {
    Sleep(ms);
    return false;
  }
  // A wait that fails would fail again at once: taken as the end, so that the hold ends rather
  // than spin.
  return WaitForSingleObject(static_cast<HANDLE>(process_), ms) != WAIT_TIMEOUT;
}

void WaitedProcess::Close() {
  if (process_ != nullptr) CloseHandle(static_cast<HANDLE>(process_));
  process_ = nullptr;
}

std::uint64_t SteadyMs() { return GetTickCount64(); }

std::uint32_t OwnProcessId() { return GetCurrentProcessId(); }
