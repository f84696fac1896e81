// run's hold, from the join to the leave: the refusal of --strict, the join, the lines that say
// the hold stands, the upkeep while the command works or the time runs, and the leave that says
// what came back.
#pragma once

#include <cstdint>
#include <string>

#include "process_wait.h"
#include "run_line.h"

// What run holds for: the command's program, or a process that already runs, or a time alone.
struct HeldWork {
  std::wstring program;        // the command's program; empty without a command
  WaitedProcess waited;        // the process that --pid names, open to wait for
  std::wstring waitedPath;     // its program, if that is known
  std::uint64_t until = 0;     // the file time that --until names; 0 without it
  bool untilTomorrow = false;  // --until's time of day comes tomorrow, not today
};

// Holds the buttons for what `line` asks: the life of the command, of the process waited for,
// or a time. Returns run's exit code: the command's own (0 without one), or run's own from
// leave_outcomes.h.
int HoldFor(const RunLine& line, const HeldWork& work);
