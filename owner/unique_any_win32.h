// The kinds of Windows handle that the rooms' Windows parts own, each a line over UniqueAny.
#pragma once

#include <windows.h>

#include "unique_any.h"

// A kernel object: a process, a thread, a job, a port, a file, a mutex, a token. Null is none;
// a function that answers INVALID_HANDLE_VALUE for none goes through NullIfInvalid.
using UniqueHandle = UniqueAny<HANDLE, CloseHandle>;

// CreateFileW and PowerCreateRequest answer INVALID_HANDLE_VALUE where they fail, which as a
// handle is the current process, not none: null in its place, for UniqueHandle.
inline HANDLE NullIfInvalid(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// An open registry key.
using UniqueKey = UniqueAny<HKEY, RegCloseKey>;

// What the system handed out for the caller to free with LocalFree: a security descriptor, a SID,
// a string.
template <class Pointer>
using UniqueLocal = UniqueAny<Pointer, LocalFree>;

// An event source of the event log.
using UniqueEventSource = UniqueAny<HANDLE, DeregisterEventSource>;

template <class Interface>
void ReleaseInterface(Interface* pointer) {
  pointer->Release();
}

// A COM interface pointer, released when it goes.
template <class Interface>
using UniqueCom = UniqueAny<Interface*, ReleaseInterface<Interface>>;
