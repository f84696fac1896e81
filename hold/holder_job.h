// The job that a run's command works in: its name, which the run that makes the job and whoever
// asks whether it still works both derive from the holder's entry.
#pragma once

#include <cstdint>
#include <string>

#include "hold_record.h"

// The name of the job that holds the command of the run that `process` is, in the Global
// namespace: derived from the process's id and start time, so that its holder entry names it.
std::wstring JobNameOf(const ProcessIdentity& process);
