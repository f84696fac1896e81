// The start-up task on Windows: the exe's path and the protected folders from the system, and the
// task through the Task Scheduler's COM interface. COM is initialised for each call and given back
// after it, so that no caller has to know of it. OLEAUT32.dll, for the BSTRs that the Task
// Scheduler takes, is loaded only when a task call comes, so that the verbs that never reach the
// task do not pay for it at every start.
#include <taskschd.h>
#include <windows.h>

#include "startup_platform.h"
#include "unique_any_win32.h"

namespace {

constexpr const wchar_t* kCurrentVersion = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// OLEAUT32's string functions, loaded once, whichever thread comes first, and from System32 only:
// the tool runs elevated, and a copy planted beside the exe must not run with its rights.
using AllocStringFunction = BSTR WINAPI(const OLECHAR*);
using FreeStringFunction = void WINAPI(BSTR);
AllocStringFunction* allocString;
FreeStringFunction* freeString;
HRESULT automationStatus;
INIT_ONCE automationOnce = INIT_ONCE_STATIC_INIT;

template <class Function>
Function* Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

BOOL CALLBACK LoadAutomationLibrary(PINIT_ONCE, PVOID, PVOID*) {
  const HMODULE library = LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    const DWORD error = GetLastError();
    automationStatus = HRESULT_FROM_WIN32(error != 0 ? error : ERROR_MOD_NOT_FOUND);
    return TRUE;
  }
  allocString = Resolve<AllocStringFunction>(library, "SysAllocString");
  freeString = Resolve<FreeStringFunction>(library, "SysFreeString");
  if (allocString == nullptr || freeString == nullptr) {
    allocString = nullptr;
    freeString = nullptr;
    automationStatus = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  return TRUE;
}

// S_OK once the string functions are there, or why they are not.
HRESULT LoadAutomation() {
  InitOnceExecuteOnce(&automationOnce, LoadAutomationLibrary, nullptr, nullptr);
  return automationStatus;
}

void FreeBstr(BSTR text) { freeString(text); }

// A BSTR, which the Task Scheduler's methods take in place of a plain string.
using Bstr = UniqueAny<BSTR, FreeBstr>;

// Null if out of memory, or if OLEAUT32 is missing (LoadAutomation says so first).
Bstr MakeBstr(const wchar_t* from) {
  return Bstr(allocString != nullptr ? allocString(from) : nullptr);
}

// What VariantInit makes, without OLEAUT32: a VARIANT that holds nothing.
VARIANT EmptyVariant() {
  VARIANT empty{};
  empty.vt = VT_EMPTY;
  return empty;
}

void UninitializeCom(bool) { CoUninitialize(); }

// COM on this thread, true while this scope owns one initialisation of it, given back when it goes.
using ComScope = UniqueAny<bool, UninitializeCom>;

// Initialises COM on this thread for as long as `com` lives, or says why not. A thread that
// already has it, in another apartment model (RPC_E_CHANGED_MODE), can use the Task Scheduler as
// it is, and has nothing to give back.
HRESULT InitializeCom(ComScope* com) {
  const HRESULT status = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  com->reset(SUCCEEDED(status));
  return status == RPC_E_CHANGED_MODE ? S_OK : status;
}

static_assert(kTaskLogonServiceAccount == TASK_LOGON_SERVICE_ACCOUNT,
              "the logon type that the logic names is the Task Scheduler's");

// A VARIANT that holds `text`, which must outlive it.
VARIANT TextVariant(const Bstr& text) {
  VARIANT variant = EmptyVariant();
  variant.vt = VT_BSTR;
  variant.bstrVal = text.get();
  return variant;
}

enum class Missing { kFails, kIsMade };

// A folder of the Task Scheduler on this machine, such as "\buttonlid", as the calling user; made
// in the root folder with the security `sddl` when it is missing, if asked; the root folder
// itself with "\".
HRESULT OpenFolder(const wchar_t* path, Missing missing, UniqueCom<ITaskFolder>* folder,
                   const wchar_t* sddl = nullptr) {
  UniqueCom<ITaskService> service;
  HRESULT status = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskService, reinterpret_cast<void**>(service.put()));
  if (FAILED(status)) return status;
  const VARIANT none = EmptyVariant();
  status = service.get()->Connect(none, none, none, none);
  if (FAILED(status)) return status;
  const Bstr wanted = MakeBstr(path);
  const Bstr root = MakeBstr(L"\\");
  if (!wanted || !root) return E_OUTOFMEMORY;
  status = service.get()->GetFolder(wanted.get(), folder->put());
  if (SUCCEEDED(status) || missing == Missing::kFails) return status;
  UniqueCom<ITaskFolder> top;
  status = service.get()->GetFolder(root.get(), top.put());
  if (FAILED(status)) return status;
  const Bstr security = MakeBstr(sddl);
  if (!security) return E_OUTOFMEMORY;
  // Its name without the leading backslash, in the root folder.
  const Bstr name = MakeBstr(path + 1);
  if (!name) return E_OUTOFMEMORY;
  return top.get()->CreateFolder(name.get(), TextVariant(security), folder->put());
}

// One of the path functions that answer the size they need, the terminating null included, when
// the buffer is too small; empty if it fails.
template <class Get>
std::wstring PathFrom(Get get) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = get(&path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

}  // namespace

std::wstring ThisExePath() {
  // GetModuleFileNameW answers a cut path, not the size it needs, when the buffer is too small.
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &module[0], static_cast<DWORD>(module.size()));
    if (length == 0) return L"";
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    if (module.size() >= 32768) return L"";
    module.resize(module.size() * 2);
  }
  const std::wstring full = PathFrom([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(module.c_str(), size, buffer, nullptr);
  });
  // The exe may have been started by its short name (PROGRA~1), which no folder's name matches.
  const std::wstring longPath = PathFrom(
      [&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(full.c_str(), buffer, size); });
  return longPath.empty() ? full : longPath;
}

std::vector<std::wstring> AdminOnlyFolders() {
  std::vector<std::wstring> folders;
  wchar_t windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH) folders.emplace_back(windows, length);
  // REG_SZ alone: an expandable value would be expanded with this process's environment.
  for (const wchar_t* name : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir"}) {
    wchar_t folder[MAX_PATH];
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersion, name, RRF_RT_REG_SZ, nullptr, folder,
                     &size) == ERROR_SUCCESS) {
      folders.emplace_back(folder);
    }
  }
  return folders;
}

PlatformStatus RegisterTask(const TaskRegistration& registration) {
  const HRESULT loaded = LoadAutomation();
  if (FAILED(loaded)) return Fail(static_cast<std::uint32_t>(loaded));
  ComScope com;
  const HRESULT initialised = InitializeCom(&com);
  if (FAILED(initialised)) return Fail(static_cast<std::uint32_t>(initialised));
  UniqueCom<ITaskFolder> folder;
  HRESULT status = OpenFolder(registration.folder.c_str(), Missing::kIsMade, &folder,
                              registration.security.c_str());
  if (FAILED(status)) return Fail(static_cast<std::uint32_t>(status));
  const Bstr path = MakeBstr(registration.name.c_str());
  const Bstr text = MakeBstr(registration.xml.c_str());
  const Bstr user = MakeBstr(registration.user.c_str());
  const Bstr security = MakeBstr(registration.security.c_str());
  if (!path || !text || !user || !security) {
    return Fail(static_cast<std::uint32_t>(E_OUTOFMEMORY));
  }
  const VARIANT none = EmptyVariant();
  UniqueCom<IRegisteredTask> task;
  status = folder.get()->RegisterTask(
      path.get(), text.get(), TASK_CREATE_OR_UPDATE, TextVariant(user), none,
      static_cast<TASK_LOGON_TYPE>(registration.logonType), TextVariant(security), task.put());
  if (FAILED(status)) return Fail(static_cast<std::uint32_t>(status));
  return {};
}

void DeleteTaskNamed(const wchar_t* folderPath, const wchar_t* name) {
  if (FAILED(LoadAutomation())) return;
  ComScope com;
  if (FAILED(InitializeCom(&com))) return;
  UniqueCom<ITaskFolder> folder;
  const Bstr path = MakeBstr(name);
  if (FAILED(OpenFolder(folderPath, Missing::kFails, &folder)) || !path) return;
  folder.get()->DeleteTask(path.get(), 0);
}

bool TaskExists(const wchar_t* folderPath, const wchar_t* name) {
  if (FAILED(LoadAutomation())) return false;
  ComScope com;
  if (FAILED(InitializeCom(&com))) return false;
  UniqueCom<ITaskFolder> folder;
  const Bstr path = MakeBstr(name);
  if (FAILED(OpenFolder(folderPath, Missing::kFails, &folder)) || !path) {
    return false;
  }
  UniqueCom<IRegisteredTask> task;
  return SUCCEEDED(folder.get()->GetTask(path.get(), task.put()));
}

void DeleteTaskFolder(const wchar_t* folderPath) {
  if (FAILED(LoadAutomation())) return;
  ComScope com;
  if (FAILED(InitializeCom(&com))) return;
  UniqueCom<ITaskFolder> root;
  // Its name without the leading backslash, in the root folder.
  const Bstr name = MakeBstr(folderPath + 1);
  if (FAILED(OpenFolder(L"\\", Missing::kFails, &root)) || !name) return;
  // The Task Scheduler refuses a folder that still holds something (ERROR_DIR_NOT_EMPTY): a task
  // of another's, or one that a run registered meanwhile, keeps it.
  root.get()->DeleteFolder(name.get(), 0);
}
