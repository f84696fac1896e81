#include <windows.h>

#include "awake_platform.h"

void* MakePowerRequest(const wchar_t* reason, bool display, std::uint32_t* status) {
  REASON_CONTEXT context = {};
  context.Version = POWER_REQUEST_CONTEXT_VERSION;
  context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  context.Reason.SimpleReasonString = const_cast<wchar_t*>(reason);
  const HANDLE request = PowerCreateRequest(&context);
  if (request == INVALID_HANDLE_VALUE) {
    *status = GetLastError();
    return nullptr;
  }
  if (!PowerSetRequest(request, PowerRequestSystemRequired) ||
      (display && !PowerSetRequest(request, PowerRequestDisplayRequired))) {
    *status = GetLastError();
    CloseHandle(request);
    return nullptr;
  }
  *status = 0;
  return request;
}

void EndPowerRequest(void* request) {
  // Closing the handle clears what it requested.
  CloseHandle(request);
}

bool KeepThreadAwake(bool display) {
  return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED |
                                 (display ? ES_DISPLAY_REQUIRED : 0)) != 0;
}

void LetThreadSleep() { SetThreadExecutionState(ES_CONTINUOUS); }
