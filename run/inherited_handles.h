// Which of this process's standard handles run's command inherits: the rule, apart from the
// platform that reads the handles (child_process_win32.cpp).
#pragma once

#include <cstdint>
#include <vector>

// One of this process's standard handles, as the platform tells of it.
struct StandardHandle {
  std::uintptr_t value;
  bool inheritable;  // the platform says that it may be inherited
};

// The standard handles to list for the command to inherit: each inheritable one once; never a
// null or invalid one, nor a console pseudo-handle (its two low bits set, before Windows 8), which
// the system refuses in the list.
std::vector<std::uintptr_t> HandlesToList(const std::vector<StandardHandle>& standard);
