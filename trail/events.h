// What run, recover, block and restore leave in the Application log: the words of each event, over
// the hold's entries and results. Only verbs that change something call these; writing an event
// changes nothing that the verb prints or returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "early_end_guard.h"
#include "hold.h"
#include "power_policy.h"
#include "power_supply.h"

// Who put the actions back.
enum class PutBackBy {
  kTheRun,                     // the last run out
  kAnAdoptingRun,              // the last run out, which had adopted a hold that ended runs left
  kRecover,                    // buttonlid recover
  kRecoverForce,               // buttonlid recover --force
  kTheStartupTaskAfterAStart,  // buttonlid recover, as the start-up task runs it, after a start
                               // of Windows since the runs that held joined
  kTheStartupTask,             // the same, with no start of Windows since: the runs were ended
};

// Why a run's part in the hold ended, for the event of its end.
enum class HoldEnded {
  kCommandEnded,   // the command and all that it started ended
  kNotStarted,     // the command could not be started
  kProcessEnded,   // the process that --pid names ended
  kTimeUp,         // the time given with --for was up; a command goes on
  kPolicyTimeUp,   // the time that the policy MaxHoldMinutes allows was up; the same
  kTimeCame,       // the time given with --until came; a command goes on
  kInterrupted,    // Ctrl+C or Ctrl+Break ended a hold without a command
  kConsoleClosed,  // the console was closed
  kSessionEnded,   // a logoff or a shutdown
  kBatteryFloor,   // on battery at the run's floor or below; the command goes on
};

struct LeaveCause {
  HoldEnded why;
  std::optional<std::uint32_t> exitCode;  // the command's, where it ended
};

// An event's strings as the event log takes them: whole where they fit together; else each of
// the longest is cut to one length, the most that lets them fit, keeping its start and saying
// how long it was, so that no string is cut while a longer one is kept whole.
std::vector<std::wstring> FitForEvent(std::vector<std::wstring> strings);

// The cause of an early end.
LeaveCause CauseOf(EarlyEnd why);

// A run took the buttons away, `until` as its first line says ("until the command ends"); and,
// where it holds it, the battery's sleep timeout.
void TrailHeld(const HoldMember& member, const std::wstring& until);
// The actions came back into each scheme of `cameBack`; where a run's leave did it, why it left.
void TrailPutBack(PutBackBy by, const Holder* run, const std::vector<HeldScheme>& cameBack,
                  const LeaveCause* cause = nullptr);
// A run left while another still holds, for `cause`.
void TrailLeft(const Holder& run, const LeaveCause& cause);
// A run let go at its battery floor, the machine as `supply` says: what came back into each
// scheme of `cameBack`, and what of its own another run still holds.
void TrailLetGo(const Holder& run, const PowerSupply& supply,
                const std::vector<HeldScheme>& cameBack);
// A run that had let go took the hold again, the machine as `supply` says, `until` as run's first
// line says it: what it holds again, and the values that come back at its end.
void TrailTakenAgain(const HoldMember& member, const PowerSupply& supply,
                     const std::wstring& until);
// recover --force forced `run`, whose command works on: who forced it, and the run as its entry
// names it.
void TrailForced(const Holder& run);
// A held action was set meanwhile, and keeps its value.
void TrailSetMeanwhile(const Holder& run, int slot, std::uint32_t value);
// The run's command works outside its job, for the reason `why` gives: it holds while it runs only.
void TrailOutsideJob(const Holder& run, const std::wstring& why);
// One event for each action that a policy sets, and for the battery's sleep timeout where the
// hold holds it.
void TrailPolicies(const HoldPolicies& policies);
// A failure of `who`, in the words that standard error got, the system's among them.
void TrailFailure(const std::wstring& who, const std::wstring& text);
// The same of a run that holds.
void TrailRunFailed(const Holder& run, const std::wstring& text);
// The same of a run whose leave failed, with why it left and its command's exit code, as the event
// of a leave that put back tells them: no event 101 says the actions came back when they did not.
void TrailLeaveFailed(const Holder& run, const std::wstring& text, const LeaveCause& cause);
// A run that `who` names was refused, and nothing ran (run --strict): the words that standard
// error got.
void TrailRefused(const std::wstring& who, const std::wstring& text);
// The same of a run that had joined the hold, and left it again.
void TrailRunRefused(const Holder& run, const std::wstring& text);
// recover, run by hand or by the start-up task, or a run, which kept its bytes, removed a record
// that it could not read (`removedBy` names which); `madeOut` is what it could make out of it, one
// line each, with the codes that put the actions back.
void TrailRecordRemoved(const wchar_t* removedBy, const std::vector<std::wstring>& madeOut);

// block took the buttons away: what the six were, and the code that puts them back.
void TrailBlocked(const ActionValues& before, std::uint32_t code);
// restore wrote `values`, a settings code's.
void TrailRestored(const ActionValues& values);
// "buttonlid block, process 4242 (CONTOSO\ana, session 2)": this process, as the verb `verb`.
std::wstring ThisVerb(const wchar_t* verb);

// "the run of process 4242 (CONTOSO\ana, session 2)".
std::wstring RunOf(const Holder& run);
