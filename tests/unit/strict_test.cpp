// run --strict: when a hold cannot be whole, as a table over what the run found, and through the
// front end: the refusal before anything is written, and after the join with all put back.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "leave_outcomes.h"
#include "strict_hold.h"

namespace {

// Builds the policies a run found from slot and value pairs. As the expected texts below show, a
// slot stands for one action on one power source: 1 is the power button on battery, 2 the lid on
// mains, 3 the lid on battery. So {{2, 1}} reads as "the lid on mains to 1 (sleep)".
SlotValues PolicySets(std::initializer_list<std::pair<int, std::uint32_t>> set) {
  SlotValues policy;
  for (const auto& [slot, value] : set) {
    // The set of slots has to record which ones a policy covers, because a value of 0 cannot mean
    // "no policy": 0 is do nothing, a real setting that the {2, 0} row relies on.
    policy.slots.Add(slot);
    policy.values[slot] = value;
  }
  return policy;
}

// The path is the same for every outcome, even for kNotProtected, whose row still expects "not
// under Program Files". The reason therefore has to come from the outcome and not from reading the
// path.
TaskResult Task(TaskOutcome outcome, std::uint32_t status = 0) {
  return {outcome, status, L"C:\\Program Files\\buttonlid\\buttonlid.exe", {}};
}

// Leaves out both the lid and idle, so a policy on slot 2 or 3 touches nothing that is held.
constexpr What kButtonsOnly = What::Of(What::kPowerButton | What::kSleepButton);
// Leaves out idle alone, so neither a sleep timeout policy nor a failed power request can make the
// hold less than whole.
constexpr What kActionsOnly = What::Of(What::kLid | What::kPowerButton | What::kSleepButton);

TEST(WhyNotWhole, NamesEachCauseOfAHoldThatCannotBeWhole) {
  const struct {
    const char* what;
    // In order: what is held, the policies (by slot, then the battery's sleep timeout in seconds),
    // the result of the power request, the result of the task, and the power source. An empty
    // optional is a policy that is not set or a task with no result yet. Rows that leave out the
    // source have battery policies counted too.
    StrictFound found;
    // Empty where the hold is whole. Several causes are joined with "; " in a fixed order, the
    // power request before the task.
    const wchar_t* why;
  } rows[] = {
      {"nothing in the way", {What::All(), {}, {}, Task(TaskOutcome::kRegistered)}, L""},
      {"a policy over the lid",
       {What::All(), {PolicySets({{2, 1}}), std::nullopt}, {}, std::nullopt},
       L"a policy sets the lid on mains to 1 (sleep), which Windows follows rather than the "
       L"scheme"},
      {"policies over two actions",
       {What::All(), {PolicySets({{3, 1}, {1, 3}}), std::nullopt}, {}, std::nullopt},
       L"policies set the power button on battery to 3 (shut down), the lid on battery to 1 "
       L"(sleep), which Windows follows rather than the scheme"},
      {"a policy that sets do nothing, as the hold does",
       {What::All(), {PolicySets({{2, 0}}), 0u}, {}, std::nullopt},
       L""},
      {"a policy over the lid, which is not held",
       {kButtonsOnly, {PolicySets({{2, 1}, {3, 2}}), std::nullopt}, {}, std::nullopt},
       L""},
      {"a policy over the lid on battery, which a run on mains leaves alone",
       {What::All(), {PolicySets({{3, 1}}), std::nullopt}, {}, std::nullopt, On::kMains},
       L""},
      {"a policy over the lid on mains, which a run on mains holds",
       {What::All(), {PolicySets({{2, 1}, {3, 1}}), std::nullopt}, {}, std::nullopt, On::kMains},
       L"a policy sets the lid on mains to 1 (sleep), which Windows follows rather than the "
       L"scheme"},
      {"a policy over the battery's sleep timeout, with idle held",
       {What::All(), {{}, 900u}, {}, std::nullopt},
       L"a policy sets the sleep timeout on battery to 900 s, which Windows follows rather than "
       L"the never that the hold sets"},
      {"a policy over the battery's sleep timeout, with idle not held",
       {kActionsOnly, {{}, 900u}, {}, std::nullopt},
       L""},
      {"a policy over the battery's sleep timeout, with idle held on mains alone",
       {What::All(), {{}, 900u}, {}, std::nullopt, On::kMains},
       L""},
      {"no power request, with idle held",
       {What::All(), {}, Fail(120u), std::nullopt},
       L"could not keep the machine awake (status 120)"},
      {"no power request, with idle not held", {kActionsOnly, {}, Fail(120u), std::nullopt}, L""},
      {"the Task Scheduler refuses the task",
       {What::All(), {}, {}, Task(TaskOutcome::kFailed, 0x80041315)},
       L"no start-up task (status 0x80041315) would put the actions back after a power loss"},
      {"an exe outside Program Files",
       {What::All(), {}, {}, Task(TaskOutcome::kNotProtected)},
       L"no start-up task (not under Program Files) would put the actions back after a power "
       L"loss"},
      {"no power request and no task",
       {What::All(), {}, Fail(120u), Task(TaskOutcome::kFailed, 5)},
       L"could not keep the machine awake (status 120); no start-up task (status 5) would put the "
       L"actions back after a power loss"},
  };
  for (const auto& r : rows) {
    const Result<void, std::wstring> whole = WhyNotWhole(r.found);
    // A whole hold carries no error to read, so it is turned into the empty text that the table
    // uses for it.
    EXPECT_EQ(whole.ok() ? L"" : whole.error(), r.why) << r.what;
  }
}

// The one line that standard error gets, and the one event of a refusal, a warning, with its
// words: nothing ran, and nothing failed.
void ExpectOneLineAndItsEvent(const Outcome& run, const std::string& line) {
  // Compares all of standard error, so a second line, such as a failed put back, would fail here.
  EXPECT_EQ(run.err, "buttonlid: " + line + "\n");
  // An ASSERT, since the lines below index the first event and must not run when there is none. It
  // leaves only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(EventIds(), std::vector<std::string>{"250 w"});
  EXPECT_EQ(fake.events[0].strings.at(0), L"buttonlid refused a run; nothing ran.");
  // rfind from position 0 finds a match only at the start, so this is a prefix check that lets
  // each test type its own arguments after "run".
  EXPECT_EQ(FieldOf(fake.events[0], L"by").rfind(L"buttonlid run", 0), 0u);
  EXPECT_EQ(Narrow(FieldOf(fake.events[0], L"refusal")), line);
}

TEST_F(Command, RunStrictRefusesAPolicyOverAHeldActionBeforeWritingAnything) {
  fake.power.policies = {{2, 1}};
  // --quiet does not silence the refusal: the full line is still expected on standard error.
  const Outcome run = RunTyped(L"run --strict --quiet x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  ExpectOneLineAndItsEvent(
      run,
      "the hold cannot be whole (--strict): a policy sets the lid on mains to 1 (sleep), which "
      "Windows follows rather than the scheme; the command was not started, and nothing was "
      "changed");
  EXPECT_TRUE(fake.child.commandLines.empty());
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.hold.locksTaken, 0) << "the hold was not even looked at";
  EXPECT_FALSE(fake.hold.Exists());
  EXPECT_TRUE(fake.awake.log.empty()) << "no power request for a hold that is refused";
  EXPECT_TRUE(fake.task.tasks.empty());
}

TEST_F(Command, RunStrictRefusesAMachineThatCannotBeKeptAwakeBeforeWritingAnything) {
  fake.awake.requestStatus = 120;
  // Both ways of keeping awake have to fail for a refusal. With the request alone failing, the
  // thread's state takes over and the run goes ahead, as a row of the last test shows. The status
  // told is the request's, 120.
  fake.awake.threadStateFails = true;
  // A timed run has no command, so its refusal says nothing of one that was not started.
  const Outcome run = RunTyped(L"run --strict --for 1h");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  ExpectOneLineAndItsEvent(run,
                           "the hold cannot be whole (--strict): could not keep the machine awake "
                           "(status 120); nothing was changed");
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(fake.hold.Exists());
}

// The task is registered after the join: the hold is left again, and all is as it was.
TEST_F(Command, RunStrictWithoutAStartupTaskPutsEverythingBack) {
  fake.task.status = 0x80041315;
  const Outcome run = RunTyped(L"run --strict x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  ExpectOneLineAndItsEvent(
      run,
      "the hold cannot be whole (--strict): no start-up task (status 0x80041315) would put the "
      "actions back after a power loss; the command was not started, and the actions are as they "
      "were");
  EXPECT_TRUE(fake.child.commandLines.empty());
  // The values stand in slot order, mains before battery for each action, so the two 1s at slots 2
  // and 3 are the lid's sleep.
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
  EXPECT_TRUE(fake.task.tasks.empty());
}

// A leave that fails after the refusal is told after it, with what to do.
TEST_F(Command, RunStrictTellsOfAPutBackThatFailsAfterItsRefusal) {
  fake.task.status = 0x80041315;
  // Fails only the write that puts the lid on mains back to its own 1. The hold's write there is
  // do nothing, 0, so the join still succeeds and the failure falls on the leave.
  fake.power.failures = {{"WriteAC balanced lid 1", 6}};
  const Outcome run = RunTyped(L"run --strict x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  // The refusal no longer claims that the actions are as they were, because the put back failed.
  // The second line tells that instead.
  EXPECT_EQ(run.err,
            "buttonlid: the hold cannot be whole (--strict): no start-up task (status 0x80041315) "
            "would put the actions back after a power loss; the command was not started\n"
            "buttonlid: could not put the actions back (status 6); the record stays; put them back "
            "with: buttonlid recover\n");
  // The refusal, then the failure of its leave.
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"250 w", "300 e"}));
  EXPECT_TRUE(fake.child.commandLines.empty());
}

// What does not make the hold less than whole, and a run without --strict, hold and run the
// command; --strict reads the policies once, for its check and its notices alike, and makes the
// power request before the command starts, where a run without it makes it once the command has
// started, so as not to keep it waiting.
TEST_F(Command, RunStrictRunsTheCommandWhereTheHoldIsWhole) {
  const struct {
    const char* what;
    const wchar_t* line;
    std::map<int, DWORD> policies;
    DWORD requestStatus;
    bool anotherRunHolds;
    // The exact order of awake calls, with "child" marking the command's start among them.
    std::vector<std::string> awake;
  } rows[] = {
      {"no --strict, a policy over the lid",
       L"run x",
       {{2, 1}},
       0,
       false,
       {"child", "request system", "end request"}},
      {"policies that set what the hold sets",
       L"run --strict x",
       {{2, 0}},
       0,
       false,
       {"request system", "child", "end request"}},
      {"a policy over the lid, which the run does not hold",
       L"run --strict --what power-button,sleep-button,idle x",
       {{2, 1}},
       0,
       false,
       {"request system", "child", "end request"}},
      {"no power request, kept awake by the thread's state",
       L"run --strict x",
       {},
       120,
       false,
       {"request system", "thread system", "child", "end thread"}},
      {"no task, while another run holds, whose task stands",
       L"run --strict x",
       {},
       0,
       true,
       {"request system", "child", "end request"}},
      {"idle not held: no power request", L"run --strict --what lid x", {}, 0, false, {"child"}},
  };
  for (const auto& r : rows) {
    const Row row(r.what);
    // Each row needs a fresh start, since the command lines, the policy reads and the awake log
    // are compared whole below.
    Machine();
    fake.power.policies = r.policies;
    fake.power.modernStandby = true;
    // A timeout policy of 0 agrees with the never that the hold sets, so it does not stand in the
    // way of the rows that hold idle.
    fake.power.sleepAfterPolicy = 0;
    fake.awake.requestStatus = r.requestStatus;
    if (r.anotherRunHolds) {
      // The hold must be on record before the run starts, so that the run joins it. The failing
      // task status then does no harm, as the other run's task stands.
      RecordAHold(HolderIs::kRunning);
      fake.task.status = 0x80041315;
    }
    // Writes the command's start into the awake log itself, so that one list shows which came
    // first, the power request or the command.
    fake.child.atItsStart = [] { fake.awake.log.push_back("child"); };
    const Outcome run = RunTyped(r.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{L"x"});
    // One read for each of the six action slots and one for the sleep timeout. If the check and
    // the notices each read the policies, the count would be higher.
    EXPECT_EQ(fake.power.policyReads, 6 + 1);
    EXPECT_EQ(fake.awake.log, r.awake);
  }
}

}  // namespace
