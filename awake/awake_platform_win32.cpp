/*
 * Makes power requests whose owner closes the handle, and sets or clears the calling thread's
 * execution state.
 */
#include <windows.h>

#include <utility>

#include "awake_platform.h"
#include "unique_any_win32.h"

Result<PowerRequest, std::uint32_t> MakePowerRequest(const wchar_t* reason, bool display) {
  REASON_CONTEXT context = {};
  context.Version = POWER_REQUEST_CONTEXT_VERSION;
  context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  context.Reason.SimpleReasonString = const_cast<wchar_t*>(reason);
  // PowerCreateRequest's none is INVALID_HANDLE_VALUE; the owner's is null.
  PowerRequest request(NullIfInvalid(PowerCreateRequest(&context)));
  if (!request) return Fail(static_cast<std::uint32_t>(GetLastError()));
  if (!PowerSetRequest(request.get(), PowerRequestSystemRequired) ||
      (display && !PowerSetRequest(request.get(), PowerRequestDisplayRequired))) {
    // The status is read before the return destroys `request`, whose CloseHandle could overwrite
    // it; a system request already set ends too.
    return Fail(static_cast<std::uint32_t>(GetLastError()));
  }
  return Result<PowerRequest, std::uint32_t>(std::move(request));
}

void EndPowerRequest(void* request) { CloseHandle(request); }

bool KeepThreadAwake(bool display) {
  // Without ES_CONTINUOUS the flags would only reset the idle timers once; 0 means failure.
  return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED |
                                 (display ? ES_DISPLAY_REQUIRED : 0)) != 0;
}

// With no other flag, this clears the earlier ones.
void LetThreadSleep() { SetThreadExecutionState(ES_CONTINUOUS); }
