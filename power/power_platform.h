// The power-scheme functions that the settings store calls, under their platform names. On Windows
// they forward into POWRPROF.dll loaded from System32 (power_platform_win32.cpp); elsewhere
// whatever is linked in supplies them.
#pragma once

#include <cstdint>

#include "platform_types.h"
#include "result.h"

DWORD PowerGetActiveScheme(HKEY rootKey, GUID** activeScheme);
DWORD PowerSetActiveScheme(HKEY rootKey, const GUID* scheme);
DWORD PowerReadACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value);
DWORD PowerReadDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value);
DWORD PowerWriteACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value);
DWORD PowerWriteDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value);
// The scheme's name as UTF-16 text, when `subgroup` and `setting` are null.
DWORD PowerReadFriendlyName(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, unsigned char* buffer, DWORD* bufferSize);
// The `index`-th power scheme's identifier into `buffer`, when `accessFlags` is ACCESS_SCHEME (16);
// ERROR_NO_MORE_ITEMS (259) past the last.
DWORD PowerEnumerate(HKEY rootKey, const GUID* scheme, const GUID* subgroup, DWORD accessFlags,
                     DWORD index, unsigned char* buffer, DWORD* bufferSize);

// A GUID from its braced text, as ole32's CLSIDFromString reads it.
HRESULT GuidFromText(const wchar_t* text, GUID* guid);
// Frees what PowerGetActiveScheme handed out, with kernel32's LocalFree.
void FreeActiveScheme(GUID* scheme);

struct ModernStandbyRead {
  DWORD status;        // CallNtPowerInformation's
  bool modernStandby;  // false unless `status` is 0
};

// Whether the system's power capabilities name Modern Standby (their AoAc member), through
// CallNtPowerInformation.
ModernStandbyRead ReadModernStandby();

// What CallNtPowerInformation's battery state (SystemBatteryState) gives of the members that
// buttonlid reads; their meaning is the power room's to say (PowerSupplyOf).
struct BatteryState {
  bool acOnLine;
  bool batteryPresent;
  std::uint32_t maxCapacity;        // when new, in mWh
  std::uint32_t remainingCapacity;  // now, in mWh
};

// The battery's state now, through CallNtPowerInformation: one call of the power library each
// time, or its status.
Result<BatteryState, std::uint32_t> ReadBatteryState();
