// Which handles run's command inherits: the rule, apart from the platform that reads the handles
// and starts the command (child_process_win32.cpp).
#pragma once

#include <cstdint>
#include <vector>

// One of this process's standard handles, as the platform tells of it.
struct StandardHandle {
  std::uintptr_t value;
  bool inheritable;  // the platform says that it may be inherited
};

// How the command is started: in its job from its first instruction, or, where the system cannot
// do that, suspended, put in the job and then let run.
enum class CommandStart { kInItsJob, kSuspended };

// The handles to list for the command to inherit: each inheritable standard handle once, never a
// null or invalid one, nor a console pseudo-handle (its two low bits set, before Windows 8), which
// the system refuses in the list; and `jobKeeper` (0 for none), the handle that keeps the job's
// name alive after this process is gone, for a command started in its job only. A command started
// suspended holds none until it runs: should this process be ended before it lets the command
// run, the command stays suspended for good, and its job, in which nothing works, would count as
// working for as long.
std::vector<std::uintptr_t> HandlesToList(const std::vector<StandardHandle>& standard,
                                          std::uintptr_t jobKeeper, CommandStart start);
