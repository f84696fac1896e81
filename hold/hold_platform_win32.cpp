// The hold on Windows: a mutex that only SYSTEM and the Administrators may take, one binary
// registry value under HKLM\SOFTWARE\buttonlid for the record, and the process table for the
// holders. None of the handles is inheritable, so the command that run starts holds none of them.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_time.h"
#include "hold_platform.h"
#include "holder_job.h"
#include "lock_security.h"
#include "object_security_win32.h"
#include "unique_any_win32.h"

namespace {

constexpr const wchar_t* kNamespace = L"buttonlid";
constexpr const wchar_t* kLockInNamespace = L"buttonlid\\hold";
constexpr const wchar_t* kGlobalLockName = L"Global\\buttonlid-hold";
constexpr const wchar_t* kKeyPath = L"SOFTWARE\\buttonlid";
constexpr const wchar_t* kValueName = L"Hold";
constexpr const wchar_t* kDamagedValueName = L"HoldDamaged";
// The record names the holders' command lines, which may hold what other users should not read:
// SYSTEM and the Administrators alone may read the key, or write it.
constexpr const wchar_t* kKeySecurity = L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)";

// Opened once; a mutex's owner is a thread, and the other threads of this process wait for it too.
struct Lock {
  HANDLE mutex = nullptr;
  DWORD error = 0;
  bool notOurs = false;
};
Lock lock;
INIT_ONCE lockOnce = INIT_ONCE_STATIC_INIT;

// In a private namespace that only processes with the Administrators in their token can open, no
// one else can create, squat on or take the name. Wine lacks such namespaces: then nullptr, and
// `*missing` set.
HANDLE MutexInPrivateNamespace(SECURITY_ATTRIBUTES* security, bool* missing) {
  using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
  using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
  using CreateNamespace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
  using OpenNamespace = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto find = [kernel](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(kernel, name));
  };
  const auto createBoundary = reinterpret_cast<CreateBoundary>(find("CreateBoundaryDescriptorW"));
  const auto addSid = reinterpret_cast<AddSid>(find("AddSIDToBoundaryDescriptor"));
  const auto createNamespace = reinterpret_cast<CreateNamespace>(find("CreatePrivateNamespaceW"));
  const auto openNamespace = reinterpret_cast<OpenNamespace>(find("OpenPrivateNamespaceW"));
  *missing = true;
  if (createBoundary == nullptr || addSid == nullptr || createNamespace == nullptr ||
      openNamespace == nullptr) {
    return nullptr;
  }
  HANDLE boundary = createBoundary(kNamespace, 0);
  if (boundary == nullptr) return nullptr;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !addSid(&boundary, administrators)) {
    return nullptr;
  }
  *missing = false;
  // Kept open for the life of the process: the names in it live as long as it does.
  // Another process's namespace may go between a create that finds it and the open: try again.
  HANDLE space = nullptr;
  for (int attempt = 0; attempt < 3 && space == nullptr; ++attempt) {
    space = createNamespace(security, boundary, kNamespace);
    if (space == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      space = openNamespace(boundary, kNamespace);
    }
  }
  if (space == nullptr) return nullptr;
  return CreateMutexW(security, FALSE, kLockInNamespace);
}

// A Global mutex created with the same security; one that was there first must be owned and
// guarded as one that buttonlid made is.
HANDLE GlobalMutex(SECURITY_ATTRIBUTES* security, bool* notOurs) {
  UniqueHandle mutex(CreateMutexW(security, FALSE, kGlobalLockName));
  const DWORD error = GetLastError();
  if (!mutex) {
    // An object of another kind under the name, or one that denies us.
    *notOurs = error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
    SetLastError(error);
    return nullptr;
  }
  if (error != ERROR_ALREADY_EXISTS) return mutex.release();
  const std::optional<ObjectSecurity> found = ReadHandleSecurity(mutex.get());
  if (found && OnlyAdministratorsMayOpen(*found)) return mutex.release();
  mutex.reset();
  *notOurs = true;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

BOOL CALLBACK OpenLock(PINIT_ONCE, PVOID, PVOID*) {
  UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnObjectSecurity, SDDL_REVISION_1,
                                                            descriptor.put(), nullptr)) {
    lock.error = GetLastError();
    return TRUE;
  }
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};
  bool missing = false;
  lock.mutex = MutexInPrivateNamespace(&security, &missing);
  if (lock.mutex == nullptr && missing) lock.mutex = GlobalMutex(&security, &lock.notOurs);
  if (lock.mutex == nullptr) lock.error = GetLastError();
  return TRUE;
}

std::uint64_t StartTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return static_cast<std::uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

// An entry of the list that NtQuerySystemInformation gives for SystemProcessInformation, at the
// layout that its documentation gives. The Windows SDK's winternl.h keeps the create time among
// the 48 reserved bytes after NumberOfThreads, where MinGW-w64's names it, so neither header's
// declaration is read. The create time is the fourth 8-byte value of those bytes: Microsoft's
// Terminal Services protocol documents the same entry (TS_SYS_PROCESS_INFORMATION) as three spare
// values, CreateTime, UserTime and KernelTime before the image name.
struct ProcessListEntry {
  ULONG nextEntryOffset;
  ULONG numberOfThreads;
  LONGLONG reservedBeforeCreateTime[3];
  LONGLONG createTime;  // in steps of 100 ns since 1601, as GetProcessTimes gives it
  LONGLONG reservedAfterCreateTime[2];
  struct {
    USHORT length;
    USHORT maximumLength;
    PWSTR buffer;
  } imageName;
  LONG basePriority;
  HANDLE uniqueProcessId;
  PVOID reserved2;
  ULONG handleCount;
  ULONG sessionId;
  PVOID reserved3;
  SIZE_T peakVirtualSize;
  SIZE_T virtualSize;
  ULONG reserved4;
  SIZE_T peakWorkingSetSize;
  SIZE_T workingSetSize;
  PVOID reserved5;
  SIZE_T quotaPagedPoolUsage;
  PVOID reserved6;
  SIZE_T quotaNonPagedPoolUsage;
  SIZE_T pagefileUsage;
  SIZE_T peakPagefileUsage;
  SIZE_T privatePageCount;
  LARGE_INTEGER reserved7[6];
};
constexpr bool k64Bit = sizeof(void*) == 8;
static_assert(offsetof(ProcessListEntry, createTime) == 0x20u, "the create time lies at 0x20");
static_assert(offsetof(ProcessListEntry, imageName) == 8u + 48u, "48 reserved bytes come first");
static_assert(offsetof(ProcessListEntry, uniqueProcessId) == (k64Bit ? 0x50u : 0x44u),
              "the process id lies where the documentation puts it");
static_assert(sizeof(ProcessListEntry) == (k64Bit ? 0x100u : 0xB8u),
              "an entry without its threads has the documented size");

// Whether a process that cannot be opened is the one that started at `startTime`, from the
// system's list of processes. When the list cannot be had, it counts as the same: a hold is never
// taken from a run that may still live.
bool ListedAs(DWORD processId, std::uint64_t startTime) {
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return true;
  constexpr ULONG kProcessList = 5;              // SystemProcessInformation
  constexpr LONG kLengthMismatch = 0xC0000004L;  // STATUS_INFO_LENGTH_MISMATCH
  std::vector<unsigned char> list(1 << 20);
  LONG status = kLengthMismatch;
  for (int attempt = 0; attempt < 4 && status == kLengthMismatch; ++attempt) {
    ULONG size = 0;
    status = query(kProcessList, list.data(), static_cast<ULONG>(list.size()), &size);
    if (status == kLengthMismatch)
      list.resize(std::max<std::size_t>(2 * list.size(), size + 65536));
  }
  if (status < 0) return true;
  for (std::size_t offset = 0;;) {
    const auto* entry = reinterpret_cast<const ProcessListEntry*>(&list[offset]);
    if (reinterpret_cast<ULONG_PTR>(entry->uniqueProcessId) == processId) {
      return static_cast<std::uint64_t>(entry->createTime) == startTime;
    }
    if (entry->nextEntryOffset == 0) return false;
    offset += entry->nextEntryOffset;
  }
}

// 0 once the lock is owned; otherwise the platform's status.
std::uint32_t WaitForLock(std::uint32_t waitMs) {
  if (lock.mutex == nullptr) return lock.error;
  switch (WaitForSingleObject(lock.mutex, waitMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its owner ended inside; every record it wrote was whole
      return 0;
    case WAIT_TIMEOUT:
      return WAIT_TIMEOUT;
    default:
      return GetLastError();
  }
}

}  // namespace

Result<void, LockRefused> LockHold(std::uint32_t waitMs) {
  InitOnceExecuteOnce(&lockOnce, OpenLock, nullptr, nullptr);
  const std::uint32_t status = WaitForLock(waitMs);
  if (status != 0) return Fail(LockRefused{status, lock.notOurs});
  return {};
}

void UnlockHold() { ReleaseMutex(lock.mutex); }

namespace {

StoredBytes LoadBytes(const wchar_t* name) {
  std::vector<unsigned char> bytes;
  // The value may change size between the question and the read only if something outside the
  // lock writes it: asked again, a few times.
  LSTATUS read = ERROR_MORE_DATA;
  for (int attempt = 0; attempt < 3 && read == ERROR_MORE_DATA; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    read = RegGetValueW(HKEY_LOCAL_MACHINE, kKeyPath, name, RRF_RT_ANY, &type, nullptr, &size);
    // A value of another type holds no record, and is not read as text.
    if (read != ERROR_SUCCESS || type != REG_BINARY) break;
    bytes.resize(size);
    read = RegGetValueW(HKEY_LOCAL_MACHINE, kKeyPath, name, RRF_RT_REG_BINARY, nullptr,
                        bytes.data(), &size);
    bytes.resize(read == ERROR_SUCCESS ? size : 0);
  }
  if (read == ERROR_FILE_NOT_FOUND) return StoredBytes(std::nullopt);
  if (read != ERROR_SUCCESS) return Fail(static_cast<std::uint32_t>(read));
  return StoredBytes(std::move(bytes));
}

std::uint32_t StoreBytes(const wchar_t* name, const std::vector<unsigned char>& bytes) {
  UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeySecurity, SDDL_REVISION_1,
                                                            descriptor.put(), nullptr)) {
    return GetLastError();
  }
  UniqueKey key;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0,
                                   KEY_SET_VALUE | WRITE_DAC, nullptr, key.put(), nullptr);
  // Also a key that was there before the record gets the record's security.
  if (status == ERROR_SUCCESS)
    status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get());
  descriptor.reset();
  if (status != ERROR_SUCCESS) return static_cast<std::uint32_t>(status);
  status = RegSetValueExW(key.get(), name, 0, REG_BINARY, bytes.data(),
                          static_cast<DWORD>(bytes.size()));
  // On disk before any 0 is written: after a power loss, the record is what brings the actions
  // back, and the registry otherwise writes it out only some seconds later.
  if (status == ERROR_SUCCESS) status = RegFlushKey(key.get());
  return static_cast<std::uint32_t>(status);
}

std::uint32_t RemoveValue(const wchar_t* name) {
  UniqueKey key;
  LSTATUS status =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key.put());
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  if (status != ERROR_SUCCESS) return static_cast<std::uint32_t>(status);
  status = RegDeleteValueW(key.get(), name);
  if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  DWORD subkeys = 1;
  DWORD values = 1;
  if (status == ERROR_SUCCESS) {
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
  }
  key.reset();
  // The key goes too when nothing else is in it; anything that someone put there stays.
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeyPath);
  }
  return static_cast<std::uint32_t>(status);
}

}  // namespace

StoredBytes LoadHoldBytes() { return LoadBytes(kValueName); }

PlatformStatus StoreHoldBytes(const std::vector<unsigned char>& bytes) {
  return StatusOf(StoreBytes(kValueName, bytes));
}

PlatformStatus RemoveHoldRecord() { return StatusOf(RemoveValue(kValueName)); }

StoredBytes LoadDamagedBytes() { return LoadBytes(kDamagedValueName); }

PlatformStatus StoreDamagedBytes(const std::vector<unsigned char>& bytes) {
  return StatusOf(StoreBytes(kDamagedValueName, bytes));
}

PlatformStatus RemoveDamagedBytes() { return StatusOf(RemoveValue(kDamagedValueName)); }

namespace {

// This process's id and start time, read once: they never change, and the record is searched for
// them at every turn, once a second while a run holds.
ProcessIdentity thisProcess;
INIT_ONCE thisProcessOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK ReadThisProcess(PINIT_ONCE, PVOID, PVOID*) {
  thisProcess.processId = GetCurrentProcessId();
  thisProcess.startTime = StartTime(GetCurrentProcess());
  return TRUE;
}

}  // namespace

ProcessIdentity ThisProcess() {
  InitOnceExecuteOnce(&thisProcessOnce, ReadThisProcess, nullptr, nullptr);
  return thisProcess;
}

std::wstring ThisUserName() { return RunningUserName(); }

std::uint32_t ThisSessionId() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

bool IsRunning(const ProcessIdentity& process) {
  const UniqueHandle handle(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process.processId));
  if (!handle) {
    // Out of reach, but listed: the same process only if it started when the holder did.
    return GetLastError() == ERROR_ACCESS_DENIED && ListedAs(process.processId, process.startTime);
  }
  // A process that has ended lives on while anyone holds a handle to it.
  return WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT &&
         StartTime(handle.get()) == process.startTime;
}

std::uint64_t TimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

std::uint64_t StartOfWindows() {
  // The milliseconds since the start, in steps of 100 ns: a clock set meanwhile moves it with it,
  // which is as far as "did Windows start since" needs.
  return TimeNow() - GetTickCount64() * kFileTimeMillisecond;
}

bool IsWorking(const ProcessIdentity& process) {
  const UniqueHandle job(
      OpenJobObjectW(JOB_OBJECT_QUERY | READ_CONTROL, FALSE, JobNameOf(process).c_str()));
  if (!job) return false;
  const std::optional<ObjectSecurity> security = ReadHandleSecurity(job.get());
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  // One that someone else made under the name would keep the buttons held for as long as they
  // like. The name lives only while a process that runs holds a handle to the job: the run and
  // what its command started, never a command left suspended (see HandlesToList).
  const bool counted = security && OnlyAdministratorsMayOpen(*security) &&
                       QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation,
                                                 &accounting, sizeof accounting, nullptr);
  return counted && accounting.ActiveProcesses > 0;
}
