// Reading what the platform gives as a security descriptor or a handle, for the Windows-only
// code that holds one.
#pragma once

#include <windows.h>

#include <optional>

#include "object_security.h"

// The owner and entries of a security descriptor in memory; none if it has no owner or an entry
// cannot be read.
std::optional<ObjectSecurity> ReadSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);

// The security of a kernel object (a mutex, a job) by its handle; none if it cannot be read.
std::optional<ObjectSecurity> ReadHandleSecurity(HANDLE handle);
