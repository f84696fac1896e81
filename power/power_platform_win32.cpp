// The power-scheme functions, forwarded into POWRPROF.dll. The tool runs elevated, so the library
// is loaded from System32 only, never through a static import or the search path: a powrprof.dll
// planted beside the executable must not run with administrator rights.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <cstddef>

#include "power_platform.h"

namespace {

// Loaded on first use, once, whichever thread comes first: run puts back from the thread of a
// console event or of its window as well.
HMODULE powerLibrary;
INIT_ONCE loadOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK LoadPowerLibrary(PINIT_ONCE, PVOID, PVOID*) {
  powerLibrary = LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return TRUE;
}

template <typename... Arguments>
DWORD Forward(const char* name, Arguments... arguments) {
  InitOnceExecuteOnce(&loadOnce, LoadPowerLibrary, nullptr, nullptr);
  if (powerLibrary == nullptr) return ERROR_MOD_NOT_FOUND;
  const FARPROC found = GetProcAddress(powerLibrary, name);
  if (found == nullptr) return ERROR_PROC_NOT_FOUND;
  using Function = DWORD WINAPI(Arguments...);
  const auto function = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(found));
  return function(arguments...);
}

}  // namespace

DWORD PowerGetActiveScheme(HKEY rootKey, GUID** activeScheme) {
  return Forward("PowerGetActiveScheme", rootKey, activeScheme);
}

DWORD PowerSetActiveScheme(HKEY rootKey, const GUID* scheme) {
  return Forward("PowerSetActiveScheme", rootKey, scheme);
}

DWORD PowerReadACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  return Forward("PowerReadACValueIndex", rootKey, scheme, subgroup, setting, value);
}

DWORD PowerReadDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  return Forward("PowerReadDCValueIndex", rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Forward("PowerWriteACValueIndex", rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Forward("PowerWriteDCValueIndex", rootKey, scheme, subgroup, setting, value);
}

DWORD PowerEnumerate(HKEY rootKey, const GUID* scheme, const GUID* subgroup, DWORD accessFlags,
                     DWORD index, unsigned char* buffer, DWORD* bufferSize) {
  return Forward("PowerEnumerate", rootKey, scheme, subgroup, accessFlags, index, buffer,
                 bufferSize);
}

DWORD PowerReadFriendlyName(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, unsigned char* buffer, DWORD* bufferSize) {
  return Forward("PowerReadFriendlyName", rootKey, scheme, subgroup, setting, buffer, bufferSize);
}

HRESULT GuidFromText(const wchar_t* text, GUID* guid) { return CLSIDFromString(text, guid); }

void FreeActiveScheme(GUID* scheme) { LocalFree(scheme); }

namespace {

// Whether the machine has Modern Standby, asked once: the firmware and the system decide it, not
// while a process runs, and a run's hold and the policy over the battery's sleep timeout both ask.
ModernStandbyRead standby;
INIT_ONCE standbyOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK AskForModernStandby(PINIT_ONCE, PVOID, PVOID*) {
  SYSTEM_POWER_CAPABILITIES capabilities = {};
  standby.status =
      Forward("CallNtPowerInformation", SystemPowerCapabilities, static_cast<PVOID>(nullptr),
              ULONG{0}, static_cast<PVOID>(&capabilities), ULONG{sizeof capabilities});
  // AoAc, three bytes after FastSystemS4 (after Hiberboot and WakeAlarmPresent): the Windows SDK
  // names it, MinGW-w64's headers call those bytes spare2, and both name FastSystemS4.
  constexpr std::size_t kAoAc = offsetof(SYSTEM_POWER_CAPABILITIES, FastSystemS4) + 3;
  static_assert(kAoAc == 0x14, "AoAc lies at offset 0x14 of the power capabilities");
  standby.modernStandby =
      standby.status == 0 && reinterpret_cast<const BYTE*>(&capabilities)[kAoAc] != 0;
  return TRUE;
}

}  // namespace

ModernStandbyRead ReadModernStandby() {
  InitOnceExecuteOnce(&standbyOnce, AskForModernStandby, nullptr, nullptr);
  return standby;
}

namespace {

// SYSTEM_BATTERY_STATE as Microsoft documents it, declared here: four BOOLEANs, three spare
// bytes and a tag, then six DWORDs.
struct SystemBatteryStateLayout {
  BYTE acOnLine;
  BYTE batteryPresent;
  BYTE charging;
  BYTE discharging;
  BYTE spare[3];
  BYTE tag;
  DWORD maxCapacity;
  DWORD remainingCapacity;
  DWORD rate;           // in mW; a LONG in truth, below zero while the battery discharges
  DWORD estimatedTime;  // in seconds
  DWORD defaultAlert1;
  DWORD defaultAlert2;
};
static_assert(sizeof(SystemBatteryStateLayout) == 32, "the battery state is 32 bytes");
static_assert(offsetof(SystemBatteryStateLayout, maxCapacity) == 8,
              "the capacities follow the eight bytes of flags");

constexpr POWER_INFORMATION_LEVEL kSystemBatteryState = static_cast<POWER_INFORMATION_LEVEL>(5);

}  // namespace

// Asked afresh each time, unlike Modern Standby: the cable comes and goes while a process runs.
Result<BatteryState, std::uint32_t> ReadBatteryState() {
  SystemBatteryStateLayout state = {};
  const DWORD status =
      Forward("CallNtPowerInformation", kSystemBatteryState, static_cast<PVOID>(nullptr), ULONG{0},
              static_cast<PVOID>(&state), ULONG{sizeof state});
  if (status != 0) return Fail(static_cast<std::uint32_t>(status));
  return BatteryState{state.acOnLine != 0, state.batteryPresent != 0, state.maxCapacity,
                      state.remainingCapacity};
}
