#include "fake_platform.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <set>

#include "awake_platform.h"
#include "life_platform.h"
#include "policy_platform.h"
#include "process_life.h"
#include "run_platform.h"
#include "startup_platform.h"

FakePlatform fake;

namespace {

// Each known scheme's identifier carries its position among the schemes in Data1.
GUID SchemeGuid(const std::string& name) {
  GUID guid{};
  guid.Data1 = 0x5c4e0000u + static_cast<std::uint32_t>(
                                 std::distance(fake.schemes.begin(), fake.schemes.find(name)));
  guid.Data2 = 0xfa4e;
  return guid;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string SchemeName(const GUID* scheme) {
  if (scheme == nullptr) return "null";
  for (const auto& entry : fake.schemes) {
    if (SameGuid(*scheme, SchemeGuid(entry.first))) return entry.first;
  }
  return "unknown";
}

GUID ParseGuid(const wchar_t* text) {
  unsigned data[11] = {};
  GUID guid{};
  if (std::swscanf(text, L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data[0], &data[1], &data[2],
                   &data[3], &data[4], &data[5], &data[6], &data[7], &data[8], &data[9],
                   &data[10]) != 11) {
    return guid;
  }
  guid.Data1 = data[0];
  guid.Data2 = static_cast<std::uint16_t>(data[1]);
  guid.Data3 = static_cast<std::uint16_t>(data[2]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(data[3 + i]);
  return guid;
}

const GUID kButtonSubgroup = ParseGuid(L"{4f971e89-eebd-4455-a8de-9e59040e7347}");
const GUID kSettings[] = {ParseGuid(L"{7648efa3-dd9c-4e3e-b566-50f929386280}"),
                          ParseGuid(L"{5ca83367-6e45-459f-a27b-476b1d01c936}"),
                          ParseGuid(L"{96996bc0-ad50-47ec-923b-6f41874dd9eb}")};
const char* const kSettingNames[] = {"power", "lid", "sleep"};

std::set<GUID*> handedOut;

std::string Root(HKEY rootKey) { return rootKey == nullptr ? "" : " root"; }

// The status that a failure names for the call, or 0.
DWORD FailureFor(const std::string& call) {
  for (const auto& [key, status] : fake.failures) {
    const std::size_t hash = key.find('#');
    if (call.compare(0, hash == std::string::npos ? key.size() : hash, key, 0, hash) != 0) {
      continue;
    }
    const int count = ++fake.failuresSeen[key];
    if (hash == std::string::npos || count == std::stoi(key.substr(hash + 1))) return status;
  }
  return 0;
}

// Logs one read or write and finds its value in the scheme; returns a status, 0 to go ahead.
DWORD Access(const char* operation, const char* function, bool dc, HKEY rootKey, const GUID* scheme,
             const GUID* subgroup, const GUID* setting, DWORD** value, const std::string& written) {
  int index = -1;
  for (int i = 0; i < 3; ++i) {
    if (setting != nullptr && SameGuid(*setting, kSettings[i])) index = i;
  }
  const std::string call = std::string(operation) + " " + SchemeName(scheme) + " " +
                           (index < 0 ? "unknown" : kSettingNames[index]) + written;
  fake.calls.push_back(call + Root(rootKey));
  if (fake.libraryMissing) return kModNotFound;
  if (fake.missingFunction == function) return kProcNotFound;
  if (const DWORD status = FailureFor(call)) return status;
  const auto found = scheme == nullptr ? fake.schemes.end() : fake.schemes.find(SchemeName(scheme));
  if (found == fake.schemes.end() || fake.deleted.count(found->first) == 1 || index < 0 ||
      subgroup == nullptr || !SameGuid(*subgroup, kButtonSubgroup)) {
    return kInvalidParameter;
  }
  *value = &found->second[static_cast<std::size_t>(2 * index + (dc ? 1 : 0))];
  return 0;
}

DWORD Read(const char* operation, const char* function, bool dc, HKEY rootKey, const GUID* scheme,
           const GUID* subgroup, const GUID* setting, DWORD* value) {
  DWORD* stored = nullptr;
  const DWORD status =
      Access(operation, function, dc, rootKey, scheme, subgroup, setting, &stored, "");
  if (status == 0) *value = *stored;
  return status;
}

DWORD Write(const char* operation, const char* function, bool dc, HKEY rootKey, const GUID* scheme,
            const GUID* subgroup, const GUID* setting, DWORD value) {
  if (fake.beforeWrite) fake.beforeWrite();
  DWORD* stored = nullptr;
  const DWORD status = Access(operation, function, dc, rootKey, scheme, subgroup, setting, &stored,
                              " " + std::to_string(value));
  if (status == 0) *stored = value;
  return status;
}

}  // namespace

// The power library and ole32.

HRESULT CLSIDFromString(const wchar_t* text, GUID* guid) {
  fake.calls.push_back("Convert");
  *guid = ParseGuid(text);
  return 0;
}

DWORD PowerGetActiveScheme(HKEY rootKey, GUID** activeScheme) {
  fake.calls.push_back("GetActive" + Root(rootKey));
  if (fake.libraryMissing) return kModNotFound;
  if (fake.missingFunction == "PowerGetActiveScheme") return kProcNotFound;
  *activeScheme = new GUID(SchemeGuid(fake.activeScheme));
  handedOut.insert(*activeScheme);
  ++fake.schemesHandedOut;
  return 0;
}

void* LocalFree(void* memory) {
  GUID* scheme = static_cast<GUID*>(memory);
  fake.calls.push_back("Free " + SchemeName(scheme));
  if (handedOut.erase(scheme) == 1) {
    delete scheme;
    --fake.schemesHandedOut;
    return nullptr;
  }
  return memory;
}

DWORD PowerReadFriendlyName(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, unsigned char* buffer, DWORD* bufferSize) {
  const std::string name = SchemeName(scheme);
  fake.calls.push_back("Name " + name + Root(rootKey));
  if (subgroup != nullptr || setting != nullptr) return kInvalidParameter;
  const auto found = fake.schemeNames.find(name);
  if (found == fake.schemeNames.end()) return 2;  // ERROR_FILE_NOT_FOUND
  const std::u16string& text = found->second;
  if (*bufferSize < 2 * (text.size() + 1)) return 234;  // ERROR_MORE_DATA
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    buffer[2 * i] = static_cast<unsigned char>(c & 0xFF);
    buffer[2 * i + 1] = static_cast<unsigned char>(c >> 8);
  }
  *bufferSize = static_cast<DWORD>(2 * (text.size() + 1));
  return 0;
}

DWORD PowerEnumerate(HKEY rootKey, const GUID* scheme, const GUID* subgroup, DWORD accessFlags,
                     DWORD index, unsigned char* buffer, DWORD* bufferSize) {
  fake.calls.push_back("Enumerate " + std::to_string(index) + Root(rootKey));
  if (fake.libraryMissing) return kModNotFound;
  if (const DWORD status = FailureFor("Enumerate " + std::to_string(index))) return status;
  if (scheme != nullptr || subgroup != nullptr || accessFlags != 16) return kInvalidParameter;
  DWORD listed = 0;
  for (const auto& entry : fake.schemes) {
    if (fake.deleted.count(entry.first) == 1 || listed++ != index) continue;
    if (*bufferSize < sizeof(GUID)) return 234;  // ERROR_MORE_DATA
    const GUID guid = SchemeGuid(entry.first);
    std::memcpy(buffer, &guid, sizeof guid);
    *bufferSize = sizeof guid;
    return 0;
  }
  return 259;  // ERROR_NO_MORE_ITEMS
}

DWORD PowerSetActiveScheme(HKEY rootKey, const GUID* scheme) {
  fake.calls.push_back("SetActive " + SchemeName(scheme) + Root(rootKey));
  if (fake.libraryMissing) return kModNotFound;
  return fake.setActiveStatus;
}

DWORD PowerReadACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  return Read("ReadAC", __func__, false, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerReadDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  return Read("ReadDC", __func__, true, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Write("WriteAC", __func__, false, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Write("WriteDC", __func__, true, rootKey, scheme, subgroup, setting, value);
}

SchemeId FakeSchemeId(const std::string& name) {
  const GUID guid = SchemeGuid(name);
  SchemeId id;
  std::memcpy(id.bytes, &guid, sizeof id.bytes);
  return id;
}

// The policies.

bool ReadPolicyValue(const wchar_t* setting, bool dc, std::uint32_t* value) {
  const wchar_t* const settings[] = {L"7648EFA3-DD9C-4E3E-B566-50F929386280",
                                     L"5CA83367-6E45-459F-A27B-476B1D01C936",
                                     L"96996BC0-AD50-47EC-923B-6F41874DD9EB"};
  for (int index = 0; index < 3; ++index) {
    if (std::wcscmp(setting, settings[index]) != 0) continue;
    const auto found = fake.policies.find(2 * index + (dc ? 1 : 0));
    if (found == fake.policies.end()) return false;
    *value = found->second;
    return true;
  }
  return false;
}

// Keeping the machine awake.

void* MakePowerRequest(const wchar_t* reason, bool display, std::uint32_t* status) {
  fake.awake.push_back(display ? "request system display" : "request system");
  fake.awakeReason = reason;
  *status = fake.requestStatus;
  return fake.requestStatus == 0 ? &fake.awake : nullptr;
}

void EndPowerRequest(void*) { fake.awake.push_back("end request"); }

bool KeepThreadAwake(bool display) {
  fake.awake.push_back(display ? "thread system display" : "thread system");
  return !fake.threadStateFails;
}

void LetThreadSleep() { fake.awake.push_back("end thread"); }

// The hold's machine-wide part.

std::uint32_t LockHold(std::uint32_t waitMs, bool* notOurs) {
  fake.lastLockWaitMs = waitMs;
  *notOurs = fake.lockNotOurs;
  if (fake.lockStatus != 0) return fake.lockStatus;
  ++fake.lockDepth;
  return 0;
}

void UnlockHold() { --fake.lockDepth; }

RecordRead LoadHoldRecord(HoldRecord* record, std::uint32_t* status) {
  *status = fake.loadStatus;
  if (fake.loadStatus != 0) return RecordRead::kFailed;
  if (!fake.holdExists) return RecordRead::kNone;
  if (fake.holdUnreadable) return RecordRead::kUnreadable;
  *record = fake.holdRecord;
  return RecordRead::kRead;
}

std::uint32_t StoreHoldRecord(const HoldRecord& record) {
  if (fake.storeStatus != 0) return fake.storeStatus;
  fake.holdExists = true;
  fake.holdRecord = record;
  return 0;
}

std::uint32_t RemoveHoldRecord() {
  if (fake.removeStatus != 0) return fake.removeStatus;
  fake.holdExists = false;
  fake.holdUnreadable = false;
  return 0;
}

std::uint64_t TimeNow() { return fake.now; }

ProcessIdentity ThisProcess() { return fake.thisProcess; }

bool IsRunning(const ProcessIdentity& process) {
  auto same = [&](const ProcessIdentity& other) {
    return other.processId == process.processId && other.startTime == process.startTime;
  };
  return same(fake.thisProcess) ||
         std::find_if(fake.running.begin(), fake.running.end(), same) != fake.running.end();
}

// The process's life: single-threaded here, so the phases only count.

void LockWritePhases() { ++fake.phaseDepth; }

void UnlockWritePhases() { --fake.phaseDepth; }

void ListenForConsoleEvents(ProcessLife& life) { fake.listening = &life; }

void StopListening() { fake.listening = nullptr; }

void ListenForSessionEnd() {}

void EndTheSession() {
  LockWritePhases();
  if (fake.listening != nullptr) fake.listening->EndNowLocked();
}

// Files, PATH and the command line; the command that run starts.

bool IsFile(const std::wstring& path) { return fake.files.count(path) == 1; }

std::wstring PathVariable() { return fake.searchPath; }

int ReadFileStart(const std::wstring& path, unsigned char* bytes, std::size_t capacity) {
  const auto found = fake.files.find(path);
  if (found == fake.files.end() || fake.unreadable.count(path) == 1) return -1;
  const std::size_t size = std::min(capacity, found->second.size());
  std::memcpy(bytes, found->second.data(), size);
  return static_cast<int>(size);
}

const wchar_t* ProcessCommandLine() { return fake.commandLine.c_str(); }

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, WhileWaiting& meanwhile) {
  fake.calls.push_back("Child");
  fake.programs.push_back(program);
  fake.commandLines.push_back(commandLine);
  fake.schemeWhileChildRan = fake.schemes[fake.activeScheme];
  if (fake.whileChildRuns) fake.whileChildRuns();
  for (int second = 0; second < fake.seconds; ++second) meanwhile.EverySecond();
  return fake.child;
}

// The start-up task.

std::wstring ThisExePath() { return fake.exePath; }

std::vector<std::wstring> AdminOnlyFolders() { return fake.adminFolders; }

std::uint32_t RegisterTaskFromXml(const wchar_t* name, const std::wstring& xml) {
  if (fake.taskStatus != 0) return fake.taskStatus;
  fake.tasks[name] = xml;
  return 0;
}

void DeleteTaskNamed(const wchar_t* name) {
  ++fake.taskDeletes;
  fake.tasks.erase(name);
}

bool TaskExists(const wchar_t* name) { return fake.tasks.count(name) == 1; }
