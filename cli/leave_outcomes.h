// What the end of a run's part in the hold comes to, one row for each LeaveOutcome
// (leave_outcomes.cpp): the words of its failure, what standard error says of it, the events it
// writes and run's exit code. A new outcome is one more row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "events.h"
#include "hold.h"
#include "run_line.h"
#include "what.h"

// run's own exit codes, beside the command's, so that a script or a deployment tool can tell who
// failed. Above every Win32 error code (which end at 15999) and below 32768: no installer or tool
// that run is for returns them (msiexec's 1602, 1603, 1618, 1641 and 3010, robocopy's 0 to 16,
// cmd's 9009, and the Win32 codes that many tools pass on), nor do the -1 and 1 of a plain
// failure. These two and the table's rows are the only place that gives them.
//
// Nothing ran: buttonlid refused (a usage error, a policy, --strict, a time that cannot be held
// to, a program not found) or could not hold or start the command.
constexpr int kExitNothingRan = 17100;
// The command ran, or the time or the process was held for, but what was held could not all be
// put back: standard error says what to do, and the command's own code.
constexpr int kExitNotAllPutBack = 17101;

// When the hold ends, for the line that says so.
enum class Ended { kWithTheWork, kAtTheDeadline };

// A leave as its words need it.
struct LeaveWords {
  const LeaveResult& left;
  const ActionValues& before;  // what the actions were as the run joined
  HeldSlots held;              // what the run held: its slots, and idle
};

// The words of a leave's failure, which standard error and event 300 both get; empty for an
// outcome that is none.
std::wstring LeaveFailureText(LeaveOutcome outcome, const LeaveWords& leave);

// Whether the outcome is run's failure: what was held did not all come back, and no other run
// holds it to put it back.
bool FailsTheRun(LeaveOutcome outcome);

// run's exit code once its work has ended, by `outcome`, the last leave's: `workExitCode`, the
// command's own (0 without one), where the outcome is no failure; otherwise run's own.
int RunExitCode(LeaveOutcome outcome, int workExitCode);

// Says on standard error what a leave came to: its failure, in `failure`'s words, and what came
// back or who holds on.
void ReportLeft(LeaveOutcome outcome, const LeaveWords& leave, const RunOptions& options,
                Ended ended, const std::wstring& failure);

// The events of the end of a run's part in the hold: what came back into each scheme of
// `cameBack` and who put it back (`adopted`: a run that had adopted a hold that ended runs left),
// or that another run holds on; and a failure, in `failure`, the words that standard error got.
// `cause` says why it left.
void TrailLeave(LeaveOutcome outcome, const Holder& run, bool adopted,
                const std::vector<HeldScheme>& cameBack, const std::wstring& failure,
                const LeaveCause& cause);

// "the time given with --for is up", or with --until, or that the policy MaxHoldMinutes allows.
std::wstring TimeUpText(const RunOptions& options);
