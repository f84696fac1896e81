// The hold on Windows: a mutex in the Global namespace for the lock, one binary registry value
// under HKLM\SOFTWARE\buttonlid for the record, and the process table for the holders. None of the
// handles is inheritable, so the command that run starts holds none of them.
#include <windows.h>

#include <cstring>

#include "hold_platform.h"

namespace {

constexpr const wchar_t* kLockName = L"Global\\buttonlid-hold";
constexpr const wchar_t* kKeyPath = L"SOFTWARE\\buttonlid";
constexpr const wchar_t* kValueName = L"Hold";
constexpr DWORD kLockWaitMs = 10000;

// Opened once; a mutex's owner is a thread, and the other threads of this process wait for it too.
HANDLE lockHandle;
INIT_ONCE lockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK OpenLock(PINIT_ONCE, PVOID, PVOID*) {
  lockHandle = CreateMutexW(nullptr, FALSE, kLockName);
  return TRUE;
}

std::uint64_t StartTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return static_cast<std::uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

}  // namespace

std::uint32_t LockHold() {
  InitOnceExecuteOnce(&lockOnce, OpenLock, nullptr, nullptr);
  if (lockHandle == nullptr) return GetLastError();
  switch (WaitForSingleObject(lockHandle, kLockWaitMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its owner ended inside; every record it wrote was whole
      return 0;
    case WAIT_TIMEOUT:
      return WAIT_TIMEOUT;
    default:
      return GetLastError();
  }
}

void UnlockHold() { ReleaseMutex(lockHandle); }

std::uint32_t LoadHoldRecord(HoldRecord* record, bool* exists) {
  *exists = false;
  DWORD type = 0;
  DWORD size = sizeof *record;
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kKeyPath, kValueName, RRF_RT_REG_BINARY,
                                      &type, record, &size);
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  if (status != ERROR_SUCCESS) return static_cast<std::uint32_t>(status);
  if (size != sizeof *record || record->holderCount > kMaxHolders ||
      record->schemeCount > kMaxHeldSchemes) {
    return ERROR_INVALID_DATA;
  }
  *exists = true;
  return 0;
}

std::uint32_t StoreHoldRecord(const HoldRecord& record) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<std::uint32_t>(status);
  status = RegSetValueExW(key, kValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record),
                          sizeof record);
  if (status == ERROR_SUCCESS) status = RegFlushKey(key);
  RegCloseKey(key);
  return static_cast<std::uint32_t>(status);
}

std::uint32_t RemoveHoldRecord() {
  const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeyPath);
  return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<std::uint32_t>(status);
}

ProcessIdentity ThisProcess() { return {GetCurrentProcessId(), 0, StartTime(GetCurrentProcess())}; }

bool IsRunning(const ProcessIdentity& process) {
  const HANDLE handle =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process.processId);
  if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // it runs, out of reach
  // A process that has ended lives on while anyone holds a handle to it.
  const bool running =
      WaitForSingleObject(handle, 0) == WAIT_TIMEOUT && StartTime(handle) == process.startTime;
  CloseHandle(handle);
  return running;
}
