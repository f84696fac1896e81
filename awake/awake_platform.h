// The platform's ways of keeping the machine awake. On Windows a power request or the thread's
// execution state (awake_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstdint>

// A power request that keeps the system, and the display if asked, from sleeping when idle;
// nullptr with `*status` set when it cannot be made.
void* MakePowerRequest(const wchar_t* reason, bool display, std::uint32_t* status);
void EndPowerRequest(void* request);

// The same for the calling thread alone, through its execution state; false if it cannot.
bool KeepThreadAwake(bool display);
void LetThreadSleep();
