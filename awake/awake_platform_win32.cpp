/*
 * Turns a reason and a display flag into a Windows power request whose handle the returned
 * PowerRequest owns, so that closing the handle lets the machine sleep again; the thread's
 * execution state is the second way, with no handle to keep.
 */
#include <windows.h>

#include "awake_platform.h"

MadeRequest MakePowerRequest(const wchar_t* reason, bool display) {
  REASON_CONTEXT context = {};
  context.Version = POWER_REQUEST_CONTEXT_VERSION;
  context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  context.Reason.SimpleReasonString = const_cast<wchar_t*>(reason);
  const HANDLE request = PowerCreateRequest(&context);
  // PowerCreateRequest fails with INVALID_HANDLE_VALUE, not null, and made() tests for null, so
  // failure returns an empty PowerRequest.
  if (request == INVALID_HANDLE_VALUE) return {PowerRequest(), GetLastError()};
  if (!PowerSetRequest(request, PowerRequestSystemRequired) ||
      (display && !PowerSetRequest(request, PowerRequestDisplayRequired))) {
    // Read before CloseHandle, which may change the last error.
    const DWORD status = GetLastError();
    CloseHandle(request);
    return {PowerRequest(), status};
  }
  return {PowerRequest(request), 0};
}

void PowerRequest::End() {
  // Closing the handle clears what it requested.
  if (request_ != nullptr) CloseHandle(request_);
  request_ = nullptr;
}

bool KeepThreadAwake(bool display) {
  return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED |
                                 (display ? ES_DISPLAY_REQUIRED : 0)) != 0;
}

// ES_CONTINUOUS alone clears what KeepThreadAwake set, but only for the calling thread.
void LetThreadSleep() { SetThreadExecutionState(ES_CONTINUOUS); }
