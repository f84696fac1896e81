// What run says while it holds: the lines that tell of the hold, and the words of its failures
// that standard error and the event log both get. The refusals before a hold are
// cli/run_refusals.h's; what a leave comes to is cli/leave_outcomes.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "child_process.h"
#include "hold.h"
#include "power_supply.h"
#include "startup_task.h"
#include "what.h"

// What a run holds for, as run's options give it and the policies leave it.
struct HeldFor {
  bool command = false;            // a command of its own
  std::uint32_t pid = 0;           // the process that --pid names; 0 without
  std::uint32_t forSeconds = 0;    // --for's time, or MaxHoldMinutes'; 0 without either
  bool forByPolicy = false;        // the time is MaxHoldMinutes'
  std::uint32_t forAsked = 0;      // the --for that MaxHoldMinutes cut to forSeconds; 0 if none
  std::wstring until;              // --until's time as typed; empty without
  std::uint32_t untilSeconds = 0;  // from now until --until's time comes
  bool untilTomorrow = false;      // --until's time of day comes tomorrow, not today
  bool display = false;            // the display is kept on
};

// "1h30m", "90s", "2d": days, hours, minutes and seconds, each left out where it is 0, as --for
// takes them.
std::wstring DurationText(std::uint32_t seconds);

// "until the command ends", "until process 1234 ends, for 2h at most", "for 90s",
// "until the command ends or 14:30 at the latest", "until 07:05 tomorrow", and after it ", with
// the display kept on" where it is. Of a time and --until's, only the one that comes first is
// told, with what it cuts short of what was asked: "for 2h, as the policy MaxHoldMinutes sets, not
// 3h as --for asks".
std::wstring HeldUntil(const HeldFor& heldFor);

// "the policy MaxHoldMinutes ends this hold after 2h, not 3h as --for asks": the warning of a
// --for or an --until that the policy cuts short, which --quiet says in place of the held line;
// empty where it cuts nothing that was asked.
std::wstring CutByPolicyText(const HeldFor& heldFor);

// Says, in a failure's wake, what the command returned where run's own exit code `runCode` took
// the place of the command's.
void ReportCommandsExitCode(std::uint32_t commandCode, int runCode);

// The power request: named by the reason given and the program only, since a command's
// arguments may hold what others should not read. `program` is the command's, or empty; `pid`
// the process waited for, or 0, and `waitedPath` its program where that is known.
std::wstring AwakeReason(const std::wstring& reason, HeldSlots held, const std::wstring& program,
                         std::uint32_t pid, const std::wstring& waitedPath);

// The words of a hold that could not be joined, for each way that a join fails; `what`, what the
// run would hold, says what to put back by hand where a 0 and its put-back failed.
std::wstring JoinFailedText(const JoinResult& joined, HeldSlots what);

// A record that could not be read, which the join kept the bytes of and removed: told as recover
// tells it, so that what it held can still be put back by hand. Returns those lines, for the
// event.
std::vector<std::wstring> ReportSetAside(const HoldRecord& found);

// What stands, or not, for the actions after a power loss during the hold that this run made: one
// line, which the README explains.
void ReportStartupTask(const TaskResult& task);

// The lines that say the hold stands, before the command starts: what `what` holds and until
// when (HeldUntil), what the actions were, and the start-up task where this run made the record.
void ReportHeld(const ActionValues& before, What what, On on, const std::wstring& until,
                const std::optional<TaskResult>& task);

// Why the command works outside its job, which the hold then lasts while this run runs only.
std::wstring OutsideJobText(OutsideJob outside, std::uint32_t status);
// The line that says so; not quiet: what the hold rests on is less than the README promises.
void ReportOutsideJob(const std::wstring& why);

// A held action that was set to `value` while the hold lasted (or the command ran), which keeps
// it.
void ReportSetMeanwhile(int slot, std::uint32_t value, bool command);

// "the battery has 15% left, at or below this run's floor of 20%": why a run holds nothing.
std::wstring AtTheFloorText(std::uint32_t percent, std::uint32_t floor);

// The lines of a run's battery floor, each told once per change and not quiet, as the hold is
// less than was asked: at the start, the run holds nothing and its work goes on; later, what it
// alone held came back, or it holds again (`held`: it held before; else it holds for the first
// time, having been below its floor at the start).
void ReportBelowFloorAtStart(std::uint32_t percent, std::uint32_t floor, bool command);
void ReportLetGoAtFloor(std::uint32_t percent, std::uint32_t floor, bool command);
void ReportTakenAgain(const PowerSupply& supply, std::uint32_t floor, bool held);

// The line of a hold that --strict refuses: why, that the command was not started, and `state`,
// what the actions are left as, where that is known.
std::wstring NotWholeText(const std::wstring& why, bool command, const wchar_t* state);
