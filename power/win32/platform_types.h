// The platform's types, CLSIDFromString (ole32) and LocalFree (kernel32), from the system headers.
#pragma once

#include <windows.h>

#include <objbase.h>
