#include "run_hold.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "awake_by_source.h"
#include "child_process.h"
#include "console.h"
#include "early_end_guard.h"
#include "events.h"
#include "file_time.h"
#include "held_run.h"
#include "hold_platform.h"
#include "hold_report.h"
#include "keep_awake.h"
#include "leave_outcomes.h"
#include "power_policy.h"
#include "power_supply.h"
#include "report.h"
#include "run_report.h"
#include "strict_hold.h"

namespace {

// Whole seconds from now until the file time `until`, at least 1.
std::uint32_t SecondsUntil(std::uint64_t until) {
  const std::uint64_t now = TimeNow();
  return until > now
             ? static_cast<std::uint32_t>((until - now + kFileTimeSecond - 1) / kFileTimeSecond)
             : 1;
}

// What run's lines say it holds for.
HeldFor HeldForOf(const RunLine& line, const HeldWork& work) {
  const RunOptions& options = line.options;
  HeldFor heldFor;
  heldFor.command = !line.command.empty();
  heldFor.pid = options.pid;
  heldFor.forSeconds = options.forSeconds;
  heldFor.forByPolicy = options.forByPolicy;
  heldFor.forAsked = options.forAsked;
  heldFor.until = options.until;
  if (work.until != 0) heldFor.untilSeconds = SecondsUntil(work.until);
  heldFor.untilTomorrow = work.untilTomorrow;
  // The power request keeps the display on only where it keeps the machine awake.
  heldFor.display = options.display && options.what.Has(What::kIdle);
  return heldFor;
}

// The power request's name, for what `work` is.
std::wstring AwakeReasonOf(const RunLine& line, const HeldWork& work) {
  return AwakeReason(line.options.reason, HoldsOf(line.options.what, line.options.on), work.program,
                     work.waited.open() ? line.options.pid : 0, work.waitedPath);
}

// The options as the deadline that ended the hold leaves them, for the words and the event that
// say whose time it was: without --until where --for's time or the policy's came first.
RunOptions EndedBy(RunOptions options, bool untilCame) {
  if (!untilCame) options.until.clear();
  return options;
}

// How the hold ended at its deadline, for the event.
HoldEnded TimeUp(const RunOptions& endedBy) {
  if (!endedBy.until.empty()) return HoldEnded::kTimeCame;
  return endedBy.forByPolicy ? HoldEnded::kPolicyTimeUp : HoldEnded::kTimeUp;
}

// Tells of the leave that gave `left`, its outcome decided once: on standard error, and in the
// event log unless the end of the console or the session told of it first. Returns the outcome.
LeaveOutcome TellLeft(const HeldRun& held, const JoinResult& joined, const LeaveResult& left,
                      const RunOptions& options, Ended ended, const LeaveCause& cause) {
  const LeaveOutcome outcome = OutcomeOf(left);
  const LeaveWords words{left, joined.before, held.member().entry.what};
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

  // The event of a hold taken again after it was let go at the battery floor, as `supply` finds
  // the machine.
  void TrailTakenAgain(const EarlyEndGuard& guard, const PowerSupply& supply) {
    const EarlyEndGuard::UncutWrites uncut(guard);
    ::TrailTakenAgain(held_.member(), supply, until_);
  }

  void Left(const LeaveResult& left, EarlyEnd why) override {
    // The command starts before the event of the hold is written: an end in between tells of the
    // hold first, so that the events come in the same order as when the run lives on.
    TrailHeldIfNotYet();
    const LeaveOutcome outcome = OutcomeOf(left);
    TrailLeave(outcome, held_.member().entry, joined_.adopted, left.cameBack,
               LeaveFailureText(outcome, {left, joined_.before, held_.member().entry.what}),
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

// Tells of a hold that could not be joined, and leaves a trail of a 0 that could not be written:
// the one failure of a join that leaves a change behind to tell of. Returns kExitNothingRan.
int JoinFailed(const JoinResult& joined, HeldSlots what) {
  const bool zero = joined.status.error().failure == HoldFailure::kZero;
  if (zero) NoticeRefusedValues(joined.refused);
  const std::wstring failure = JoinFailedText(joined, what);
  PrintFailure(failure);
  if (zero) TrailFailure(L"buttonlid run", failure);
  return kExitNothingRan;
}

// A record that could not be read, which the join kept the bytes of and removed: told on standard
// error and in the event log.
void TellSetAside(const HoldRecord& found) {
  TrailRecordRemoved(L"buttonlid run, which kept its bytes as HoldDamaged", ReportSetAside(found));
}

// The leave of a run that let go at its battery floor, at its deadline or at the end of its work:
// its entry, which holds nothing, goes. Only a failure to put back what no run holds is told, as at
// any leave; a leave not begun leaves an entry that goes once this process has ended. Returns the
// outcome that run's exit code goes by: `letGo`'s where it failed, otherwise this leave's.
LeaveOutcome LeaveLetGo(HeldRun& held, const JoinResult& joined, const RunOptions& options,
                        LeaveOutcome letGo, const LeaveCause& cause) {
  const LeaveResult left = held.Leave();
  const LeaveOutcome outcome = OutcomeOf(left);
  if (outcome == LeaveOutcome::kNotBegun || !FailsTheRun(outcome)) return letGo;
  RunOptions quiet = options;
  quiet.quiet = true;
  TellLeft(held, joined, left, quiet, Ended::kWithTheWork, cause);
  return FailsTheRun(letGo) ? letGo : outcome;
}

// A run's battery floor, and what taking the hold again needs.
struct FloorWatch {
  std::uint32_t floor;  // 0: none
  PowerSupply supply;   // as last read; a read that fails keeps it
  const HolderDetails& details;
  TrailEarlyLeave& early;
  const EarlyEndGuard& guard;
};

// The upkeep of the hold while run waits: while the hold lasts, a scheme made active meanwhile is
// held too, and a held action that someone sets meanwhile is told of once; the user's choice
// stands. At the deadline of --for or --until, while the command goes on, the hold ends, and the
// machine may sleep again. --until's is a wall-clock time, looked at each second, so that a clock
// set meanwhile (summer time, a time sync) still ends the hold when the clock shows it. With a
// battery floor, the run lets go at the floor (LetGoOfHold: its entry stays, holding nothing, and
// what it alone held comes back under the put-back rules, so that what another run holds stays
// held and a value set meanwhile stands), and takes the hold again in the same entry on mains or
// above it. A run that holds idle on one power source alone makes its power request while the
// machine runs on that source, and ends it when it goes.
class HoldUpkeep final : public WhileWaiting {
 public:
  HoldUpkeep(HeldRun& held, AwakeBySource& awakeBySource, const RunLine& line, JoinResult& joined,
             std::uint64_t deadline, std::uint64_t until,
             const std::function<void()>& besideTheCommand, FloorWatch& floor)
      : held_(held),
        awakeBySource_(awakeBySource),
        line_(line),
        joined_(joined),
        deadline_(deadline),
        until_(until),
        besideTheCommand_(besideTheCommand),
        floor_(floor) {}

  void Started(OutsideJob outside, std::uint32_t status) override {
    besideTheCommand_();
    if (outside == OutsideJob::kNo) return;
    outside_ = true;
    held_.HoldWhileItRunsOnly();
    outsideWhy_ = OutsideJobText(outside, status);
    ReportOutsideJob(outsideWhy_);
    // A run below its floor at the start has no entry yet to name: its event comes at its join.
    if (held_.In()) TrailOutsideJob(held_.member().entry, outsideWhy_);
  }

  void EverySecond() override {
    const bool untilCame = until_ != 0 && TimeNow() >= until_;
    if ((deadline_ != 0 && SteadyMs() >= deadline_) || untilCame) {
      // The deadline ends the hold for good: the floor does not take it again.
      timeUp_ = true;
      // Let go at the floor: its entry goes.
      if (!held_.In()) {
        if (held_.LetGoNow()) {
          letGo_ = LeaveLetGo(held_, joined_, line_.options, *letGo_,
                              {TimeUp(EndedBy(line_.options, untilCame)), std::nullopt});
        }
        deadline_ = 0;
        until_ = 0;
        return;
      }
      const LeaveResult left = held_.Leave();
      // Not begun (no lock, no record read): tried again a second later, and at the end.
      if (held_.In()) return;
      deadline_ = 0;
      until_ = 0;
      awakeBySource_.Follow(floor_.supply.onMains, false);
      const RunOptions endedBy = EndedBy(line_.options, untilCame);
      deadlineLeave_ = TellLeft(held_, joined_, left, endedBy, Ended::kAtTheDeadline,
                                {TimeUp(endedBy), std::nullopt});
      return;
    }
    const bool floorWatched = floor_.floor != 0 && !timeUp_;
    // Read once a second at most, outside the record's lock, where the follow step runs already.
    if (floorWatched || (awakeBySource_.GoesBySource() && held_.In())) {
      if (const Result<PowerSupply, std::uint32_t> read = ReadPowerSupply(); read.ok()) {
        floor_.supply = read.value();
      }
    }
    if (floorWatched) KeepToTheFloor();
    awakeBySource_.Follow(floor_.supply.onMains, held_.In());
    const SlotValues set = held_.Follow();
    set.slots.ForEach([&](int slot) {
      const std::uint32_t value = set.values[slot];
      TrailSetMeanwhile(held_.member().entry, slot, value);
      ReportSetMeanwhile(slot, value, !line_.command.empty());
    });
  }

  // The hold ended at the deadline: how its leave ended.
  std::optional<LeaveOutcome> deadlineLeave() const { return deadlineLeave_; }
  // The hold was let go at the floor and not taken again: how that leave ended.
  std::optional<LeaveOutcome> letGo() const { return letGo_; }

 private:
  void KeepToTheFloor() {
    if (!HoldsAboveFloor(floor_.supply, floor_.floor)) {
      tryAgain_ = true;
      if (held_.In()) LetGoAtTheFloor();
    } else if (!held_.In() && tryAgain_) {
      TakeAgain();
    }
  }

  void LetGoAtTheFloor() {
    const LeaveResult left = held_.LetGo();
    // Not begun (no lock, no record read): tried again a second later.
    if (!held_.LetGoNow()) return;
    // The power request ends as the step goes on: the run holds nothing.
    ReportLetGoAtFloor(*floor_.supply.percent, floor_.floor, !line_.command.empty());
    // The line above says what came back; a failure, or a record taken away, is told as ever.
    RunOptions quiet = line_.options;
    quiet.quiet = true;
    const LeaveOutcome outcome = OutcomeOf(left);
    const LeaveWords words{left, joined_.before, held_.member().entry.what};
    const std::wstring failure = LeaveFailureText(outcome, words);
    ReportLeft(outcome, words, quiet, Ended::kWithTheWork, failure);
    // A failure is event 300, as at a leave; otherwise event 108 tells the let go, once.
    if (failure.empty()) {
      TrailLetGo(held_.member().entry, floor_.supply, left.cameBack);
    } else {
      TrailLeave(outcome, held_.member().entry, joined_.adopted, left.cameBack, failure,
                 {HoldEnded::kBatteryFloor, std::nullopt});
    }
    letGo_ = outcome;
  }

  // On mains or above the floor: a run that let go takes the hold again in its entry; one that was
  // below its floor from the start joins for the first time.
  void TakeAgain() {
    const bool letGo = held_.LetGoNow();
    JoinResult again = letGo ? held_.TakeAgain() : held_.Join(floor_.details);
    if (again.setAside) TellSetAside(*again.setAside);
    if (!again.status.ok()) {
      // The lock may be free a second later; any other failure is told once, and tried again
      // only after the next time below the floor.
      if (again.status.error().failure == HoldFailure::kLock) return;
      JoinFailed(again, HoldsOf(line_.options.what, line_.options.on));
      tryAgain_ = false;
      return;
    }
    joined_ = again;
    letGo_.reset();
    ReportTakenAgain(floor_.supply, floor_.floor, letGo);
    if (outside_) held_.HoldWhileItRunsOnly();
    if (letGo) {
      floor_.early.TrailTakenAgain(floor_.guard, floor_.supply);
    } else {
      floor_.early.TrailHeldOnce(floor_.guard);
      if (outside_) TrailOutsideJob(held_.member().entry, outsideWhy_);
    }
  }

  HeldRun& held_;
  AwakeBySource& awakeBySource_;  // makes and ends the power request as the source and the hold say
  const RunLine& line_;
  JoinResult& joined_;
  std::uint64_t deadline_;
  std::uint64_t until_;
  const std::function<void()>& besideTheCommand_;
  FloorWatch& floor_;
  std::optional<LeaveOutcome> deadlineLeave_;
  std::optional<LeaveOutcome> letGo_;
  bool timeUp_ = false;      // the deadline came: the hold is not taken again
  bool tryAgain_ = true;     // the hold is taken again once above the floor
  bool outside_ = false;     // the command works outside its job
  std::wstring outsideWhy_;  // and why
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

// Leaves a hold that --strict refuses once joined, through the one leave, so that what another
// run holds stays held; says why, and after it a failure of the leave. Returns kExitNothingRan:
// the command did not start, whatever the leave came to.
int LeaveNotWhole(HeldRun& held, const JoinResult& joined, const RunLine& line,
                  const std::wstring& why) {
  const LeaveResult left = held.Leave();
  const std::wstring failure =
      LeaveFailureText(OutcomeOf(left), {left, joined.before, held.member().entry.what});
  const std::wstring text = NotWholeText(
      why, !line.command.empty(), failure.empty() ? L"the actions are as they were" : nullptr);
  PrintFailure(text);
  TrailRunRefused(held.member().entry, text);
  NoticeRefusedValues(left.refused);
  if (!failure.empty()) {
    PrintFailure(failure);
    TrailRunFailed(held.member().entry, failure);
  }
  return kExitNothingRan;
}

// What --strict finds before the join, kept for the rest of the hold so that neither the policies
// nor the power request is asked for twice; without --strict, nothing yet.
struct BeforeTheJoin {
  StrictFound found;
  std::optional<HoldPolicies> policies;
  std::optional<KeepAwake> awake;
};

// --strict looks before the join at what it can, so that its refusal writes nothing: the
// policies, which the join does not change, and the power request, which writes nothing and goes
// with this process. Whether a start-up task stands is known only after the join. Ok where the
// hold can be whole, so far; otherwise why not.
Result<void, std::wstring> LookBeforeTheJoin(const RunLine& line, const HeldWork& work,
                                             const PowerSupply& supply, BeforeTheJoin& before) {
  before.policies = ReadHoldPolicies();
  before.found.policies = *before.policies;
  // The policies first: a refusal for them asks nothing of the system. A run that keeps the
  // machine awake on the other power source alone makes its request when that source comes.
  const HeldSlots holds = HoldsOf(line.options.what, line.options.on);
  if (KeepsAwakeNow(holds, supply.onMains, true) && WhyNotWhole(before.found).ok()) {
    before.awake.emplace(AwakeReasonOf(line, work), line.options.display);
    before.found.awake = before.awake->status();
  }
  return WhyNotWhole(before.found);
}

// The entry that this run makes in the record, for status and the events.
HolderDetails DetailsOf(const RunLine& line, const HeldWork& work) {
  const RunOptions& options = line.options;
  HolderDetails details;
  details.command = work.waited.open() ? work.waitedPath : line.command;
  details.reason = options.reason;
  details.display = options.display;
  details.what = options.what;
  details.on = options.on;
  details.forSeconds = options.forSeconds;
  // The entry's until, for status; the hold itself ends by the wall clock.
  if (work.until != 0) {
    const std::uint32_t untilSeconds = SecondsUntil(work.until);
    // MaxHoldMinutes' cap, where it comes sooner, is the deadline that status shows.
    details.forSeconds =
        options.forSeconds != 0 ? std::min(options.forSeconds, untilSeconds) : untilSeconds;
  }
  details.waitedFor = options.pid;
  details.batteryFloor = options.batteryFloor;
  return details;
}

// How the wait for the work ended.
struct WaitEnded {
  LeaveCause cause{HoldEnded::kCommandEnded, std::nullopt};
  int exitCode = 0;  // the command's; 0 without one, or where it could not start
  // Where the hold ended at its deadline while the command went on: how that leave ended.
  std::optional<LeaveOutcome> deadlineLeave;
  // Where the hold was let go at the floor and not taken again: how that leave ended.
  std::optional<LeaveOutcome> letGo;
};

// Starts the command in its job and waits for it and all that it started, `upkeep` keeping the
// hold meanwhile.
WaitEnded RunTheCommand(const RunLine& line, const HeldWork& work, CommandJob& job,
                        const HeldRun& held, HoldUpkeep& upkeep,
                        const std::function<void()>& besideTheCommand) {
  std::vector<wchar_t> commandLine(line.command.begin(), line.command.end());
  commandLine.push_back(L'\0');
  const ChildOutcome child = RunChild(work.program.c_str(), commandLine.data(), job, upkeep);
  WaitEnded ended;
  if (child.ok()) {
    ended.exitCode = static_cast<int>(child.value());
    ended.cause = {HoldEnded::kCommandEnded, child.value()};
  } else {
    ended.cause = {HoldEnded::kNotStarted, std::nullopt};
    // Told of as when the command started, before the failure.
    besideTheCommand();
    // Run's own failure, after the hold was taken: the leave at the end puts the actions back.
    const std::wstring failure = FailureText(Format(L"start %ls", work.program.c_str()),
                                             child.error(), L"", work.program.c_str());
    PrintFailure(failure);
    TrailRunFailed(held.member().entry, failure);
  }
  ended.deadlineLeave = upkeep.deadlineLeave();
  ended.letGo = upkeep.letGo();
  return ended;
}

// run's exit code once the work has ended and `outcome`, the hold's last leave, has been told: the
// command's own, or run's own by the outcome's row, which the command's own code then follows on
// standard error; a command that could not start ran nothing, whatever the leave came to.
int ExitCodeOf(const WaitEnded& ended, LeaveOutcome outcome) {
  if (ended.cause.why == HoldEnded::kNotStarted) return kExitNothingRan;
  const int code = RunExitCode(outcome, ended.exitCode);
  if (FailsTheRun(outcome) && ended.cause.exitCode) {
    ReportCommandsExitCode(*ended.cause.exitCode, code);
  }
  return code;
}

// The power supply as the run begins, for its floor and for idle held on one power source alone.
// A charge that cannot be read holds, as nothing says that the battery is low; a source that
// cannot be read is mains, as a machine without a battery is.
PowerSupply SupplyAtTheStart(const RunOptions& options) {
  const HeldSlots holds = HoldsOf(options.what, options.on);
  if (options.batteryFloor == 0 && holds.HasIdleOnMains() == holds.HasIdleOnBattery()) return {};
  const Result<PowerSupply, std::uint32_t> read = ReadPowerSupply();
  return read.ok() ? read.value() : PowerSupply{};
}

// --strict's look before anything is written: a run below its floor would hold nothing, and then
// what LookBeforeTheJoin finds. Ok, or the refusal's words, which standard error and event 250 get.
Result<void, std::wstring> StrictBeforeTheJoin(const RunLine& line, const HeldWork& work,
                                               const PowerSupply& supply, bool holdNow,
                                               BeforeTheJoin& before) {
  const bool command = !line.command.empty();
  if (!holdNow) {
    return Fail(NotWholeText(
        AtTheFloorText(*supply.percent, line.options.batteryFloor) + L", so it would hold nothing",
        command, L"nothing was changed"));
  }
  if (const Result<void, std::wstring> whole = LookBeforeTheJoin(line, work, supply, before);
      !whole.ok()) {
    return Fail(NotWholeText(whole.error(), command, L"nothing was changed"));
  }
  return {};
}

}  // namespace

int HoldFor(const RunLine& line, const HeldWork& work) {
  const RunOptions& options = line.options;
  BeforeTheJoin before{
      {options.what, {}, {}, std::nullopt, options.on}, std::nullopt, std::nullopt};
  const PowerSupply supply = SupplyAtTheStart(options);
  const bool holdNow = HoldsAboveFloor(supply, options.batteryFloor);
  if (options.strict) {
    if (const Result<void, std::wstring> whole =
            StrictBeforeTheJoin(line, work, supply, holdNow, before);
        !whole.ok()) {
      PrintFailure(whole.error());
      TrailRefused(L"buttonlid run", whole.error());
      return kExitNothingRan;
    }
  }
  const HeldFor heldFor = HeldForOf(line, work);
  // Told once every refusal is past: a run that is refused holds for no time to cut. Without
  // --quiet, the held line tells the cut.
  if (options.quiet) {
    if (const std::wstring cut = CutByPolicyText(heldFor); !cut.empty()) {
      PrintError(L"buttonlid: %ls\n", cut.c_str());
    }
  }
  // In place before the hold is joined, so that a console closed meanwhile still puts back.
  EarlyEndGuard guard;
  // With no command of its own, Ctrl+C is this process's: it ends the hold early.
  if (line.command.empty()) guard.InterruptOnCtrlC();
  HeldRun held(guard);
  // Counted from the moment the entry's since and until are, before the join's waits.
  const std::uint64_t deadline =
      options.forSeconds == 0 ? 0 : SteadyMs() + std::uint64_t{options.forSeconds} * 1000;
  const HolderDetails details = DetailsOf(line, work);
  // Made beside the join, for the command to start in as soon as the actions are held; empty, it
  // counts for nothing to other buttonlid processes, and goes with this one.
  std::optional<CommandJob> job;
  if (!work.program.empty()) job.emplace(ThisRunsJobName());
  JoinResult joined;
  if (holdNow) {
    joined = held.Join(details);
    // Told also where the join failed after it: the record is gone all the same.
    if (joined.setAside) TellSetAside(*joined.setAside);
    if (!joined.status.ok()) return JoinFailed(joined, HoldsOf(options.what, options.on));
  } else {
    ReportBelowFloorAtStart(*supply.percent, options.batteryFloor, !line.command.empty());
  }
  // The start-up task is registered once the join's record stands: whether one does is known only
  // now, and --strict leaves the hold again where it does not.
  if (options.strict) {
    before.found.task = held.task();
    if (const Result<void, std::wstring> whole = WhyNotWhole(before.found); !whole.ok()) {
      return LeaveNotWhole(held, joined, line, whole.error());
    }
  }
  const std::wstring until = HeldUntil(heldFor);
  TrailEarlyLeave early(held, joined, until);
  held.TellEarlyLeaveTo(&early);
  if (!options.quiet && held.In()) {
    ReportHeld(joined.before, options.what, options.on, until, held.task());
  }
  FloorWatch floor{options.batteryFloor, supply, details, early, guard};
  // What the hold does not rest on, done once the command has started so that the command does
  // not wait for it; standard error and the log get it in the same order as ever. Safe meanwhile:
  // the console handler and the window listen since before the join, so an early end puts back
  // all the same; that end writes the event of the hold first if it is not yet written (see
  // TrailEarlyLeave); the policies only add notices; and the idle timer counts minutes, so the
  // power request stands long before it could let the machine sleep. With --strict, the policies
  // and the power request were had before the join.
  std::optional<KeepAwake>& awake = before.awake;
  AwakeBySource awakeBySource(awake, HoldsOf(options.what, options.on), AwakeReasonOf(line, work),
                              options.display);
  const std::function<void()> besideTheCommand = [&] {
    // A run below its floor at the start holds nothing to tell of, nor keeps the machine awake.
    if (held.In()) early.TrailHeldOnce(guard);
    // Read once: standard error and the event log tell of the same policies.
    const HoldPolicies policies = BearingOn(before.policies ? *before.policies : ReadHoldPolicies(),
                                            options.what, options.on);
    PrintPolicyNotices(policies.actions);
    PrintSleepAfterPolicyNotice(policies.sleepAfter);
    TrailPolicies(policies);
    // A run that does not hold idle, on this power source, leaves sleep to the machine; with
    // --strict, the power request was made before the join.
    awakeBySource.Follow(floor.supply.onMains, held.In());
  };
  WaitEnded ended;
  if (work.program.empty()) {
    besideTheCommand();
    HoldUpkeep upkeep(held, awakeBySource, line, joined, 0, 0, besideTheCommand, floor);
    ended.cause.why = WaitAlone(work.waited, deadline, work.until, guard, upkeep);
    ended.letGo = upkeep.letGo();
    if (ended.cause.why == HoldEnded::kTimeUp) ended.cause.why = TimeUp(EndedBy(options, false));
  } else {
    HoldUpkeep upkeep(held, awakeBySource, line, joined, deadline, work.until, besideTheCommand,
                      floor);
    ended = RunTheCommand(line, work, *job, held, upkeep, besideTheCommand);
  }
  // The hold ended at its deadline, and that leave was told of then.
  if (ended.deadlineLeave) return ExitCodeOf(ended, *ended.deadlineLeave);
  awake.reset();
  if (!held.In()) {
    // Let go at the floor, or below it from the start: the let go, if any, was told of then.
    if (held.LetGoNow()) {
      ended.letGo = LeaveLetGo(held, joined, options, *ended.letGo, ended.cause);
    }
    held.TellEarlyLeaveTo(nullptr);
    if (ended.letGo) return ExitCodeOf(ended, *ended.letGo);
    return ended.cause.why == HoldEnded::kNotStarted ? kExitNothingRan : ended.exitCode;
  }
  const LeaveResult left = held.Leave();
  held.TellEarlyLeaveTo(nullptr);
  return ExitCodeOf(ended, TellLeft(held, joined, left, options, Ended::kWithTheWork, ended.cause));
}
