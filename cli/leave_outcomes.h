// What the end of a run's part in the hold comes to, one row for each LeaveOutcome
// (leave_outcomes.cpp): the words of its failure, what standard error says of it, the events it
// writes and whether it fails the run. A new outcome is one more row.
#pragma once

#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "events.h"
#include "hold.h"
#include "run_line.h"
#include "what.h"

// When the hold ends, for the line that says so.
enum class Ended { kWithTheWork, kAtTheDeadline };

// A leave as its words need it.
struct LeaveWords {
  const LeaveResult& left;
  const ActionValues& before;  // what the actions were as the run joined
  What held;                   // what the run held
};

// The words of a leave's failure, which standard error and event 300 both get; empty for an
// outcome that is none.
std::wstring LeaveFailureText(LeaveOutcome outcome, const LeaveWords& leave);

// Whether the outcome is run's failure, which exits -1.
bool FailsTheRun(LeaveOutcome outcome);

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
