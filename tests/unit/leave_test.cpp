// The end of a run's part in the hold: what each way of leaving writes in the event log, wherever
// the leave happens, and whatever the command's exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fixtures.h"
#include "leave_outcomes.h"

namespace {

const std::wstring kProgramPath = L"C:\\Windows\\system32\\x.exe";

// The events' lines, without those that say why the run left and what its command returned,
// which differ by design (held by SaysWhyItLeftAndWhatTheCommandReturned).
std::vector<Lines> EventTexts() {
  std::vector<Lines> texts;
  for (const FakeEvent& event : fake.events) {
    Lines lines;
    for (const std::wstring& line : EventLines(event)) {
      if (line.rfind(L"ended: ", 0) != 0 && line.rfind(L"exit code: ", 0) != 0) {
        lines.push_back(line);
      }
    }
    texts.push_back(lines);
  }
  return texts;
}

// The fields of the event of the leave that say why the run left, what its command returned and
// why it ran, a line each.
std::wstring WhyItLeft() {
  std::wstring why;
  for (const wchar_t* field : {L"ended", L"exit code", L"reason"}) {
    const std::wstring value = FieldOf(fake.events.back(), field);
    if (!value.empty()) why += std::wstring(field) + L": " + value + L"\n";
  }
  return why;
}

// The failure that an event 300 tells, as standard error said it after "buttonlid: ".
std::wstring FailureOf(const FakeEvent& event) { return FieldOf(event, L"failure"); }

// Where a leave happens: when the command has ended, at the deadline of --for while it goes on,
// or when the console or the session ends while it runs, or as it starts, before run has told of
// the hold in the log.
enum class At { kTheEnd, kTheDeadline, kAnEarlyEnd, kAnEarlyEndAtTheStart };

// Each way of leaving writes the same events wherever it happens and whatever the command
// returned; and run exits with its code of what was held not all put back for those that are its
// failure, whatever the command returned.
TEST(Leave, WritesTheSameEventsWhateverTheCommandsExitCode) {
  const struct {
    const char* what;
    std::function<void()> before;     // arranged before the run joins
    std::function<void()> meanwhile;  // while the command runs, before the leave
    std::vector<std::string> events;  // the leave's, after event 100
    bool fails;                       // run exits kExitNotAllPutBack
  } cases[] = {
      {"back", [] {}, [] {}, {"101 i"}, false},
      {"another run holds", [] { RecordAHold(HolderIs::kRunning); }, [] {}, {"102 i"}, false},
      {"another run holds the power button alone",
       [] {
         RecordAHold(HolderIs::kRunning);
         fake.hold.ChangeRecord([](HoldRecord& record) {
           record.holders[0].what = Holds(What::kPowerButton);
           record.schemes[0].taken = Holds(What::kPowerButton);
           record.schemes[0].saved = {3, 3, 0, 0, 0, 0};
         });
         fake.power.schemes["balanced"] = {0, 0, 1, 1, 1, 1};
       },
       [] {},
       {"101 i"},
       false},
      {"back but the record stays",
       [] { fake.hold.removeStatus = 5; },
       [] {},
       {"101 i", "300 e"},
       false},
      {"the put-back fails",
       [] {},
       [] {
         fake.power.failures = {{"WriteAC balanced lid 1", 6}};
       },
       {"300 e"},
       true},
      {"not begun: the lock cannot be had",
       [] {},
       [] { fake.hold.lockStatus = 258; },
       {"300 e"},
       true},
      {"the record can no longer be read", [] {}, [] { fake.hold.CutShort(); }, {"300 e"}, true},
      {"the record had gone", [] {}, [] { fake.hold.bytes.reset(); }, {"101 i"}, false},
      {"the record had gone and the put-back fails",
       [] {},
       [] {
         fake.hold.bytes.reset();
         fake.power.failures = {{"WriteAC balanced lid 1", 6}};
       },
       {"300 e"},
       true},
      {"the record had gone and is written again for another run",
       [] { RecordAHold(HolderIs::kRunning); },
       [] { fake.hold.bytes.reset(); },
       {"102 i"},
       false},
      {"the record had gone and cannot be written again for another run",
       [] { RecordAHold(HolderIs::kRunning); },
       [] {
         fake.hold.bytes.reset();
         fake.hold.storeStatus = 5;
       },
       {"300 e"},
       true},
  };
  const struct {
    const char* where;
    At at;
    int exitCode;
  } places[] = {
      {"at the end, exit 0", At::kTheEnd, 0},
      {"at the end, exit 4", At::kTheEnd, 4},
      {"at the end, exit -1", At::kTheEnd, -1},
      {"at the deadline, exit 0", At::kTheDeadline, 0},
      {"at the deadline, exit 4", At::kTheDeadline, 4},
      {"at the deadline, exit -1", At::kTheDeadline, -1},
      {"at an early end", At::kAnEarlyEnd, 0},
      {"at an early end as the command starts", At::kAnEarlyEndAtTheStart, 0},
  };
  for (const auto& c : cases) {
    std::vector<Lines> first;  // the events of the first place
    for (const auto& place : places) {
      const Row row(std::string(c.what) + ", " + place.where);
      fake.files.byPath[kProgramPath] = kProgram;
      c.before();
      fake.child.outcome = ChildOutcome(static_cast<std::uint32_t>(place.exitCode));
      fake.child.seconds = place.at == At::kTheDeadline ? 3 : 1;
      fake.child.atItsStart = [&c, &place] {
        if (place.at != At::kAnEarlyEndAtTheStart) return;
        c.meanwhile();
        EndTheSession();
      };
      fake.child.whileItRuns = [&c, &place] {
        if (place.at == At::kAnEarlyEndAtTheStart) return;
        c.meanwhile();
        if (place.at == At::kAnEarlyEnd) EndTheSession();
      };
      const Outcome run = RunTyped(L"run --quiet --for 2s x");
      std::vector<std::string> expected{"100 i"};
      expected.insert(expected.end(), c.events.begin(), c.events.end());
      EXPECT_EQ(EventIds(), expected);
      if (first.empty()) first = EventTexts();
      EXPECT_EQ(EventTexts(), first) << "the same words as " << places[0].where;
      if (place.at == At::kAnEarlyEnd || place.at == At::kAnEarlyEndAtTheStart) {
        --fake.guard.phaseDepth;  // kept by the end: the process would end
        continue;
      }
      EXPECT_EQ(run.exitCode, c.fails ? kExitNotAllPutBack : place.exitCode);
      for (const FakeEvent& event : fake.events) {
        if (event.id != kEventFailed) continue;
        EXPECT_NE(run.err.find("buttonlid: " + Narrow(FailureOf(event)) + "\n"), std::string::npos)
            << "the words that standard error got: " << run.err;
      }
    }
  }
}

// The event of a run's leave says why it left (its command ended, the time was up, the process
// waited for ended, Ctrl+C, the console or the session ended), what its command returned where it
// ended, and the reason it was given; 102 as 101.
TEST(Leave, SaysWhyItLeftAndWhatTheCommandReturned) {
  const struct {
    const char* what;
    const wchar_t* line;
    std::function<void()> arrange;
    std::uint16_t id;
    std::wstring why;
  } cases[] = {
      {"the command ended", L"run --reason nightly x", [] { fake.child.outcome = ChildOutcome(4); },
       kEventPutBack,
       L"ended: the command ended, and all that it started\nexit code: 4\nreason: nightly\n"},
      {"the command ended beside another run", L"run x",
       [] {
         RecordAHold(HolderIs::kRunning);
         fake.child.outcome = ChildOutcome(0xC000013A);
       },
       kEventLeft,
       L"ended: the command ended, and all that it started\nexit code: -1073741510 "
       L"(0xC000013A)\n"},
      {"the command could not start", L"run x", [] { fake.child.outcome = Fail(193u); },
       kEventPutBack, L"ended: the command could not be started\n"},
      {"the deadline, while the command goes on", L"run --for 2s x", [] { fake.child.seconds = 3; },
       kEventPutBack, L"ended: the time given with --for was up\n"},
      {"the session ended", L"run x", [] { fake.child.whileItRuns = [] { EndTheSession(); }; },
       kEventPutBack, L"ended: the session ended (a logoff or a shutdown)\n"},
      {"the console was closed", L"run x",
       [] { fake.child.whileItRuns = [] { EndEarly(EarlyEnd::kConsoleClosed); }; }, kEventPutBack,
       L"ended: its console was closed\n"},
      {"a time alone", L"run --for 2s", [] {}, kEventPutBack,
       L"ended: the time given with --for was up\n"},
      {"the time given with --until", L"run --until 12:00:02",
       [] {
         fake.zone.offsetMinutes = 0;
         fake.hold.now = 134423280000000000;  // 2026-12-21 12:00:00 UTC
         fake.waited.whileWaiting = [] { fake.hold.now += 10000000; };
       },
       kEventPutBack, L"ended: the time given with --until came\n"},
      {"the process waited for ended", L"run --pid 4321",
       [] { fake.waited.endsAtMs = fake.waited.clockMs + 1500; }, kEventPutBack,
       L"ended: the process that it waited for ended\n"},
      {"Ctrl+C", L"run --for 1h",
       [] { fake.waited.whileWaiting = [] { fake.guard.ctrlCCame = true; }; }, kEventPutBack,
       L"ended: Ctrl+C or Ctrl+Break\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    fake.files.byPath[kProgramPath] = kProgram;
    fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
    c.arrange();
    RunTyped(c.line);
    if (fake.guard.phaseDepth > 0) --fake.guard.phaseDepth;  // kept by an early end
    ASSERT_FALSE(fake.events.empty());
    EXPECT_EQ(fake.events.back().id, c.id);
    EXPECT_EQ(WhyItLeft(), c.why);
  }
}

// A command that cannot be started after the hold was taken is run's failure, told in event 300
// in the words that standard error got; the hold is left and the values come back all the same.
TEST(Leave, ACommandThatCannotStartIsAFailureAndTheValuesComeBack) {
  const Row row("not started");
  fake.files.byPath[kProgramPath] = kProgram;
  fake.child.outcome = Fail(193u);
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, kExitNothingRan) << "nothing ran, though the hold was taken";
  EXPECT_EQ(run.err, "buttonlid: could not start C:\\Windows\\system32\\x.exe (status 193)\n");
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "300 e", "101 i"}));
  EXPECT_EQ(EventLines(fake.events[1]),
            (Lines{L"buttonlid failed.",
                   L"by: buttonlid run, the run of process 100 (MACHINE\\admin, session 1)",
                   L"failure: could not start C:\\Windows\\system32\\x.exe (status 193)"}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

// Every outcome of a leave, from a result that comes to it: its failure, what standard error
// says, its events, whether it fails the run and run's exit code follow from its row alone, and
// agree. The command's 3010 (an installer's "restart needed") is passed on wherever the run does
// not fail.
TEST(Leave, EachOutcomeIsToldByItsRow) {
  using O = LeaveOutcome;
  using F = HoldFailure;
  const HeldScheme balanced{FakeSchemeId("balanced"), {3, 3, 1, 1, 1, 1}, 0, HeldSlots::All()};
  const struct {
    LeaveOutcome outcome;
    HoldStatus status;
    bool lastOut, recordGone, cameBack;
    bool fails;
    std::string err;  // all that standard error says, after the refused values
    std::vector<std::string> events;
    int exitCode;  // run's, where the command returned 3010
  } cases[] = {
      {O::kNotBegun,
       Fail(HoldError{F::kLock, 258}),
       false,
       false,
       false,
       true,
       "buttonlid: could not have the lock that runs share: another buttonlid held it for all of "
       "the 10 s that this one waited (status 258); the record stays; put them back with: "
       "buttonlid recover; try again once that buttonlid is done\n",
       {"300 e"},
       kExitNotAllPutBack},
      {O::kOthersHold,
       Ok(),
       false,
       false,
       false,
       false,
       "buttonlid: another buttonlid run still holds the buttons and the lid; they come back when "
       "it ends\n",
       {"102 i"},
       3010},
      {O::kBackOthersHold,
       Ok(),
       false,
       false,
       true,
       false,
       "buttonlid: the buttons and the lid are back: 3, 3, 1, 1, 1, 1\n",
       {"101 i"},
       3010},
      {O::kBack,
       Ok(),
       true,
       false,
       true,
       false,
       "buttonlid: the buttons and the lid are back: 3, 3, 1, 1, 1, 1\n",
       {"101 i"},
       3010},
      {O::kBackRecordStays,
       Fail(HoldError{F::kRecordWrite, 5}),
       true,
       false,
       true,
       false,
       "buttonlid: could not write the record of the hold (status 5); the actions are back all the "
       "same\nbuttonlid: the buttons and the lid are back: 3, 3, 1, 1, 1, 1\n",
       {"101 i", "300 e"},
       3010},
      {O::kGonePutBack,
       Ok(),
       true,
       true,
       true,
       false,
       "buttonlid: the record of the hold had gone while the command ran; this run put back what "
       "it held\n",
       {"101 i"},
       3010},
      {O::kGoneWrittenAgain,
       Ok(),
       false,
       true,
       false,
       false,
       "buttonlid: the record of the hold had gone while the command ran; it was written again for "
       "the runs that still hold, which put the actions back when they end\n",
       {"102 i"},
       3010},
      {O::kGoneNotWrittenAgain,
       Fail(HoldError{F::kRecordWrite, 5}),
       false,
       true,
       false,
       true,
       "buttonlid: could not write the record of the hold (status 5); the record of the hold had "
       "gone while the command ran, and could not be written again for the runs that still hold\n",
       {"300 e"},
       kExitNotAllPutBack},
      {O::kGonePutBackFailed,
       Fail(HoldError{F::kPutBack, 5}),
       true,
       true,
       false,
       true,
       "buttonlid: could not put the actions back (status 5); the record of the hold had gone "
       "while the command ran; they were 3, 3, 1, 1, 1, 1: restore them with: buttonlid restore "
       "00331111\n",
       {"300 e"},
       kExitNotAllPutBack},
      {O::kUnreadable,
       Fail(HoldError{F::kUnreadable, 0}),
       false,
       false,
       false,
       true,
       "buttonlid: could not put the actions back: the record of the hold cannot be read any more; "
       "buttonlid recover removes it, and restore them with: buttonlid restore 00331111\n",
       {"300 e"},
       kExitNotAllPutBack},
      {O::kNewerRecord,
       Fail(HoldError{F::kNewerRecord, 0}),
       false,
       false,
       false,
       true,
       "buttonlid: could not put the actions back: a newer buttonlid made the record of the hold; "
       "this one leaves it as it is; once its runs have ended, restore them with: buttonlid "
       "restore 00331111\n",
       {"300 e"},
       kExitNotAllPutBack},
      {O::kFailed,
       Fail(HoldError{F::kPutBack, 5}),
       false,
       false,
       false,
       true,
       "buttonlid: could not put the actions back (status 5); the record stays; put them back "
       "with: buttonlid recover\n",
       {"300 e"},
       kExitNotAllPutBack},
  };
  for (const auto& c : cases) {
    const Row row("outcome " + std::to_string(static_cast<int>(c.outcome)));
    LeaveResult left;
    left.status = c.status;
    left.lastOut = c.lastOut;
    left.recordGone = c.recordGone;
    if (c.cameBack) left.cameBack = {balanced};
    ASSERT_EQ(OutcomeOf(left), c.outcome);
    const ActionValues before{3, 3, 1, 1, 1, 1};
    const LeaveWords words{left, before, HeldSlots::All()};
    const std::wstring failure = LeaveFailureText(c.outcome, words);
    EXPECT_EQ(FailsTheRun(c.outcome), c.fails);
    EXPECT_EQ(RunExitCode(c.outcome, 3010), c.exitCode);
    EXPECT_EQ(failure.empty(), !c.fails && c.outcome != O::kBackRecordStays)
        << "a failure has its words, and only a failure";
    ReportLeft(c.outcome, words, RunOptions{}, Ended::kWithTheWork, failure);
    EXPECT_EQ(Narrow(fake.console.err), c.err);
    TrailLeave(c.outcome, Holder{}, false, left.cameBack, failure, {HoldEnded::kCommandEnded, 0});
    EXPECT_EQ(EventIds(), c.events);
    for (const FakeEvent& event : fake.events) {
      if (event.id != kEventFailed) continue;
      EXPECT_EQ(FieldOf(event, L"failure"), failure);
    }
  }
}

}  // namespace
