// The platform's ways of keeping the machine awake. On Windows a power request or the thread's
// execution state (awake_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstdint>

#include "result.h"
#include "unique_any.h"

// The platform's: ends a power request, which clears what it requested.
void EndPowerRequest(void* request);

// A power request that keeps the system, and the display if asked, from sleeping when idle, for
// as long as it lives; none where it could not be made.
using PowerRequest = UniqueAny<void*, EndPowerRequest>;

// The request; or the platform's status of why it could not be made.
Result<PowerRequest, std::uint32_t> MakePowerRequest(const wchar_t* reason, bool display);

// The same for the calling thread alone, through its execution state; false if it cannot (the
// platform gives no reason).
bool KeepThreadAwake(bool display);
void LetThreadSleep();
