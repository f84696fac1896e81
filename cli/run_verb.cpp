// run: reads what it was asked, finds the command, holds the buttons for the command's whole
// life, and says what came back.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console.h"
#include "hold_platform.h"
#include "leave_outcomes.h"
#include "local_time.h"
#include "power_policy.h"
#include "report.h"
#include "result.h"
#include "run_hold.h"
#include "run_line.h"
#include "run_refusals.h"
#include "verbs.h"

namespace {

// A refusal, or a failure before the hold: nothing ran.
int Refuse(const std::wstring& text) {
  // The text must be a whole message, ending included: nothing is added here, which is why the
  // callers put "; nothing was changed" on theirs themselves.
  PrintFailure(text);
  // Handing back the exit code lets a caller leave with return Refuse(...). That holds only before
  // HoldFor is called, as the code says that nothing ran.
  return kExitNothingRan;
}

// What run's help tells after its forms, which come from the table of its options.
constexpr const wchar_t* kRunHelp =
    L"\n"
    L"Sets the power button, lid and sleep button actions of the active power scheme to do\n"
    L"nothing, keeps the machine from sleeping when idle, runs COMMAND, and puts the actions back\n"
    L"once it and whatever it started have ended.\n"
    L"\n"
    L"  --quiet    prints only errors and warnings; otherwise one line on standard error when the\n"
    L"             actions are held and one when they are back. Standard output is the command's.\n"
    L"  --display  keeps the display on as well, for a presentation; holds idle too.\n"
    L"  --what     holds only what LIST names, one or more of lid, power-button, sleep-button,\n"
    L"             idle (the machine kept awake) and display (idle, as --display) joined by\n"
    L"             commas, such as lid,idle; all four without it.\n"
    L"  --on       holds the actions on SOURCE alone: mains, battery or both (without it); with\n"
    L"             mains, the actions work as before once the machine runs on battery. Idle is\n"
    L"             held on both.\n"
    L"  --reason   says why, for buttonlid status and powercfg /requests (127 characters at "
    L"most).\n"
    L"  --for      ends the hold after DURATION (90, in seconds, or 90s, 30m, 2h, 1h30m, 2d) if\n"
    L"             the command has not ended by then; the command goes on, and run still waits\n"
    L"             for it. Without a command, holds for that long; Ctrl+C ends it early.\n"
    L"  --until    as --for, up to the local time TIME: HH:MM or HH:MM:SS, the next time the\n"
    L"             clock shows it, or YYYY-MM-DDTHH:MM[:SS]. Not with --for.\n"
    L"  --pid      holds while the process PID, which already runs, lives; then exits 0.\n"
    L"  --strict   fails before the command starts, leaving nothing changed, where the hold\n"
    L"             cannot be whole: a policy overrides a held action, the machine cannot be kept\n"
    L"             awake, or no start-up task can be registered; or the battery is at the floor.\n"
    L"  --battery-floor  holds nothing while the machine runs on battery with PCT percent (1 to\n"
    L"             99) or less left: what only this run held comes back, the command goes on, and\n"
    L"             the hold is taken again on mains or above PCT.\n"
    L"  --         ends run's options, for a command whose name begins with -.\n"
    L"\n"
    L"Each option is given once at most.\n"
    L"\n"
    L"COMMAND gets the rest of the command line exactly as it was typed. A name without a path is\n"
    L"looked for in the folders of PATH only, never in the current folder: name a program there\n"
    L"as .\\NAME. Batch files, cmd's own commands, .msi packages and .ps1 scripts are not\n"
    L"programs: run them through cmd /c, msiexec /i or powershell -File.\n"
    L"\n"
    L"Exit code: the command's own, or 0 without one, where what was held came back (or another\n"
    L"run holds it still). 17100 where nothing ran: run refused, as for a word it does not know,\n"
    L"a policy, --strict or a program not found, or could not start the command. 17101 where\n"
    L"the command ran, or the time or the process ended, but what was held could not all be put\n"
    L"back (a command's own code is told on standard error and in the event log). A command that\n"
    L"exits with 17100 or 17101 itself is passed on as it is.\n";

// What run with nothing to hold for prints, as an error: its forms, short, and where the rest is.
std::wstring RunShortUsage() {
  // The deadline and process options come from the same table that the parse reads, so a new one
  // shows up here by itself; the settings are folded into [OPTIONS].
  return L"usage: buttonlid run [OPTIONS] [--] COMMAND [ARGUMENTS...]\n"
         L"       buttonlid run [OPTIONS] " +
         RunOptionsNamed(RunOption::Part::kDeadline) + L" | " +
         RunOptionsNamed(RunOption::Part::kProcess) +
         L"\n(buttonlid help run tells the options and what each does)\n";
}

// The words of a --until that cannot end a hold that starts now.
const wchar_t* DueWords(DueError error) {
  // Each answer continues a sentence that begins with the time as typed: "2020-01-01T10:00 has
  // passed".
  switch (error) {
    case DueError::kPassed:
      return L"has passed";
    case DueError::kMoreThanAYear:
      return L"is more than a year ahead, and a hold lasts a year at most";
  }
  // Reached by no named value of DueError; it gives the function a result on every path.
  return L"";
}

}  // namespace

// The three forms differ in their deadline: in brackets beside a command or --pid, which end a
// hold by themselves, and bare in the middle form, where nothing else would end it.
std::wstring RunUsage() {
  const std::wstring settings = RunOptionsNamed(RunOption::Part::kSetting);
  const std::wstring deadlines = RunOptionsNamed(RunOption::Part::kDeadline);
  // 21 spaces, the width of "usage: buttonlid run " and of the indented "buttonlid run " alike, so
  // one string serves all three forms.
  const wchar_t* const under = L"\n                     ";  // under the first option
  return L"usage: buttonlid run " + settings + under + L"[" + deadlines +
         L"] [--] COMMAND [ARGUMENTS...]\n"
         L"       buttonlid run " +
         settings + under + deadlines +
         L"\n"
         L"       buttonlid run " +
         settings + under + L"[" + deadlines + L"] " + RunOptionsNamed(RunOption::Part::kProcess) +
         L"\n" + kRunHelp;
}

// Settles everything that can be refused before HoldFor is called, so that each early return
// leaves the actions as they were. The order is parse, policies, deadline, then process or
// program.
int Run(const wchar_t* commandLine) {
  const RunLine typed = ParseRunLine(commandLine);
  switch (typed.kind) {
    case RunLine::Kind::kHelp:
      // Help that was asked for is a success and goes to standard output; the short usage below is
      // an error and exits with kExitNothingRan.
      PrintOut(L"%ls", RunUsage().c_str());
      return 0;
    case RunLine::Kind::kUsage:
      PrintError(L"%ls", RunShortUsage().c_str());
      return kExitNothingRan;
    case RunLine::Kind::kRefused:
      return Refuse(typed.refusal);
    case RunLine::Kind::kRequest:
      break;
  }
  // Read once, so that the checks and UnderPolicies work from the same values, and only after the
  // parse, so that help can be had whatever the policies say.
  const RunPolicies policies = ReadRunPolicies();
  if (const Result<void, std::wstring> refused = RefuseUnreadablePolicies(policies);
      !refused.ok()) {
    return Refuse(refused.error());
  }
  if (const Result<void, std::wstring> refused = RefuseWithoutReason(typed.options, policies);
      !refused.ok()) {
    return Refuse(refused.error());
  }
  // A run without --what asks for all four, so it is refused wherever AllowedWhat names fewer; the
  // request is never quietly narrowed.
  if (const Result<void, std::wstring> refused =
          RefuseWhatIsNotAllowed(typed.options.what, policies);
      !refused.ok()) {
    return Refuse(refused.error());
  }
  // Has to look at the options as typed: UnderPolicies sets on to kMains under MainsOnly, after
  // which --on battery could no longer be told apart and would hold on mains instead.
  if (const Result<void, std::wstring> refused =
          RefuseBatteryUnderMainsOnly(typed.options.on, policies);
      !refused.ok()) {
    return Refuse(refused.error());
  }
  // From here on line counts, not typed. With MaxHoldMinutes at 60, --for 2h becomes forSeconds
  // 3600 and forAsked 7200; a run without --for gets 3600 and forAsked 0, even beside --until or
  // --pid.
  const RunLine line = UnderPolicies(typed, policies);
  // The process waited for is let go of once the hold has ended.
  HeldWork work;
  if (!line.options.until.empty()) {
    // One reading of the clock serves both the offset and the search for the next time, so the two
    // cannot disagree about what now is.
    const std::uint64_t now = TimeNow();
    // This offset is also the fallback for other moments, so without it no deadline can be worked
    // out and the run is refused.
    const Result<std::int32_t, std::uint32_t> offsetNow = LocalOffsetMinutes(now);
    if (!offsetNow.ok()) {
      return Refuse(L"the local time zone cannot be read; nothing was changed");
    }
    // ParseRunLine took --until only as a time that parses. A moment whose offset cannot be read
    // is taken at today's.
    const LocalTime time = ParseLocalTime(line.options.until).value();
    // Asked per moment because the offset may change before the deadline: if it goes from 60 to
    // 120 minutes overnight, 08:00 tomorrow is 06:00 UTC, where today's offset would give 07:00.
    const auto offsetAt = [&](std::uint64_t at) {
      const Result<std::int32_t, std::uint32_t> offset = LocalOffsetMinutes(at);
      return offset.ok() ? offset.value() : offsetNow.value();
    };
    const Result<DueTime, DueError> due = NextLocalTime(time, now, offsetAt);
    if (!due.ok()) {
      return Refuse(Format(L"%ls %ls; nothing was changed", line.options.until.c_str(),
                           DueWords(due.error())));
    }
    // A fixed moment in UTC file time, unlike forSeconds, which is a length.
    work.until = due.value().at;
    // A time of day that has come today already is tomorrow's, and the held line says so.
    work.untilTomorrow = due.value().tomorrow;
  }
  // 0 stands for no --pid. With neither a process nor a command, both branches are passed over and
  // the deadline alone ends the hold.
  if (line.options.pid != 0) {
    // Not const, since the opened process is moved out of it into work, which then owns it.
    Result<WaitedProcess, std::wstring> opened = OpenWaitedProcess(line.options.pid);
    if (!opened.ok()) return Refuse(opened.error());
    work.waited = std::move(opened.value());
    // Asked of work.waited, as opened has been moved from by now.
    work.waitedPath = work.waited.Path();
  } else if (!line.command.empty()) {
    // Looked up before the hold, so a mistyped name changes nothing.
    const Result<std::wstring, std::wstring> program = FindProgram(line);
    if (!program.ok()) return Refuse(program.error());
    // Only the path found is kept here; the command's text stays in line.command, as typed.
    work.program = program.value();
  }
  // What HoldFor returns becomes run's exit code unchanged.
  return HoldFor(line, work);
}
