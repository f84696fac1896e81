/*
 * Filters the standard handles in their given order, then appends the job keeper; the list is
 * empty when none qualifies.
 */
#include "inherited_handles.h"

#include <algorithm>

std::vector<std::uintptr_t> HandlesToList(const std::vector<StandardHandle>& standard,
                                          std::uintptr_t jobKeeper, CommandStart start) {
  std::vector<std::uintptr_t> listed;
  for (const StandardHandle& handle : standard) {
    // Null, and a pseudo-handle: INVALID_HANDLE_VALUE has its two low bits set too.
    if (handle.value == 0 || (handle.value & 3) == 3 || !handle.inheritable) continue;
    // Two streams may share a handle: inheritable 8, 12, 12 list as 8, 12.
    if (std::find(listed.begin(), listed.end(), handle.value) == listed.end()) {
      listed.push_back(handle.value);
    }
  }
  // Not tested for inheritability here; that rests with the caller.
  if (jobKeeper != 0 && start == CommandStart::kInItsJob) listed.push_back(jobKeeper);
  return listed;
}
