// The job that a run's command works in: its name, which the run that makes the job and whoever
// asks whether it still works both derive from the holder's entry, and when it counts as working.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hold_record.h"

// The name of the job that holds the command of the run that `process` is, in the Global
// namespace: derived from the process's id and start time, so that its holder entry names it.
std::wstring JobNameOf(const ProcessIdentity& process);

// What became of a process in a run's job, as far as the system tells.
enum class JobProcess {
  kRan,       // it has run
  kNeverRan,  // it was never let run: started suspended by a run that was ended before it let go
  kUnknown,   // it cannot be told
};

// Whether a run's job still works, from the count of its active processes and, where its list
// could be had (`listed`), what became of each process in it: one that was never let run does no
// work and never will, and one that cannot be told of counts as working.
bool JobWorks(std::uint32_t active, bool listed, const std::vector<JobProcess>& processes);
