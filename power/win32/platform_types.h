// The platform's types, CLSIDFromString (ole32) and LocalFree (kernel32), from the system headers.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on
