// Whether an object found under one of buttonlid's Global names is buttonlid's own: anyone may
// make such a name first. Where Windows has no private namespaces the lock is a mutex in the
// Global namespace, and each run's command works in a named job: either counts only when SYSTEM
// or the Administrators own it and its entries let no one else open it.
#pragma once

#include "object_security.h"

// What the lock and each job are made with: owned by the Administrators, and SYSTEM and the
// Administrators alone may open them; OnlyAdministratorsMayOpen holds for what it gives.
constexpr const wchar_t* kOwnObjectSecurity = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

bool OnlyAdministratorsMayOpen(const ObjectSecurity& object);
