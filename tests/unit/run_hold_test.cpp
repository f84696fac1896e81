// Through the front end, as typed: run's part in the hold that runs share: joining, adopting, the
// record, the trail and the start-up task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "awake_by_source.h"
#include "event_log.h"
#include "events.h"
#include "fixtures.h"
#include "leave_outcomes.h"
#include "power_supply.h"

namespace {

using Failures = std::map<std::string, DWORD>;

// The values went back; only the record, which holds nothing any more, could not be removed.
TEST_F(Command, AFailedZeroPutBackWhoseRecordStaysSaysTheyWerePutBack) {
  fake.power.failures = {{"WriteAC balanced lid 0", 31}};
  fake.hold.removeStatus = 5;
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  EXPECT_EQ(run.err,
            "buttonlid: could not set the actions to do nothing (status 31); they were put back\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

// The command starts as soon as the actions do nothing and the record stands; the event of the
// hold, the policies and the power request wait for it no longer, and come all the same.
TEST_F(Command, TheCommandStartsOnceTheActionsAreHeld) {
  Machine();
  fake.power.policies = {{3, 1}};
  bool looked = false;
  fake.child.atItsStart = [&looked] {
    looked = true;
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(fake.hold.Exists());
    EXPECT_EQ(fake.power.policyReads, 0);
    EXPECT_EQ(EventIds(), std::vector<std::string>{});
    EXPECT_EQ(fake.awake.log, std::vector<std::string>{});
  };
  EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
  EXPECT_TRUE(looked);
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "201 w", "101 i"}));
  EXPECT_NE(fake.awake.log, std::vector<std::string>{});
}

// A run leaves a trail of what it took away, for what and whom, what was set meanwhile, what a
// policy overrides, and what came back.
TEST_F(Command, ARunLeavesATrailInTheEventLog) {
  Machine();
  fake.power.policies = {{3, 1}};
  fake.child.seconds = 2;
  fake.child.whileItRuns = [] { fake.power.schemes["balanced"][2] = 2; };
  EXPECT_EQ(RunTyped(L"run --quiet --reason \"nightly backup\" x /y").exitCode, 0);
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "201 w", "200 w", "101 i"}));
  // Each field a string of its own, in its id's order: none that the run lacks (it waits for
  // no process) has a value.
  EXPECT_EQ(fake.events[0].strings,
            (Lines{L"The power button, the lid and the sleep button do nothing until the command "
                   L"ends.",
                   L"the run of process 100 (MACHINE\\admin, session 1)", L"x /y", L"", L"",
                   L"nightly backup", L"lid, power-button, sleep-button, idle",
                   L"Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                   L"power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) "
                   L"on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) "
                   L"on battery",
                   L""}));
  EXPECT_EQ(EventLines(fake.events[0]),
            (Lines{L"The power button, the lid and the sleep button do nothing until the command "
                   L"ends.",
                   L"run: the run of process 100 (MACHINE\\admin, session 1)", L"command: x /y",
                   L"reason: nightly backup", L"holds: lid, power-button, sleep-button, idle",
                   L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                   L"before: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 "
                   L"(sleep) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 "
                   L"(sleep) on battery"}));
  EXPECT_EQ(EventLines(fake.events[2]),
            (Lines{L"While a run held the actions, the lid on mains was set to 2 (hibernate); it "
                   L"keeps that value.",
                   L"run: the run of process 100 (MACHINE\\admin, session 1)"}));
  EXPECT_EQ(EventLines(fake.events[3]),
            (Lines{L"The power button, the lid and the sleep button are back.",
                   L"put back by: the run of process 100 (MACHINE\\admin, session 1)",
                   L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                   L"back: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 2 "
                   L"(hibernate) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, "
                   L"1 (sleep) on battery",
                   L"ended: the command ended, and all that it started", L"exit code: 0",
                   L"reason: nightly backup"}));

  // Only verbs that change something write events; a run refused before it holds writes none.
  for (const wchar_t* line :
       {L"show", L"status", L"status --json", L"run --for soon x", L"block /?", L"recover"}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    Machine();
    RunTyped(line);
    EXPECT_EQ(EventIds(), std::vector<std::string>{});
  }
}

// The event log takes 31,839 characters at most in one string, and writes no event at all of a
// longer one: every event is kept to that, all its strings together. Where they do not fit, only
// the longest are cut, each to the same length and keeping its start, and each cut one says how
// long it was; a command cut short by the record says so.
TEST_F(Command, EveryEventFitsTheEventLogAndSaysWhatWasCut) {
  constexpr std::size_t kMost = kMostEventChars;
  constexpr std::size_t kWords = 41;  // " ... (cut short: 40000 characters in all)"
  const struct {
    std::vector<std::size_t> lengths;
    std::vector<std::size_t> kept;  // of each, before the words of the cut
  } cases[] = {
      {{0}, {0}},
      {{100, 200}, {100, 200}},
      {{kMost}, {kMost}},
      {{kMost - 200, 100, 100}, {kMost - 200, 100, 100}},
      {{kMost + 1}, {kMost - kWords}},
      {{40000}, {kMost - kWords}},
      {{20, 40000}, {20, kMost - 20 - kWords}},
      {{kMost - 100, 200}, {kMost - 200 - kWords, 200}},
      {{40000, 10, 40000}, {(kMost - 10) / 2 - kWords, 10, (kMost - 10) / 2 - kWords}},
      {{16000, 16000}, {kMost / 2 - kWords, kMost / 2 - kWords}},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(c.lengths));
    std::vector<std::wstring> strings;
    for (std::size_t length : c.lengths)
      strings.emplace_back(length, wchar_t(L'a' + strings.size()));
    const std::vector<std::wstring> fitted = FitForEvent(strings);
    ASSERT_EQ(fitted.size(), strings.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      total += fitted[i].size();
      EXPECT_EQ(fitted[i].substr(0, c.kept[i]), strings[i].substr(0, c.kept[i])) << i;
      if (c.kept[i] == c.lengths[i]) {
        EXPECT_EQ(fitted[i], strings[i]) << i;
      } else {
        EXPECT_EQ(fitted[i].substr(c.kept[i]),
                  L" ... (cut short: " + std::to_wstring(c.lengths[i]) + L" characters in all)")
            << i;
      }
    }
    EXPECT_LE(total, kMost);
  }
  // Never half of a character that takes two, on either side of a pair: one start puts the cut
  // between the two halves.
  for (const std::wstring start : {L"", L"a"}) {
    std::wstring text = start;
    while (text.size() < kMost + 10) text += L"\xD83D\xDD12";
    const std::wstring fitted = FitForEvent({text}).at(0);
    const std::size_t kept = fitted.find(L" ... (cut short");
    ASSERT_NE(kept, std::wstring::npos);
    EXPECT_EQ((kept - start.size()) % 2, 0u) << "the last pair whole, after " << start.size();
    EXPECT_GE(kept, kMost - kWords - 1) << "no more than the half pair dropped";
    EXPECT_EQ(fitted.substr(0, kept), text.substr(0, kept));
  }

  // A program whose path is near the system's limit, which cannot start: its failure, which
  // names the path, is still written, as is the rest of the trail; and a command cut short by the
  // record says so.
  const std::wstring program = L"C:\\" + std::wstring(32000, L'p') + L".exe";
  fake.files.byPath[program] = kProgram;
  fake.child.outcome = Fail(193u);
  EXPECT_EQ(RunTyped(L"run --quiet " + program).exitCode, kExitNothingRan);
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "300 e", "101 i"}));
  for (const FakeEvent& event : fake.events) {
    std::size_t total = 0;
    for (const std::wstring& string : event.strings) total += string.size();
    EXPECT_LE(total, kMost) << event.id;
  }
  EXPECT_EQ(FieldOf(fake.events[0], L"command"),
            program.substr(0, kCommandChars - 1) + L" ... (cut short)");
  EXPECT_EQ(FieldOf(fake.events[1], L"by"),
            L"buttonlid run, the run of process 100 (MACHINE\\admin, session 1)")
      << "kept whole beside the long one";
  const std::wstring failure = FieldOf(fake.events[1], L"failure");
  EXPECT_EQ(failure.rfind(L"could not start C:\\ppp", 0), 0u);
  EXPECT_NE(failure.find(L" ... (cut short: "), std::wstring::npos);
}

// A failure after something changed is an error event with the words that standard error got;
// a run that leaves while another holds says so.
TEST_F(Command, AFailureAndALeaveBesideAnotherRunAreTold) {
  {
    const Row row("a 0 that could not be written");
    Machine();
    fake.power.failures = {{"WriteAC balanced lid 0", 5}};
    EXPECT_EQ(RunTyped(L"run --quiet --reason \"a\nb\" x").exitCode, kExitNothingRan);
    EXPECT_EQ(EventIds(), std::vector<std::string>{"300 e"});
  }
  {
    const Row row("a command and a reason that would forge fields");
    Machine();
    EXPECT_EQ(RunTyped(L"run --quiet --reason \"a\nrun: forged\" x \"\nreason: forged\"").exitCode,
              0);
    // No string breaks a line of the message that shows it.
    for (const std::wstring& string : fake.events[0].strings) {
      EXPECT_EQ(string.find_first_of(L"\r\n"), std::wstring::npos) << Narrow(string);
    }
    EXPECT_EQ(FieldOf(fake.events[0], L"command"), L"x \"\\x0areason: forged\"");
    EXPECT_EQ(FieldOf(fake.events[0], L"reason"), L"a\\x0arun: forged");
    EXPECT_EQ(FieldOf(fake.events[0], L"run"),
              L"the run of process 100 (MACHINE\\admin, session 1)");
  }
  {
    const Row row("a put-back that fails");
    Machine();
    fake.child.whileItRuns = [] { fake.power.failures = {{"WriteAC balanced power 3", 5}}; };
    EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, kExitNotAllPutBack);
    ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "300 e"}));
    const std::wstring& err = fake.console.err;
    EXPECT_EQ(err.substr(err.find(L'\n') + 1),
              L"buttonlid: the command's exit code was 0; run exits 17101, as what it held could "
              L"not all be put back\n");
    EXPECT_EQ(EventLines(fake.events[1]),
              (Lines{L"buttonlid failed.",
                     L"by: buttonlid run, the run of process 100 (MACHINE\\admin, session 1)",
                     L"ended: the command ended, and all that it started", L"exit code: 0",
                     L"failure: " + err.substr(11, err.find(L'\n') - 11)}))
        << "the line that standard error got, and the command's exit code";
  }

  {
    const Row row("beside another run");
    Machine();
    RecordAHold(HolderIs::kRunning);
    EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
    EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "102 i"}));
  }
  const Row row("adopting an orphaned hold");
  Machine();
  RecordAHold(HolderIs::kEnded);
  EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}));
  EXPECT_EQ(FieldOf(fake.events[1], L"put back by"),
            L"the run of process 100 (MACHINE\\admin, session 1), which had adopted a hold that "
            L"runs that ended left");
}

TEST_F(Command, RunJoinsAHoldAndAdoptsAnOrphanedOne) {
  const struct {
    const char* what;
    HolderIs holder;
    std::uint32_t itHolds;  // what the other run holds
    const char* lastLine;
    ActionValues after;
  } rows[] = {
      {"another run holds them",
       HolderIs::kRunning,
       What::kAllBits,
       "buttonlid: another buttonlid run still holds the buttons and the lid; they come back when "
       "it ends\n",
       {0, 0, 0, 0, 0, 0}},
      {"another run holds the power button alone",
       HolderIs::kRunning,
       What::kPowerButton,
       "buttonlid: the lid and the sleep button are back: 1, 1, 1, 1; another buttonlid run still "
       "holds the power button; it comes back when it ends\n",
       {0, 0, 1, 1, 1, 1}},
      {"another run holds the power button and idle",
       HolderIs::kRunning,
       What::kPowerButton | What::kIdle,
       "buttonlid: the lid and the sleep button are back: 1, 1, 1, 1; another buttonlid run still "
       "holds the power button; it comes back when it ends\n",
       {0, 0, 1, 1, 1, 1}},
      {"an ended run left them", HolderIs::kEnded, What::kAllBits, kBackLine, {3, 3, 1, 1, 1, 1}},
  };
  for (const auto& c : rows) {
    const Row row(c.what);
    Machine();
    RecordAHold(c.holder);
    fake.hold.ChangeRecord([&](HoldRecord& record) {
      record.holders[0].what = Holds(c.itHolds);
      record.schemes[0].taken = Holds(c.itHolds);
      if (c.itHolds != What::kAllBits) record.schemes[0].saved = {3, 3, 0, 0, 0, 0};
    });
    if (c.itHolds != What::kAllBits) fake.power.schemes["balanced"] = {0, 0, 1, 1, 1, 1};
    const Outcome run = RunTyped(L"run x");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), c.lastLine);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(fake.power.schemes["balanced"], c.after);
  }
}

// A value that Windows refuses to take back is told once and leaves the record, so that no later
// put-back tries it again for ever; the others come back.
TEST_F(Command, AValueThatWindowsRefusesToTakeBackIsToldOnceAndDropped) {
  RecordAHold(HolderIs::kEnded);
  fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].saved[2] = 16; });
  fake.power.failures = {{"WriteAC balanced lid 16", 87}};
  const Outcome recover = RunTyped(L"recover");
  EXPECT_EQ(recover.exitCode, 0);
  EXPECT_EQ(recover.err,
            "buttonlid: the lid on mains in scheme 5c4e0000-fa4e-0000-0000-000000000000 could not "
            "be set back to 16 (status 87), which Windows refused; the record no longer holds it, "
            "and it does nothing until it is set\n");
  EXPECT_EQ(recover.out, "the actions that an ended buttonlid run held are back\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

// A refused value leaves the record also when another value's failure keeps the record: the next
// recover neither tries it nor tells of it again.
TEST_F(Command, ARefusedValueLeavesARecordThatStays) {
  RecordAHold(HolderIs::kEnded);
  fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].saved[2] = 16; });
  fake.power.failures = {{"WriteAC balanced lid 16", 87}, {"WriteDC balanced lid 1", 6}};
  const Outcome first = RunTyped(L"recover");
  EXPECT_EQ(first.exitCode, -1);
  EXPECT_NE(first.err.find("could not be set back to 16 (status 87)"), std::string::npos)
      << first.err;
  ASSERT_TRUE(fake.hold.Exists()) << "the failed value keeps the record";
  ASSERT_NE(HeldOf(fake.hold.Record(), "balanced"), nullptr);
  EXPECT_EQ(HeldOf(fake.hold.Record(), "balanced")->saved[2], 0u)
      << "the refused value is not in it";

  fake.power.failures.erase("WriteDC balanced lid 1");
  const Outcome second = RunTyped(L"recover");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, "") << "told once";
  EXPECT_EQ(second.out, "the actions that an ended buttonlid run held are back\n");
  EXPECT_EQ(std::count(fake.power.calls.begin(), fake.power.calls.end(), "WriteAC balanced lid 16"),
            1)
      << "tried once";
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

// The run that makes the record registers the start-up task, and whoever removes the record
// deletes it.
TEST_F(Command, TheStartUpTaskStandsForAsLongAsTheRecord) {
  fake.child.whileItRuns = [] {
    EXPECT_EQ(fake.task.tasks.count(kTaskPath), 1u);
    EXPECT_TRUE(fake.hold.Exists());
  };
  EXPECT_EQ(RunTyped(L"run x").err, std::string(kHeldLine) + kBackLine);
  EXPECT_EQ(fake.task.phaseDepthWhenRegistered, 0)
      << "out of the write phase: an end of the console must not wait for the Task Scheduler";
  EXPECT_TRUE(fake.task.tasks.empty()) << "deleted by the last run out";
}

// The run that adopts an orphaned hold registers the task again, replacing one that stands.
TEST_F(Command, TheRunThatAdoptsAHoldRegistersTheTask) {
  for (bool hadTask : {false, true}) {
    const Row row(hadTask ? "with a task" : "without a task");
    Machine();
    RecordAHold(HolderIs::kEnded);
    if (hadTask) fake.task.tasks[kTaskPath] = L"<Task/>";
    fake.child.whileItRuns = [] {
      ASSERT_EQ(fake.task.tasks.count(kTaskPath), 1u);
      EXPECT_NE(fake.task.tasks[kTaskPath], L"<Task/>");
    };
    EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
    EXPECT_TRUE(fake.task.tasks.empty()) << "gone with the record";
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A run that cannot have a task says what a power loss would leave, and what keeps the task
// away: which file or folder someone else may change, and who; only the run that makes the
// record says so.
TEST_F(Command, ARunThatCannotHaveATaskSaysWhatAPowerLossWouldLeave) {
  const std::wstring folder = L"C:\\Program Files\\buttonlid";
  const std::wstring exe = folder + L"\\buttonlid.exe";
  const std::wstring user = fake.self.userSid;
  const struct {
    const char* what;
    std::wstring exePath;
    std::uint32_t taskStatus;
    std::string warning;
    std::wstring changed = L"";  // the object whose security is set
    std::optional<ObjectSecurity> security = std::nullopt;
  } cases[] = {
      {"a folder that users can write", L"C:\\Users\\ann\\Downloads\\buttonlid.exe", 0,
       "buttonlid: no start-up task (not under Program Files): a power loss leaves them held\n"},
      {"the service is off", exe, 0x80041315,
       "buttonlid: no start-up task (status 0x80041315): a power loss leaves them held\n"},
      {"a folder in Program Files that users may change", exe, 0,
       "buttonlid: no start-up task (S-1-5-32-545 may change C:\\Program Files\\buttonlid): a "
       "power loss leaves them held\n",
       folder, ObjectSecurity{L"S-1-5-32-544", true, {{true, false, 0x1301BF, L"S-1-5-32-545"}}}},
      {"an exe that the running user owns", exe, 0,
       "buttonlid: no start-up task (S-1-5-21-1-2-3-1001 owns C:\\Program "
       "Files\\buttonlid\\buttonlid.exe): a power loss leaves them held\n",
       exe, ObjectSecurity{user, true, {{true, false, 0x1F01FF, L"S-1-5-18"}}}},
      {"an entry of a kind that is not read", exe, 0,
       "buttonlid: no start-up task (an access entry of a kind not read is on C:\\Program "
       "Files\\buttonlid\\buttonlid.exe): a power loss leaves them held\n",
       exe, ObjectSecurity{L"S-1-5-18", true, {{true, false, 0x10000000, L""}}}},
      {"a folder with no access list", exe, 0,
       "buttonlid: no start-up task (C:\\Program Files\\buttonlid has no access list: anyone may "
       "change it): a power loss leaves them held\n",
       folder, ObjectSecurity{L"S-1-5-18", false, {}}},
      {"a folder that is a junction", exe, 0,
       "buttonlid: no start-up task (C:\\Program Files\\buttonlid is a link or junction): a power "
       "loss leaves them held\n",
       folder, ObjectSecurity{L"S-1-5-18", true, {}, true}},
      {"a folder whose security cannot be read", exe, 0,
       "buttonlid: no start-up task (the security of C:\\Program Files cannot be read): a power "
       "loss leaves them held\n",
       L"C:\\Program Files", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::count(c.warning.begin(), c.warning.end(), '\n'), 1) << "one line";
    for (const wchar_t* line : {L"run x", L"run --quiet x"}) {
      for (HolderIs another : {HolderIs::kEnded, HolderIs::kRunning}) {
        const Row row(std::string(c.what) + ", " + Narrow(line) +
                      (another == HolderIs::kRunning ? ", another run holds" : ""));
        Machine();
        fake.task.exePath = c.exePath;
        fake.task.status = c.taskStatus;
        fake.task.security.clear();
        if (!c.changed.empty()) fake.task.security[c.changed] = c.security;
        if (another == HolderIs::kRunning) RecordAHold(another);
        const Outcome run = RunTyped(line);
        EXPECT_EQ(run.exitCode, 0) << "the run goes on";
        const bool told = another == HolderIs::kEnded && std::wstring(line) == L"run x";
        EXPECT_EQ(run.err.find(c.warning) != std::string::npos, told)
            << run.err << ": only the run that makes the record says so, and not with --quiet";
        EXPECT_TRUE(fake.task.tasks.empty());
      }
    }
  }
}

// Each limit of the record is named as what is full: the runs, or the power schemes.
TEST_F(Command, RunRefusesToJoinAFullHold) {
  const struct {
    const char* what;
    std::uint32_t holders;  // live runs in the record
    std::uint32_t schemes;  // schemes it holds, none of them the active one
    const char* err;
  } rows[] = {
      {"every holder's place taken", kMaxHolders, 1,
       "buttonlid: too many runs hold the actions at once; nothing was changed\n"},
      {"every scheme's place taken", 1, kMaxHeldSchemes,
       "buttonlid: too many power schemes are held at once; nothing was changed\n"},
  };
  for (const auto& r : rows) {
    const Row row(r.what);
    Machine();
    RecordAFullHold(r.holders, r.schemes);
    const Outcome run = RunTyped(L"run x");
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, r.err);
    EXPECT_TRUE(fake.child.commandLines.empty());
    EXPECT_EQ(Writes(), 0);
  }
}

// When a zero cannot be written while another run holds the actions, they stay held by it; a run
// that holds idle alone holds none of them, and this run put them all back.
TEST_F(Command, AFailedZeroWhileAnotherRunHoldsSaysWhoPutsBack) {
  const struct {
    const char* what;
    std::uint32_t itHolds;  // what the other run holds
    const char* said;
    ActionValues reads;  // the power button on battery set meanwhile, 0 where the other run holds
    ActionValues after;
    On on = On::kBoth;  // the half that the other run holds
  } rows[] = {
      {"all of it",
       What::kAllBits,
       "another buttonlid run holds them and puts them back when it ends",
       {0, 4, 0, 0, 0, 0},
       {0, 4, 0, 0, 0, 0}},
      {"the power button alone",
       What::kPowerButton,
       "what no other buttonlid run holds was put back, and another buttonlid run holds the "
       "power button and puts it back when it ends",
       {0, 4, 1, 1, 1, 1},
       {0, 4, 1, 1, 1, 1}},
      {"the power button on mains alone",
       What::kPowerButton,
       "what no other buttonlid run holds was put back, and another buttonlid run holds the "
       "power button on mains and puts it back when it ends",
       {0, 4, 1, 1, 1, 1},
       {0, 4, 1, 1, 1, 1},
       On::kMains},
      {"idle alone", What::kIdle, "they were put back", {3, 4, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1}},
  };
  for (const auto& row : rows) {
    const Row scope(row.what);
    Machine();
    RecordAHold(HolderIs::kRunning);
    fake.hold.ChangeRecord([&](HoldRecord& record) {
      record.holders[0].what = Holds(row.itHolds, row.on);
      record.schemes[0].taken = Holds(row.itHolds, row.on);
    });
    fake.power.schemes["balanced"] = row.reads;
    fake.power.failures = {{"WriteDC balanced power 0", 5}};
    const Outcome run = RunTyped(L"run x");
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.err, "buttonlid: could not set the actions to do nothing (status 5); " +
                           std::string(row.said) + "\n");
    EXPECT_EQ(fake.power.schemes["balanced"], row.after);
    EXPECT_TRUE(fake.hold.Exists());
  }
}

// A record that can no longer be read when the command ends holds what nobody knows: nothing is
// written from it, neither for a scheme made active meanwhile nor at the put-back, and the code of
// the values from before the run is given.
TEST_F(Command, ARecordThatCannotBeReadAnyMoreIsNotWrittenFrom) {
  fake.child.whileItRuns = [] {
    fake.hold.CutShort();
    fake.power.activeScheme = "presentation";
  };
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, kExitNotAllPutBack);
  EXPECT_EQ(run.err,
            "buttonlid: could not put the actions back: the record of the hold cannot be read any "
            "more; buttonlid recover removes it, and restore them with: buttonlid restore "
            "00331111\n" +
                CommandsCodeLine("0"));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 4, 4, 4, 4}));
  EXPECT_TRUE(fake.hold.Exists());
}

// The record went while the command ran, and a newer buttonlid made its own: this run writes
// nothing over it, and gives the code of the values from before it.
TEST_F(Command, ANewerRecordIsNotWrittenOverAtTheEnd) {
  const std::vector<unsigned char> newer = NewerRecordBytes();
  fake.child.whileItRuns = [&newer] { fake.hold.bytes = newer; };
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, kExitNotAllPutBack);
  EXPECT_EQ(run.err,
            "buttonlid: could not put the actions back: a newer buttonlid made the record of the "
            "hold; this one leaves it as it is; once its runs have ended, restore them with: "
            "buttonlid restore 00331111\n" +
                CommandsCodeLine("0"));
  EXPECT_EQ(fake.hold.bytes, newer) << "not written over";
  EXPECT_FALSE(fake.hold.damaged);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
}

TEST_F(Command, ARecordThatCannotBeRemovedAfterThePutBackKeepsTheCommandsExitCode) {
  fake.child.outcome = ChildOutcome(7);
  fake.hold.removeStatus = 5;
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.err,
            "buttonlid: could not write the record of the hold (status 5); the actions are back "
            "all the same\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

// While another run holds, this run's entry could not be taken out of the record: the record
// names this run, which has ended, and the other run puts back when it ends.
TEST_F(Command, AFailedRecordWriteWhileAnotherRunHoldsIsAFailure) {
  RecordAHold(HolderIs::kRunning);
  fake.child.outcome = ChildOutcome(7);
  fake.child.whileItRuns = [] { fake.hold.storeStatus = 5; };
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, kExitNotAllPutBack);
  EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
            "buttonlid: could not write the record of the hold (status 5); the record stays; put "
            "them back with: buttonlid recover\n" +
                CommandsCodeLine("7"));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
}

// The record deleted while the command runs: the run puts back what it held and says so, or, if
// it cannot, gives the code to restore them by hand. It never says that another run holds them.
TEST_F(Command, ARecordDeletedDuringTheRunIsNoReasonToLeaveTheButtonsDead) {
  const struct {
    const char* what;
    Failures failures;
    int exitCode;
    std::string err;
    ActionValues scheme;
  } cases[] = {
      {"put back",
       {},
       7,
       "buttonlid: the record of the hold had gone while the command ran; this run put back what "
       "it held\n",
       {3, 3, 1, 1, 1, 1}},
      {"the put-back fails",
       {{"WriteAC balanced lid 1", 6}},
       kExitNotAllPutBack,
       "buttonlid: could not put the actions back (status 6); the record of the hold had gone "
       "while the command ran; they were 3, 3, 1, 1, 1, 1: restore them with: buttonlid restore "
       "00331111\n" +
           CommandsCodeLine("7"),
       {3, 3, 0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.child.outcome = ChildOutcome(7);
    fake.child.whileItRuns = [&c] {
      fake.hold.bytes.reset();
      fake.power.failures = c.failures;
    };
    const Outcome run = RunTyped(L"run --quiet x");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
  }
}

}  // namespace

// Whether a run with a battery floor holds, as the power supply stands.
TEST(BatteryFloor, ARunHoldsAboveItsFloorAndOnMains) {
  const struct {
    const char* name;
    PowerSupply supply;
    std::uint32_t floor;
    bool holds;
  } cases[] = {
      {"no floor, on battery at 1%", {false, true, 1}, 0, true},
      {"no battery: on mains", {true, false, std::nullopt}, 20, true},
      {"on mains at 5%", {true, true, 5}, 20, true},
      {"on battery above the floor", {false, true, 21}, 20, true},
      {"on battery at exactly the floor", {false, true, 20}, 20, false},
      {"on battery below the floor", {false, true, 0}, 20, false},
      {"on battery, the charge not known", {false, true, std::nullopt}, 20, true},
      {"the highest floor, full", {false, true, 100}, 99, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsAboveFloor(c.supply, c.floor), c.holds) << c.name;
  }
}

// Whether a run keeps the machine awake now, as the power source, the halves of idle that it
// holds and its battery floor say.
TEST(AwakeBySource, ARunKeepsTheMachineAwakeOnlyOnTheSourceOfItsIdle) {
  const HeldSlots lid = HeldSlots::Slot(2);
  const struct {
    const char* name;
    HeldSlots holds;
    bool onMains;
    bool holding;  // false: let go at its floor, or past its deadline
    bool awake;
  } cases[] = {
      {"idle on both, on mains", HeldSlots::Idle(), true, true, true},
      {"idle on both, on battery", HeldSlots::Idle(), false, true, true},
      {"idle on mains, on mains", HeldSlots::IdleOnMains(), true, true, true},
      {"idle on mains, on battery", HeldSlots::IdleOnMains(), false, true, false},
      {"idle on battery, on battery", HeldSlots::IdleOnBattery(), false, true, true},
      {"idle on battery, on mains", HeldSlots::IdleOnBattery(), true, true, false},
      {"the lid and idle on mains, on mains", lid.With(HeldSlots::IdleOnMains()), true, true, true},
      {"the lid alone", lid, true, true, false},
      {"nothing", HeldSlots(), false, true, false},
      {"idle on both, let go at the floor", HeldSlots::Idle(), false, false, false},
      {"idle on mains, on mains, let go", HeldSlots::IdleOnMains(), true, false, false},
      {"idle on battery, at the floor", HeldSlots::IdleOnBattery(), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeepsAwakeNow(c.holds, c.onMains, c.holding), c.awake) << c.name;
  }
}

// The cable comes and goes during the command: a run that holds idle on one power source makes
// its power request on that source alone, within the step's second; a read of the supply that
// fails keeps the source as last read. One that holds idle on both keeps it, and reads nothing,
// unless it has a floor, at which it lets go.
TEST_F(Command, IdleOnOnePowerSourceIsKeptAwakeOnlyOnIt) {
  const struct {
    const wchar_t* line;
    std::vector<bool> awakeEachSecond;
    std::vector<std::string> awake;
    int reads;  // of the supply, the one at the start with them
  } cases[] = {
      {L"run --what idle --on mains x",
       {true, false, false, true},
       {"request system", "end request", "request system", "end request"},
       5},
      {L"run --what lid,idle --on battery x",
       {false, true, true, false},
       {"request system", "end request"},
       5},
      {L"run --what idle x", {true, true, true, true}, {"request system", "end request"}, 0},
      // Let go at the floor on battery, and taken again on mains, with the request.
      {L"run --what idle --battery-floor 85 x",
       {true, false, false, true},
       {"request system", "end request", "request system", "end request"},
       5},
  };
  for (const auto& c : cases) {
    const Row row(Narrow(c.line));
    Machine();
    fake.power.battery = {true, true, 100, 80};
    fake.child.seconds = 4;
    fake.child.beforeEachSecond = [](int second) {
      if (second == 1) fake.power.battery.acOnLine = false;
      // The cable back, but the read fails: still on battery, as last read.
      if (second == 2) {
        fake.power.battery.acOnLine = true;
        fake.power.batteryStatus = 31;
      }
      if (second == 3) fake.power.batteryStatus = 0;
    };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.child.awakeEachSecond, c.awakeEachSecond);
    EXPECT_EQ(fake.awake.log, c.awake);
    EXPECT_EQ(fake.power.batteryReads, c.reads);
    if (c.reads != 0) {
      EXPECT_EQ(fake.power.batteryReadLockDepth, 0) << "read outside the record's lock";
    }
  }
  EXPECT_EQ(fake.awake.reason, L"buttonlid keeps the machine awake while this runs: " +
                                   std::wstring(L"C:\\Windows\\system32\\x.exe"));
}

// With Modern Standby, a run that keeps the machine awake on mains alone leaves the battery's
// sleep timeout as it is, and writing nothing, registers no start-up task; one on battery holds it
// at never, and puts it back.
TEST_F(Command, IdleOnMainsLeavesTheBatterySleepTimeoutAlone) {
  for (const bool battery : {false, true}) {
    const Row row(battery ? "on battery" : "on mains");
    Machine();
    fake.power.modernStandby = true;
    fake.power.sleepAfter["balanced"] = 900;
    std::uint32_t whileItRan = 0;
    fake.child.whileItRuns = [&whileItRan] { whileItRan = fake.power.sleepAfter["balanced"]; };
    const Outcome run =
        RunTyped(battery ? L"run --what idle --on battery x" : L"run --what idle --on mains x");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(whileItRan, battery ? 0u : 900u);
    EXPECT_EQ(Writes(), battery ? 2 : 0);
    EXPECT_EQ(fake.task.registered.has_value(), battery);
    EXPECT_EQ(fake.power.sleepAfter["balanced"], 900u);
    EXPECT_EQ(std::count_if(fake.events.begin(), fake.events.end(),
                            [](const FakeEvent& event) { return event.id == kEventSleepHeld; }),
              battery ? 1 : 0);
  }
}

// The charge drops below the floor during the command: what the run held comes back within the
// step, the command goes on to its own exit code, and back on mains the run holds again.
TEST_F(Command, ARunLetsGoAtTheBatteryFloorAndHoldsAgainOnMains) {
  fake.power.runPolicies[L"MinBatteryPercent"] = 20;
  fake.power.battery = {false, true, 100, 50};
  fake.child.outcome = ChildOutcome(7);
  fake.child.seconds = 5;
  std::vector<HoldRecord> records;  // as each second finds it, before the step
  fake.child.beforeEachSecond = [&records](int second) {
    records.push_back(fake.hold.Record());
    if (second == 1) fake.power.battery.remainingCapacity = 20;
    // The lid set to hibernate while the run holds nothing: the value set since stands.
    if (second == 2) fake.power.schemes["balanced"][2] = 2;
    if (second == 3) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, 7) << run.err;
  // Let go, the run stays in the record with its floor and the time it joined, holding nothing;
  // taken again, in the same entry.
  ASSERT_EQ(records.size(), 5u);
  for (const HoldRecord& record : records) {
    ASSERT_EQ(HoldersPids(record), Pids{100});
    EXPECT_EQ(record.holders[0].batteryFloor, 20u) << "the policy's floor";
    EXPECT_EQ(record.holders[0].since, records[0].holders[0].since);
  }
  std::vector<bool> holds;
  for (const HoldRecord& record : records) holds.push_back(HoldsNow(record.holders[0]));
  EXPECT_EQ(holds, (std::vector<bool>{true, true, false, false, true}));
  // One event for the let go and one for the hold taken again; none of a leave or a join.
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "108 i", "108 i", "101 i"}));
  EXPECT_EQ(EventLines(fake.events[1]),
            (Lines{L"A run let go of the hold at its battery floor, on battery with 20% left (its "
                   L"floor 20%): the power button, the lid and the sleep button are back.",
                   L"run: the run of process 100 (MACHINE\\admin, session 1)",
                   L"power: on battery, 20% left", L"battery floor: 20%",
                   L"holds: lid, power-button, sleep-button, idle",
                   L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                   L"back: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 "
                   L"(sleep) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 "
                   L"(sleep) on battery"}));
  EXPECT_EQ(EventLines(fake.events[2]),
            (Lines{L"A run took the hold again, on mains: the power button, the lid and the sleep "
                   L"button do nothing until the command ends.",
                   L"run: the run of process 100 (MACHINE\\admin, session 1)", L"power: on mains",
                   L"battery floor: 20%", L"holds: lid, power-button, sleep-button, idle",
                   L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                   L"before: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 2 "
                   L"(hibernate) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, "
                   L"1 (sleep) on battery"}));
  EXPECT_EQ(EventLines(fake.events[0]).back(), L"battery floor: 20%");
  EXPECT_EQ(EventLines(fake.events[3]).back(), L"battery floor: 20%");
  EXPECT_EQ(fake.child.eachSecond, (std::vector<ActionValues>{{0, 0, 0, 0, 0, 0},
                                                              {3, 3, 1, 1, 1, 1},
                                                              {3, 3, 2, 1, 1, 1},
                                                              {0, 0, 0, 0, 0, 0},
                                                              {0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}))
      << "taken again, and put back at the end";
  EXPECT_NE(run.err.find("buttonlid: the battery has 20% left, at or below this run's floor of "
                         "20%: this run holds nothing until the machine is on mains or above it, "
                         "and what it alone held is back; the command goes on\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("buttonlid: the machine is on mains again: this run holds again\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fake.hold.bytes) << "the record went with the last leave";
}

// Back on mains while another buttonlid has the lock: the hold is taken again a second later, in
// the same entry, and told once.
TEST_F(Command, ARunTakesTheHoldAgainOnceTheLockIsFree) {
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 4;
  std::vector<HoldRecord> records;  // as each second finds it, before the step
  fake.child.beforeEachSecond = [&records](int second) {
    records.push_back(fake.hold.Record());
    if (second == 0) fake.power.battery.remainingCapacity = 10;
    if (second == 1) {
      fake.power.battery.acOnLine = true;
      fake.hold.lockStatus = 258;
    }
    if (second == 2) fake.hold.lockStatus = 0;
  };
  const Outcome run = RunTyped(L"run --quiet --what lid --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(records.size(), 4u);
  ASSERT_EQ(HoldersPids(records[3]), Pids{100});
  EXPECT_TRUE(HoldsNow(records[3].holders[0]));
  EXPECT_EQ(records[3].holders[0].what, Holds(What::kLid));
  EXPECT_EQ(records[3].holders[0].batteryFloor, 20u);
  EXPECT_EQ(records[3].holders[0].since, records[0].holders[0].since);
  EXPECT_EQ(fake.child.eachSecond[3], (ActionValues{3, 3, 0, 0, 1, 1}));
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "108 i", "108 i", "101 i"}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.bytes);
}

// Taking the hold again fails otherwise than at the lock: told once, and not tried again while
// the machine stays on mains, even once it would work; after the next time below the floor, the
// hold is taken again.
TEST_F(Command, ATakingAgainThatFailsIsToldOnceAndTriedAfterTheNextTimeBelowTheFloor) {
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 6;
  fake.child.beforeEachSecond = [](int second) {
    if (second == 0) fake.power.battery.remainingCapacity = 10;
    if (second == 1) {
      fake.power.battery.acOnLine = true;
      fake.power.failures["WriteAC balanced lid 0"] = 5;
    }
    if (second == 3) fake.power.failures.clear();
    if (second == 4) fake.power.battery.acOnLine = false;
    if (second == 5) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run --quiet --what lid --battery-floor 20 x");
  EXPECT_EQ(fake.child.eachSecond, (std::vector<ActionValues>{{3, 3, 1, 1, 1, 1},
                                                              {3, 3, 1, 1, 1, 1},
                                                              {3, 3, 1, 1, 1, 1},
                                                              {3, 3, 1, 1, 1, 1},
                                                              {3, 3, 1, 1, 1, 1},
                                                              {3, 3, 0, 0, 1, 1}}))
      << run.err;
  EXPECT_EQ(run.err,
            "buttonlid: the battery has 10% left, at or below this run's floor of 20%: this run "
            "holds nothing until the machine is on mains or above it, and what it alone held is "
            "back; the command goes on\n"
            "buttonlid: could not set the actions to do nothing (status 5); they were put back\n"
            "buttonlid: the machine is on mains again: this run holds again\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.bytes);
}

// The let go and the taking again of a run that holds one half name it, as its other events do.
TEST_F(Command, TheLetGoOfAHalfRunNamesItsHalf) {
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 3;
  fake.child.beforeEachSecond = [](int second) {
    if (second == 0) fake.power.battery.remainingCapacity = 10;
    if (second == 1) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run --what lid --on mains --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "108 i", "108 i", "101 i"}));
  EXPECT_EQ(fake.events[1].strings.at(0),
            L"A run let go of the hold at its battery floor, on battery with 10% left (its floor "
            L"20%): the lid is back on mains.");
  EXPECT_EQ(FieldOf(fake.events[1], L"holds"), L"lid on mains");
  EXPECT_EQ(FieldOf(fake.events[2], L"holds"), L"lid on mains");
}

// A run let go beside another that keeps the machine awake too tells what of its own came back,
// and names no idle as held by the other: each run's power request is its own.
TEST_F(Command, TheLetGoBesideAnotherRunThatHoldsIdleNamesNoIdleAsStillHeld) {
  RecordAHold(HolderIs::kRunning);
  fake.hold.ChangeRecord(
      [](HoldRecord& record) { record.holders[0].what = Holds(What::kPowerButton | What::kIdle); });
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 2;
  fake.child.beforeEachSecond = [](int second) {
    if (second == 0) fake.power.battery.remainingCapacity = 10;
  };
  const Outcome run = RunTyped(L"run --quiet --what lid,idle --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "108 i"}));
  EXPECT_EQ(fake.events[1].strings.at(0),
            L"A run let go of the hold at its battery floor, on battery with 10% left (its floor "
            L"20%): the lid is back.");
  EXPECT_EQ(FieldOf(fake.events[1], L"still held"), L"");
}

// A run let go stays in the record, and keeps it as the runs that hold do: what only a run that
// ended since held comes back within the second, while it waits to take the hold again; a scheme
// made active meanwhile is not taken.
TEST_F(Command, ARunLetGoPutsBackWhatARunThatEndedBesideItHeld) {
  RecordAHold(HolderIs::kRunning);
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 4;
  std::vector<HoldRecord> records;  // as each second finds it, before the step
  fake.child.beforeEachSecond = [&records](int second) {
    records.push_back(fake.hold.Record());
    if (second == 0) fake.power.battery.remainingCapacity = 10;
    if (second == 1) fake.hold.running.clear();
    if (second == 2) fake.power.activeScheme = "presentation";
  };
  const Outcome run = RunTyped(L"run --quiet --what lid --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The record kept: the run that ended, and the scheme that only it held, are gone from it.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(HoldersPids(records[2]), Pids{100});
  EXPECT_EQ(records[2].schemeCount, 0u);
  EXPECT_EQ(fake.child.eachSecond,
            (std::vector<ActionValues>{
                {0, 0, 0, 0, 0, 0}, {3, 3, 1, 1, 1, 1}, {4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 4}}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.bytes);
}

// A run with a floor whose --for deadline came holds no more: the floor does not take the hold
// again after it.
TEST_F(Command, ARunWithAFloorHoldsNoMoreAfterItsDeadline) {
  fake.power.battery = {false, true, 100, 50};
  fake.child.seconds = 5;
  const Outcome run = RunTyped(L"run --what lid --for 2s --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fake.child.eachSecond.back(), (ActionValues{3, 3, 1, 1, 1, 1})) << run.err;
  EXPECT_EQ(run.err.find("holds again"), std::string::npos) << run.err;
  EXPECT_FALSE(fake.hold.bytes);
}

// A run let go at its floor leaves the record at its deadline while the command goes on, telling
// nothing more, and does not take the hold again on mains after it.
TEST_F(Command, ARunLetGoLeavesTheRecordAtItsDeadline) {
  fake.power.battery = {false, true, 100, 50};
  fake.child.outcome = ChildOutcome(7);
  fake.child.seconds = 5;
  std::vector<bool> recorded;
  fake.child.beforeEachSecond = [&recorded](int second) {
    recorded.push_back(fake.hold.Exists());
    if (second == 0) fake.power.battery.remainingCapacity = 10;
    if (second == 3) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run --quiet --battery-floor 20 --for 2s x");
  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_EQ(recorded, (std::vector<bool>{true, true, false, false, false}))
      << "let go in the first step, it stays until its deadline";
  EXPECT_EQ(fake.child.eachSecond.back(), (ActionValues{3, 3, 1, 1, 1, 1}))
      << "not taken again after its deadline";
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "108 i"}));
}

// Below the floor at the start: nothing is written and the command runs; with --strict, nothing
// runs.
TEST_F(Command, ARunBelowItsFloorAtTheStartHoldsNothing) {
  for (bool strict : {false, true}) {
    const Row row(strict ? "--strict" : "plain");
    Machine();
    fake.power.runPolicies[L"MinBatteryPercent"] = 20;
    fake.power.battery = {false, true, 100, 15};
    fake.child.outcome = ChildOutcome(3);
    const Outcome run = RunTyped(strict ? L"run --strict x" : L"run x");
    EXPECT_EQ(Writes(), 0);
    if (strict) {
      EXPECT_EQ(run.exitCode, kExitNothingRan);
      EXPECT_TRUE(fake.child.commandLines.empty());
      EXPECT_EQ(run.err,
                "buttonlid: the hold cannot be whole (--strict): the battery has 15% left, at or "
                "below this run's floor of 20%, so it would hold nothing; the command was not "
                "started, and nothing was changed\n");
    } else {
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{L"x"});
      EXPECT_EQ(run.err,
                "buttonlid: the battery has 15% left, at or below this run's floor of 20%: this "
                "run holds nothing until the machine is on mains or above it; the command runs\n");
    }
  }
}

// A run below its floor at the start whose command works outside its job joins on mains as one
// that holds while it runs only, and its event of that names it, after the event of its hold.
TEST_F(Command, ARunThatJoinsAboveItsFloorKeepsThatItsCommandWorksOutsideItsJob) {
  fake.power.battery = {false, true, 100, 15};
  fake.child.outsideJob = OutsideJob::kRefused;
  fake.child.seconds = 2;
  std::vector<HoldRecord> records;  // as each second finds it, before the step
  fake.child.beforeEachSecond = [&records](int second) {
    records.push_back(fake.hold.Record());
    if (second == 0) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run --quiet --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].holderCount, 0u) << "below the floor, nothing held";
  ASSERT_EQ(HoldersPids(records[1]), Pids{100});
  EXPECT_EQ(records[1].holders[0].flags & kHolderOutsideJob, kHolderOutsideJob);
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "202 w", "101 i"}));
  EXPECT_EQ(FieldOf(fake.events[1], L"run"), L"the run of process 100 (MACHINE\\admin, session 1)");
}

// A run below its floor at the start that later holds says that it holds now, not again, and its
// hold is a first join's.
TEST_F(Command, ARunBelowItsFloorAtTheStartHoldsOnMains) {
  fake.power.battery = {false, true, 100, 15};
  fake.child.seconds = 3;
  fake.child.beforeEachSecond = [](int second) {
    if (second == 1) fake.power.battery.acOnLine = true;
  };
  const Outcome run = RunTyped(L"run --what lid --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("buttonlid: the machine is on mains: this run holds now\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(fake.child.eachSecond.back(), (ActionValues{3, 3, 0, 0, 1, 1}));
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}));
}

// --battery-floor takes a percent from 1 to 99, in digits; anything else is a one-line refusal.
TEST_F(Command, BatteryFloorTakesAPercentFrom1To99) {
  for (const wchar_t* bad : {L"0", L"100", L"-5", L"20%", L"", L"x", L"007"}) {
    const Row row(Narrow(bad));
    const Outcome run = RunTyped(std::wstring(L"run --battery-floor \"") + bad + L"\" x");
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Writes(), 0);
  }
  ResetFake();
  Machine();
  fake.power.battery = {false, true, 100, 15};
  const Outcome run = RunTyped(L"run --battery-floor 20 x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Writes(), 0) << "15% is below the floor of 20%";
}
