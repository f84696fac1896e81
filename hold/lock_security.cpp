#include "lock_security.h"

namespace {

bool IsAdministratorsOrSystem(const std::wstring& sid) {
  return sid == kSystemSid || sid == kAdministratorsSid;
}

}  // namespace

bool IsOurLock(const ObjectSecurity& lock) {
  if (!IsAdministratorsOrSystem(lock.owner) || !lock.hasDacl) return false;
  for (const AccessEntry& entry : lock.entries) {
    if (entry.allows && !entry.inheritOnly && entry.mask != 0 &&
        !IsAdministratorsOrSystem(entry.sid)) {
      return false;
    }
  }
  return true;
}
