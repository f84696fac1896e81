/*
 * Accepts an object only when SYSTEM or the Administrators own it and no one else is let in.
 */
#include "lock_security.h"

namespace {

bool IsAdministratorsOrSystem(const std::wstring& sid) {
  return sid == kSystemSid || sid == kAdministratorsSid;
}

}  // namespace

bool OnlyAdministratorsMayOpen(const ObjectSecurity& object) {
  // Without a DACL, Windows grants everyone access.
  if (!IsAdministratorsOrSystem(object.owner) || !object.hasDacl) return false;
  for (const AccessEntry& entry : object.entries) {
    // Inherit-only entries do not apply to the object itself.
    if (entry.allows && !entry.inheritOnly && entry.mask != 0 &&
        !IsAdministratorsOrSystem(entry.sid)) {
      return false;
    }
  }
  return true;
}
