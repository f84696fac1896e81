// run: reads what it was asked, finds the command, holds the buttons for the command's whole
// life, and says what came back.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "command_path.h"
#include "console.h"
#include "early_end_guard.h"
#include "events.h"
#include "file_time.h"
#include "held_run.h"
#include "hold_platform.h"
#include "hold_report.h"
#include "keep_awake.h"
#include "leave_outcomes.h"
#include "local_time.h"
#include "power_policy.h"
#include "process_wait.h"
#include "report.h"
#include "run_line.h"
#include "settings_code.h"
#include "strict_hold.h"
#include "verbs.h"
#include "what_words.h"

const wchar_t kRunUsage[] =
    L"usage: buttonlid run [--quiet] [--display] [--what LIST] [--reason TEXT] [--strict]\n"
    L"                     [--for DURATION | --until TIME] [--] COMMAND [ARGUMENTS...]\n"
    L"       buttonlid run [--quiet] [--display] [--what LIST] [--reason TEXT] [--strict]\n"
    L"                     --for DURATION | --until TIME\n"
    L"       buttonlid run [--quiet] [--display] [--what LIST] [--reason TEXT] [--strict]\n"
    L"                     [--for DURATION | --until TIME] --pid PID\n"
    L"\n"
    L"Sets the power button, lid and sleep button actions of the active power scheme to do\n"
    L"nothing, keeps the machine from sleeping when idle, runs COMMAND, and puts the actions back\n"
    L"once it and whatever it started have ended.\n"
    L"\n"
    L"  --quiet    prints only errors and warnings; otherwise one line on standard error when the\n"
    L"             actions are held and one when they are back. Standard output is the command's.\n"
    L"  --display  keeps the display on as well, for a presentation; holds idle too.\n"
    L"  --what     holds only what LIST names, one or more of lid, power-button, sleep-button and\n"
    L"             idle (the machine kept awake) joined by commas, such as lid,idle; all four\n"
    L"             without it.\n"
    L"  --reason   says why, for buttonlid status and powercfg /requests (127 characters at "
    L"most).\n"
    L"  --for      ends the hold after DURATION (90, in seconds, or 90s, 30m, 2h, 1h30m, 2d) if\n"
    L"             the command has not ended by then; the command goes on, and run still waits\n"
    L"             for it. Without a command, holds for that long; Ctrl+C ends it early.\n"
    L"  --until    as --for, up to the local time TIME: HH:MM or HH:MM:SS, the next time the\n"
    L"             clock shows it, or YYYY-MM-DDTHH:MM[:SS]. Not with --for.\n"
    L"  --pid      holds while the process PID, which already runs, lives; then exits 0.\n"
    L"  --strict   fails, exiting -1 before the command starts and leaving nothing changed, where\n"
    L"             the hold cannot be whole: a policy overrides a held action, the machine cannot\n"
    L"             be kept awake, or no start-up task can be registered.\n"
    L"  --         ends run's options, for a command whose name begins with -.\n"
    L"\n"
    L"Each option is given once at most.\n"
    L"\n"
    L"COMMAND gets the rest of the command line exactly as it was typed. A name without a path is\n"
    L"looked for in the folders of PATH only, never in the current folder: name a program there\n"
    L"as .\\NAME. Batch files, cmd's own commands, .msi packages and .ps1 scripts are not\n"
    L"programs: run them through cmd /c, msiexec /i or powershell -File.\n"
    L"\n"
    L"Exit code: the command's own, or 0 without one; -1 when run itself failed, or when\n"
    L"--strict found that the hold cannot be whole.\n";

namespace {

// What run holds for: the command's program, or a process that already runs, or a time alone.
struct HeldWork {
  std::wstring program;     // the command's program; empty without a command
  WaitedProcess waited;     // the process that --pid names, open to wait for
  std::wstring waitedPath;  // its program, if that is known
  std::uint64_t until = 0;  // the file time that --until names; 0 without it
};

// Says why the command cannot be run, with the line that would run it; before anything is
// blocked. 0 for a program that can.
int RefuseCommand(CommandFound found, const RunLine& line, const std::wstring& path) {
  const wchar_t* const typed = line.command.c_str();
  const wchar_t* const name = line.program.c_str();
  std::wstring text;
  switch (found) {
    case CommandFound::kFound:
      return 0;
    case CommandFound::kBatchFile:
      // cmd would parse the arguments again: "&", "|" or "%" in one would run as a command.
      text = Format(
          L"%ls is a batch file, whose arguments cmd would read again as commands; run it through "
          L"cmd yourself: buttonlid run cmd /c \"%ls\"",
          path.c_str(), typed);
      break;
    case CommandFound::kInstallerPackage:
      text = Format(
          L"%ls is an installer package, not a program; install it with msiexec: buttonlid run "
          L"msiexec /i %ls",
          path.c_str(), typed);
      break;
    case CommandFound::kPowerShellScript:
      text = Format(
          L"%ls is a PowerShell script, not a program; run it with PowerShell: buttonlid run "
          L"powershell -File %ls",
          path.c_str(), typed);
      break;
    case CommandFound::kNotAProgram:
      text = Format(L"%ls is not a program but %ls", path.c_str(), DescribeFile(path));
      break;
    case CommandFound::kDevice:
      text = Format(L"%ls is a device, not a program", name);
      break;
    case CommandFound::kNotAFile:
      text = Format(L"%ls is not a regular file", path.c_str());
      break;
    case CommandFound::kCmdBuiltIn:
      text = Format(
          L"%ls is a command of cmd, not a program; run it through cmd: buttonlid run cmd /c %ls",
          name, typed);
      break;
    case CommandFound::kInCurrentFolder:
      text = Format(
          L"%ls is not a program in the folders of PATH; the one in the current folder runs only "
          L"when named so: buttonlid run .\\%ls",
          name, typed);
      break;
    case CommandFound::kNotFound:
      text = Format(L"could not find the program %ls", name);
      break;
  }
  return Refuse(text + L"; nothing was changed");
}

// The program that the command names, or the refusal: `*path` receives it. Returns 0 when found.
int FindProgram(const RunLine& line, std::wstring* path) {
  // Unquoted, Windows would try the first word alone first: C:\Tools\My.exe for C:\Tools\My Apps.
  if (const std::size_t length = UnquotedPathLength(line.command)) {
    const std::wstring quoted = line.command.substr(0, length);
    return Refuse(Format(
        L"\"%ls\" is one path with spaces; put it in quotes: buttonlid run \"%ls\"%ls; nothing "
        L"was changed",
        quoted.c_str(), quoted.c_str(), line.command.substr(length).c_str()));
  }
  return RefuseCommand(FindCommand(line.program, path), line, *path);
}

// Reports a hold that could not be joined, and leaves a trail of a 0 that could not be written:
// the one failure of a join that leaves a change behind to tell of. Returns -1.
int ReportJoinFailed(const JoinResult& joined, What what) {
  const HoldError& error = joined.status.error();
  switch (error.failure) {
    case HoldFailure::kTooManyHolders:
      return Refuse(L"too many runs hold the actions at once; nothing was changed");
    case HoldFailure::kTooManySchemes:
      return Refuse(L"too many power schemes are held at once; nothing was changed");
    case HoldFailure::kTooLarge:
      return ReportTooLarge(joined.before);
    case HoldFailure::kZero: {
      NoticeRefusedValues(joined.refused);
      const std::wstring failure = ZeroFailedText(error.status, joined.putBackStatus, joined.before,
                                                  joined.alone    ? ZeroedBy::kThisAlone
                                                  : joined.partly ? ZeroedBy::kOthersPartly
                                                                  : ZeroedBy::kOthersToo,
                                                  what, joined.shared);
      PrintFailure(failure);
      TrailFailure(L"buttonlid run", failure);
      return -1;
    }
    case HoldFailure::kLockNotOurs:
      return Refuse(
          L"the lock that runs share is taken by something that is not buttonlid's; nothing was "
          L"changed");
    case HoldFailure::kNewerRecord:
      return Refuse(std::wstring(kNewerRecordWords) +
                    L", and does not join its hold; run the newer buttonlid; nothing was changed");
    case HoldFailure::kUnreadable:
      return Refuse(
          L"the record of the hold cannot be read (another buttonlid's, or damaged), so what an "
          L"orphaned hold holds is not known; buttonlid recover removes it; nothing was changed");
    case HoldFailure::kLock:
    case HoldFailure::kRecordRead:
    case HoldFailure::kRecordWrite:
    case HoldFailure::kRead:
    case HoldFailure::kPutBack:
      break;
  }
  return FailHold(error, L"nothing was changed");
}

// A record that could not be read, which the join kept the bytes of and removed: told as recover
// tells it, so that what it held can still be put back by hand.
void ReportSetAside(const HoldRecord& found) {
  PrintError(
      L"buttonlid: the record of the hold could not be read and was removed; nothing was written "
      L"from it; its bytes are kept as HoldDamaged until buttonlid recover removes them\n");
  const std::vector<std::wstring> lines = WhatItHeld(Salvage(found));
  for (const std::wstring& line : lines) PrintError(L"  %ls\n", line.c_str());
  TrailRecordRemoved(L"buttonlid run, which kept its bytes as HoldDamaged", lines);
}

// What stands, or not, for the actions after a power loss during the hold that this run made: one
// line, which the README explains.
void ReportStartupTask(const TaskResult& task) {
  if (task.outcome == TaskOutcome::kRegistered) return;
  PrintError(L"buttonlid: no start-up task (%ls): a power loss leaves them held\n",
             WhyNoStartupTask(task).c_str());
}

// "1h30m", "90s", "2d": days, hours, minutes and seconds, each left out where it is 0, as --for
// takes them.
std::wstring DurationText(std::uint32_t seconds) {
  std::wstring text;
  if (seconds >= 86400) text += Format(L"%ud", seconds / 86400);
  if (seconds % 86400 >= 3600) text += Format(L"%uh", seconds % 86400 / 3600);
  if (seconds % 3600 >= 60) text += Format(L"%um", seconds % 3600 / 60);
  if (seconds % 60 != 0) text += Format(L"%us", seconds % 60);
  return text;
}

// "until the command ends", "until process 1234 ends, for 2h at most", "for 90s",
// "until the command ends or 14:30 at the latest", "until 14:30".
std::wstring HeldUntil(const RunLine& line) {
  const RunOptions& options = line.options;
  std::wstring until = !line.command.empty() ? L"until the command ends"
                       : options.pid != 0    ? Format(L"until process %u ends", options.pid)
                                             : L"";
  if (options.forSeconds != 0) {
    const std::wstring duration = DurationText(options.forSeconds);
    until += until.empty() ? L"for " + duration : L", for " + duration + L" at most";
    if (options.forByPolicy) until += L", as the policy MaxHoldMinutes sets";
  }
  if (!options.until.empty()) {
    until +=
        until.empty() ? L"until " + options.until : L" or " + options.until + L" at the latest";
  }
  return until;
}

// The lines that say the hold stands, before the command starts: they ask nothing of the system
// that the join did not already.
void ReportHeld(const JoinResult& joined, const HeldRun& held, const RunLine& line) {
  if (!line.options.quiet) {
    const What what = line.options.what;
    const SlotSet slots = what.Slots();
    std::wstring text = HeldWords(what, HeldUntil(line), Naming::kShort);
    if (!slots.Empty()) {
      text += (OneAction(what) ? L"; it was " : L"; they were ") + ValuesText(joined.before, slots);
    }
    // The code writes all six: given only where the hold holds all six, so that it never writes
    // back an action that this run did not hold, and someone may have set since.
    if (slots == SlotSet::All()) {
      text +=
          Format(L" (settings code %08X)", static_cast<unsigned>(SettingsCodeOf(joined.before)));
    }
    PrintError(L"buttonlid: %ls\n", text.c_str());
  }
  if (held.task() && !line.options.quiet) ReportStartupTask(*held.task());
}

// How the hold ended at its deadline, for the event.
HoldEnded TimeUp(const RunOptions& options) {
  if (!options.until.empty()) return HoldEnded::kTimeCame;
  return options.forByPolicy ? HoldEnded::kPolicyTimeUp : HoldEnded::kTimeUp;
}

// Tells of the leave that gave `left`, its outcome decided once: on standard error, and in the
// event log unless the end of the console or the session told of it first. Returns the outcome.
LeaveOutcome TellLeft(const HeldRun& held, const JoinResult& joined, const LeaveResult& left,
                      const RunOptions& options, Ended ended, const LeaveCause& cause) {
  const LeaveOutcome outcome = OutcomeOf(left);
  const LeaveWords words{left, joined.before, options.what};
  const std::wstring failure = LeaveFailureText(outcome, words);
  ReportLeft(outcome, words, options, ended, failure);
  if (!held.LeftEarly()) {
    TrailLeave(outcome, held.member().entry, joined.adopted, left.cameBack, failure, cause);
  }
  return outcome;
}

// The trail of a leave that the end of the console or the session made: the main thread, which
// would write it, does not get to. Nothing is printed: the console or the session goes away, and
// the main thread may be printing.
class TrailEarlyLeave final : public EarlyLeave {
 public:
  TrailEarlyLeave(const HeldRun& held, const JoinResult& joined, const std::wstring& until)
      : held_(held), joined_(joined), until_(until) {}

  // The event of the hold, written in a write phase so that an early end, which runs with the
  // phases locked, finds it either written or not begun.
  void TrailHeldOnce(const EarlyEndGuard& guard) {
    const EarlyEndGuard::UncutWrites uncut(guard);
    TrailHeldIfNotYet();
  }

  void Left(const LeaveResult& left, EarlyEnd why) override {
    // The command starts before the event of the hold is written: an end in between tells of the
    // hold first, so that the events come in the same order as when the run lives on.
    TrailHeldIfNotYet();
    const LeaveOutcome outcome = OutcomeOf(left);
    TrailLeave(
        outcome, held_.member().entry, joined_.adopted, left.cameBack,
        LeaveFailureText(outcome, {left, joined_.before, What::Of(held_.member().entry.what)}),
        CauseOf(why));
  }

 private:
  void TrailHeldIfNotYet() {
    if (heldTold_) return;
    TrailHeld(held_.member(), until_);
    heldTold_ = true;
  }

  const HeldRun& held_;
  const JoinResult& joined_;
  const std::wstring until_;
  bool heldTold_ = false;  // read and written in a write phase only
};

// The power request: named by the reason given and the program only, since a command's
// arguments may hold what others should not read.
std::wstring AwakeReason(const RunLine& line, const HeldWork& work) {
  const std::wstring reason = ShownSafely(line.options.reason);
  std::wstring text = reason.empty() ? L"" : reason + L" - ";
  const What what = line.options.what;
  text += what.Slots().Empty() ? L"buttonlid keeps the machine awake "
          : what.Slots() == SlotSet::All()
              ? L"buttonlid holds the power button, lid and sleep button "
              : L"buttonlid holds " + ActionsNamed(what, Naming::kFull) + L" ";
  if (!work.program.empty()) return text + L"while this runs: " + work.program;
  if (work.waited.open()) {
    return text + Format(L"while process %u runs", line.options.pid) +
           (work.waitedPath.empty() ? L"" : L": " + work.waitedPath);
  }
  return text + L"for a time";
}

// The upkeep of the hold while run waits: while the hold lasts, a scheme made active meanwhile is
// held too, and a held action that someone sets meanwhile is told of once; the user's choice
// stands. At the deadline of --for or --until, while the command goes on, the hold ends, and the
// machine may sleep again. --until's is a wall-clock time, looked at each second, so that a clock
// set meanwhile (summer time, a time sync) still ends the hold when the clock shows it.
class HoldUpkeep final : public WhileWaiting {
 public:
  HoldUpkeep(HeldRun& held, std::optional<KeepAwake>& awake, const RunLine& line,
             const JoinResult& joined, std::uint64_t deadline, std::uint64_t until,
             const std::function<void()>& besideTheCommand)
      : held_(held),
        awake_(awake),
        line_(line),
        joined_(joined),
        deadline_(deadline),
        until_(until),
        besideTheCommand_(besideTheCommand) {}

  void Started(OutsideJob outside, std::uint32_t status) override {
    besideTheCommand_();
    if (outside == OutsideJob::kNo) return;
    held_.HoldWhileItRunsOnly();
    const std::wstring why =
        outside == OutsideJob::kNameTaken
            ? L"the name of its job was taken first by something that is not buttonlid's"
        : status == 0 ? L"could not put the command in its job"
                      : CouldNotText(L"put the command in its job", status);
    // Not quiet: what the hold rests on is less than the README promises.
    PrintError(
        L"buttonlid: %ls; the hold lasts while this run runs, and should it be ended, the actions "
        L"come back while the command may work on\n",
        why.c_str());
    TrailOutsideJob(held_.member().entry, why);
  }

  void EverySecond() override {
    if ((deadline_ != 0 && SteadyMs() >= deadline_) || (until_ != 0 && TimeNow() >= until_)) {
      const LeaveResult left = held_.Leave();
      // Not begun (no lock, no record read): tried again a second later, and at the end.
      if (held_.In()) return;
      deadline_ = 0;
      until_ = 0;
      awake_.reset();
      deadlineLeave_ = TellLeft(held_, joined_, left, line_.options, Ended::kAtTheDeadline,
                                {TimeUp(line_.options), std::nullopt});
      return;
    }
    const SlotValues set = held_.Follow();
    set.slots.ForEach([&](int slot) {
      const std::uint32_t value = set.values[slot];
      TrailSetMeanwhile(held_.member().entry, slot, value);
      PrintError(L"buttonlid: %ls was set to %u (%ls) while the %ls; it keeps that value\n",
                 kActions[slot].words, value, ValueMeaning(value).c_str(),
                 line_.command.empty() ? L"hold lasts" : L"command runs");
    });
  }

  // The hold ended at the deadline: how its leave ended.
  std::optional<LeaveOutcome> deadlineLeave() const { return deadlineLeave_; }

 private:
  HeldRun& held_;
  std::optional<KeepAwake>& awake_;
  const RunLine& line_;
  const JoinResult& joined_;
  std::uint64_t deadline_;
  std::uint64_t until_;
  const std::function<void()>& besideTheCommand_;
  std::optional<LeaveOutcome> deadlineLeave_;
};

// Without a command: waits for the process, the deadline or Ctrl+C, whichever comes first, and
// says which it was. `until`, a wall-clock time, is looked at each second at least.
HoldEnded WaitAlone(const WaitedProcess& process, std::uint64_t deadline, std::uint64_t until,
                    const EarlyEndGuard& guard, WhileWaiting& meanwhile) {
  constexpr std::uint64_t kSecondMs = 1000;
  std::uint64_t due = SteadyMs() + kSecondMs;
  while (!guard.Interrupted()) {
    const std::uint64_t now = SteadyMs();
    if (deadline != 0 && now >= deadline) return HoldEnded::kTimeUp;
    if (until != 0 && TimeNow() >= until) return HoldEnded::kTimeCame;
    if (now >= due) {
      meanwhile.EverySecond();
      due = now + kSecondMs;
    }
    std::uint64_t wait = due - std::min(now, due);
    if (deadline != 0) wait = std::min(wait, deadline - now);
    if (process.WaitForEnd(static_cast<std::uint32_t>(std::min(wait, kSecondMs)))) {
      return HoldEnded::kProcessEnded;
    }
  }
  return HoldEnded::kInterrupted;
}

// The line of a hold that --strict refuses: why, that the command was not started, and `state`,
// what the actions are left as, where that is known.
std::wstring NotWholeText(const std::wstring& why, const RunLine& line, const wchar_t* state) {
  std::wstring text = L"the hold cannot be whole (--strict): " + why;
  if (!line.command.empty()) text += L"; the command was not started";
  if (state != nullptr) text += (line.command.empty() ? L"; " : L", and ") + std::wstring(state);
  return text;
}

// Leaves a hold that --strict refuses once joined, through the one leave, so that what another
// run holds stays held; says why, and after it a failure of the leave. Returns -1.
int LeaveNotWhole(HeldRun& held, const JoinResult& joined, const RunLine& line,
                  const std::wstring& why) {
  const LeaveResult left = held.Leave();
  const std::wstring failure =
      LeaveFailureText(OutcomeOf(left), {left, joined.before, line.options.what});
  const std::wstring text =
      NotWholeText(why, line, failure.empty() ? L"the actions are as they were" : nullptr);
  PrintFailure(text);
  TrailRunFailed(held.member().entry, text);
  NoticeRefusedValues(left.refused);
  if (!failure.empty()) {
    PrintFailure(failure);
    TrailRunFailed(held.member().entry, failure);
  }
  return -1;
}

// Holds the buttons for what `line` asks: the life of the command, of the process waited for,
// or a time.
int HoldFor(const RunLine& line, const HeldWork& work) {
  // --strict looks before the join at what it can, so that its refusal writes nothing: the
  // policies, which the join does not change, and the power request, which writes nothing and
  // goes with this process. Whether a start-up task stands is known only after the join.
  StrictFound found{line.options.what, {}, 0, std::nullopt};
  std::optional<HoldPolicies> policiesRead;
  std::optional<KeepAwake> awake;
  if (line.options.strict) {
    policiesRead = ReadHoldPolicies();
    found.policies = *policiesRead;
    // The policies first: a refusal for them asks nothing of the system.
    if (found.what.Has(What::kIdle) && WhyNotWhole(found).empty()) {
      awake.emplace(AwakeReason(line, work), line.options.display);
      found.awakeStatus = awake->status();
    }
    if (const std::wstring why = WhyNotWhole(found); !why.empty()) {
      const std::wstring text = NotWholeText(why, line, L"nothing was changed");
      PrintFailure(text);
      TrailFailure(L"buttonlid run", text);
      return -1;
    }
  }
  // Told once every refusal is past: a run that is refused holds for no time to cut.
  if (!line.policyNotice.empty()) PrintError(L"buttonlid: %ls\n", line.policyNotice.c_str());
  // In place before the hold is joined, so that a console closed meanwhile still puts back.
  EarlyEndGuard guard;
  // With no command of its own, Ctrl+C is this process's: it ends the hold early.
  if (line.command.empty()) guard.InterruptOnCtrlC();
  HeldRun held(guard);
  const RunOptions& options = line.options;
  // Counted from the moment the entry's since and until are, before the join's waits.
  const std::uint64_t deadline =
      options.forSeconds == 0 ? 0 : SteadyMs() + std::uint64_t{options.forSeconds} * 1000;
  HolderDetails details;
  details.command = work.waited.open() ? work.waitedPath : line.command;
  details.reason = options.reason;
  details.display = options.display;
  details.what = options.what;
  details.forSeconds = options.forSeconds;
  // The entry's until, for status; the hold itself ends by the wall clock.
  if (work.until != 0) {
    const std::uint64_t now = TimeNow();
    const std::uint32_t untilSeconds =
        work.until > now
            ? static_cast<std::uint32_t>((work.until - now + kFileTimeSecond - 1) / kFileTimeSecond)
            : 1;
    // MaxHoldMinutes' cap, where it comes sooner, is the deadline that status shows.
    details.forSeconds =
        options.forSeconds != 0 ? std::min(options.forSeconds, untilSeconds) : untilSeconds;
  }
  details.waitedFor = options.pid;
  // Made beside the join, for the command to start in as soon as the actions are held; empty, it
  // counts for nothing to other buttonlid processes, and goes with this one.
  std::optional<CommandJob> job;
  if (!work.program.empty()) job.emplace(ThisRunsJobName());
  const JoinResult joined = held.Join(details);
  // Told also where the join failed after it: the record is gone all the same.
  if (joined.setAside) ReportSetAside(*joined.setAside);
  if (!joined.status.ok()) return ReportJoinFailed(joined, options.what);
  // The start-up task is registered once the join's record stands: whether one does is known only
  // now, and --strict leaves the hold again where it does not.
  if (options.strict) {
    found.task = held.task();
    if (const std::wstring why = WhyNotWhole(found); !why.empty()) {
      return LeaveNotWhole(held, joined, line, why);
    }
  }
  TrailEarlyLeave early(held, joined, HeldUntil(line));
  held.TellEarlyLeaveTo(&early);
  ReportHeld(joined, held, line);
  // What the hold does not rest on, done once the command has started so that the command does
  // not wait for it; standard error and the log get it in the same order as ever. Safe meanwhile:
  // the console handler and the window listen since before the join, so an early end puts back
  // all the same; that end writes the event of the hold first if it is not yet written (see
  // TrailEarlyLeave); the policies only add notices; and the idle timer counts minutes, so the
  // power request stands long before it could let the machine sleep. With --strict, the policies
  // and the power request were had before the join.
  const std::function<void()> besideTheCommand = [&] {
    early.TrailHeldOnce(guard);
    // Read once: standard error and the event log tell of the same policies.
    const HoldPolicies policies =
        BearingOn(policiesRead ? *policiesRead : ReadHoldPolicies(), options.what);
    PrintPolicyNotices(policies.actions);
    PrintSleepAfterPolicyNotice(policies.sleepAfter);
    TrailPolicies(policies);
    // A run that does not hold idle leaves sleep to the machine; with --strict, the power request
    // was made before the join.
    if (!options.what.Has(What::kIdle) || awake) return;
    awake.emplace(AwakeReason(line, work), options.display);
    if (awake->status() != 0) {
      Fail(L"keep the machine awake", awake->status(), L"it may sleep when idle");
    }
  };
  int exitCode = 0;
  LeaveCause cause{HoldEnded::kCommandEnded, std::nullopt};
  if (work.program.empty()) {
    besideTheCommand();
    HoldUpkeep upkeep(held, awake, line, joined, 0, 0, besideTheCommand);
    cause.why = WaitAlone(work.waited, deadline, work.until, guard, upkeep);
    if (cause.why == HoldEnded::kTimeUp) cause.why = TimeUp(options);
  } else {
    std::vector<wchar_t> commandLine(line.command.begin(), line.command.end());
    commandLine.push_back(L'\0');
    HoldUpkeep upkeep(held, awake, line, joined, deadline, work.until, besideTheCommand);
    const ChildOutcome child = RunChild(work.program.c_str(), commandLine.data(), *job, upkeep);
    exitCode = static_cast<int>(child.exitCode);
    cause = {HoldEnded::kCommandEnded, child.exitCode};
    if (!child.started) {
      cause = {HoldEnded::kNotStarted, std::nullopt};
      // Told of as when the command started, before the failure.
      besideTheCommand();
      // Run's own failure, after the hold was taken: the leave below puts the actions back.
      const std::wstring failure = FailureText(Format(L"start %ls", work.program.c_str()),
                                               child.startError, L"", work.program.c_str());
      exitCode = PrintFailure(failure);
      TrailRunFailed(held.member().entry, failure);
    }
    if (const std::optional<LeaveOutcome> ended = upkeep.deadlineLeave()) {
      return FailsTheRun(*ended) ? -1 : exitCode;
    }
  }
  awake.reset();
  const LeaveResult left = held.Leave();
  held.TellEarlyLeaveTo(nullptr);
  return FailsTheRun(TellLeft(held, joined, left, options, Ended::kWithTheWork, cause)) ? -1
                                                                                        : exitCode;
}

// Opens the process that --pid names, or says why it cannot be waited for. 0 when it is open.
int OpenWaitedProcess(const RunLine& line, HeldWork* work) {
  const std::uint32_t pid = line.options.pid;
  if (pid == OwnProcessId()) {
    return Refuse(Format(L"process %u is this buttonlid; nothing was changed", pid));
  }
  OpenedProcess opened = OpenProcessToWait(pid);
  if (!opened.process.open()) {
    return opened.status == kNoSuchProcess
               ? Refuse(Format(L"there is no process %u; nothing was changed", pid))
               : Refuse(CouldNotText(Format(L"wait for process %u", pid), opened.status, nullptr) +
                        L"; nothing was changed");
  }
  work->waited = std::move(opened.process);
  work->waitedPath = work->waited.Path();
  return 0;
}

// Every run while a policy is set that cannot be read: what it asks is then not known. 0 where
// every policy set can be read.
int RefuseUnreadablePolicies(const RunPolicies& policies) {
  if (policies.unreadable.empty()) return 0;
  std::wstring text = L"the policy ";
  for (const UnreadablePolicy& policy : policies.unreadable) {
    text += (&policy == &policies.unreadable.front() ? L"" : L"; the policy ") +
            UnreadablePolicyWords(policy);
  }
  return Refuse(text + L"; no run may hold until " +
                (policies.unreadable.size() == 1 ? L"it is" : L"they are") +
                L" set right; nothing was changed");
}

// The policy AllowedWhat: a run that asks to hold more than it allows is refused, and every run
// while it cannot be read, since what it allows is then not known. 0 for a run that may hold.
int RefuseWhatIsNotAllowed(What asked, const RunPolicies& policies) {
  if (!policies.allowedWhat) return 0;
  const Result<What, WhatListError> allowed = ParseWhatList(*policies.allowedWhat);
  if (!allowed.ok()) {
    return Refuse(
        L"the policy AllowedWhat is set to something other than lid, power-button, sleep-button "
        L"or idle joined by commas, so what it allows cannot be read, and no run may hold until it "
        L"is set right; nothing was changed");
  }
  if (allowed.value().Covers(asked)) return 0;
  return Refuse(
      Format(L"the policy AllowedWhat allows only %ls; this run asks for %ls too%ls; "
             L"nothing was changed",
             WhatList(allowed.value()).c_str(), WhatList(asked.Without(allowed.value())).c_str(),
             asked == What::All() ? L" (--what asks for less)" : L""));
}

}  // namespace

// The line as the policies leave it: MaxHoldMinutes gives a run with no --for its deadline and
// cuts a longer --for to it. Said even with --quiet: the run holds for less than it was asked to.
RunLine UnderPolicies(RunLine line, const RunPolicies& policies) {
  if (!policies.maxHoldMinutes) return line;
  const std::uint32_t cap = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{*policies.maxHoldMinutes} * 60, kMaxForSeconds));
  RunOptions& options = line.options;
  if (options.forSeconds != 0 && options.forSeconds <= cap) return line;
  line.policyNotice =
      L"the policy MaxHoldMinutes ends this hold after " + DurationText(cap) +
      (options.forSeconds == 0 ? L""
                               : L", not " + DurationText(options.forSeconds) + L" as --for asks");
  options.forSeconds = cap;
  options.forByPolicy = true;
  return line;
}

int Run(const wchar_t* commandLine) {
  const RunLine typed = ParseRunLine(commandLine);
  switch (typed.kind) {
    case RunLine::Kind::kHelp:
      PrintOut(L"%ls", kRunUsage);
      return 0;
    case RunLine::Kind::kUsage:
      PrintError(L"%ls", kRunUsage);
      return -1;
    case RunLine::Kind::kRefused:
      return Refuse(typed.refusal);
    case RunLine::Kind::kRequest:
      break;
  }
  const RunPolicies policies = ReadRunPolicies();
  if (const int refused = RefuseUnreadablePolicies(policies)) return refused;
  if (policies.requireReason && typed.options.reason.empty()) {
    return Refuse(
        L"the policy RequireReason asks every run to say why with --reason TEXT; nothing was "
        L"changed");
  }
  if (const int refused = RefuseWhatIsNotAllowed(typed.options.what, policies)) return refused;
  const RunLine line = UnderPolicies(typed, policies);
  // The process waited for is let go of once the hold has ended.
  HeldWork work;
  if (!line.options.until.empty()) {
    const std::uint64_t now = TimeNow();
    const std::optional<std::int32_t> offsetNow = LocalOffsetMinutes(now);
    if (!offsetNow) return Refuse(L"the local time zone cannot be read; nothing was changed");
    // ParseRunLine took --until only as a time that parses.
    const Result<std::uint64_t, DueError> due = NextLocalTime(
        ParseLocalTime(line.options.until).value(), now,
        [&](std::uint64_t at) { return LocalOffsetMinutes(at).value_or(*offsetNow); });
    if (!due.ok()) {
      return Refuse(Format(L"%ls has passed or is more than a year ahead; nothing was changed",
                           line.options.until.c_str()));
    }
    work.until = due.value();
  }
  if (line.options.pid != 0) {
    if (const int refused = OpenWaitedProcess(line, &work)) return refused;
  } else if (!line.command.empty()) {
    if (const int refused = FindProgram(line, &work.program)) return refused;
  }
  return HoldFor(line, work);
}
