// Whether a lock found under buttonlid's name is buttonlid's own. Where Windows has no private
// namespaces, the lock is a mutex in the Global namespace, which anyone may make first: it counts
// only when SYSTEM or the Administrators own it and its entries let no one else open it.
#pragma once

#include "object_security.h"

bool IsOurLock(const ObjectSecurity& lock);
