// The least that "buttonlid show" must do: load the power library from System32, convert the
// identifiers of the buttons' subgroup and their three settings, ask for the active scheme, read
// its six values, print them with their settings code and exit with it. scripts/measure.sh times
// show's start against it.
#include <objbase.h>
#include <windows.h>

#include <cstdio>

#include "actions.h"

using GetActive = DWORD(WINAPI*)(HKEY, GUID**);
using ReadIndex = DWORD(WINAPI*)(HKEY, const GUID*, const GUID*, const GUID*, DWORD*);

int wmain() {
  const HMODULE power = LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (power == nullptr) return -1;
  const auto getActive = reinterpret_cast<GetActive>(
      reinterpret_cast<void*>(GetProcAddress(power, "PowerGetActiveScheme")));
  const ReadIndex reads[] = {
      reinterpret_cast<ReadIndex>(
          reinterpret_cast<void*>(GetProcAddress(power, "PowerReadACValueIndex"))),
      reinterpret_cast<ReadIndex>(
          reinterpret_cast<void*>(GetProcAddress(power, "PowerReadDCValueIndex"))),
  };
  GUID subgroup;
  GUID* active = nullptr;
  if (getActive == nullptr || reads[0] == nullptr || reads[1] == nullptr ||
      CLSIDFromString(kButtonSubgroupText, &subgroup) != S_OK || getActive(nullptr, &active) != 0) {
    return -1;
  }
  DWORD values[kSlotCount] = {};
  DWORD code = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    GUID setting;
    if (CLSIDFromString(kActions[slot].setting, &setting) != S_OK ||
        reads[kActions[slot].source == PowerSource::kAc ? 0 : 1](nullptr, active, &subgroup,
                                                                 &setting, &values[slot]) != 0) {
      return -1;
    }
    code = code << 4 | (values[slot] & 0xF);
  }
  LocalFree(active);
  std::printf("show\n%lu, %lu, %lu, %lu, %lu, %lu\n%08lX\n", values[0], values[1], values[2],
              values[3], values[4], values[5], code);
  return static_cast<int>(code);
}
