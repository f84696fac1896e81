// Through the front end, as typed: block and restore.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "leave_outcomes.h"

namespace {

using Failures = std::map<std::string, DWORD>;

// The code holds the six values as one hex digit each, in the order power button, lid, sleep
// button, each on mains and then on battery: 3, 3, 1, 1, 1, 1 becomes 00331111. The exit code is
// the same number, 0x331111, which is 3346705 in decimal.
TEST_F(Command, BlockThenRestoreRoundTrip) {
  const Outcome block = RunTyped(L"block");
  EXPECT_EQ(block.out, "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(block.exitCode, 3346705);
  EXPECT_EQ(block.err, "");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));

  fake.power.calls.clear();
  // Runs on the state that block left, with no reset between, so the scheme holds zeros until the
  // typed code is written into it.
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.err, "");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

// A script that ends between its block and its restore leaves the buttons dead: the event log
// says who took them, what they were and the code that puts them back, and who wrote them back.
TEST_F(Command, BlockAndRestoreLeaveATrail) {
  const std::wstring by = L"process 100 (MACHINE\\admin, session 1)";
  // Serves both directions: block reports it as what was there before, and a restore of 00331111
  // as what it wrote.
  const std::wstring before =
      L"power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) on mains, 1 "
      L"(sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on battery";
  const struct {
    const char* what;
    const wchar_t* line;
    ActionValues scheme;  // what the active scheme holds first
    bool live;            // a run holds
    // Keyed by the call, with its value where only that write is to fail: "WriteDC balanced lid 0"
    // stops block's zero but lets the put-back of 1 through, and the row's message says that the
    // actions were put back.
    Failures failures;
    std::vector<std::string> ids;
    Lines lines;  // of each event
  } cases[] = {
      {"block",
       L"block",
       {3, 3, 1, 1, 1, 1},
       false,
       {},
       {"105 i"},
       {L"The power button, the lid and the sleep button do nothing until buttonlid restore puts "
        L"them back.",
        L"by: buttonlid block, " + by, L"before: " + before,
        L"restore with: buttonlid restore 00331111"}},
      {"restore",
       L"restore 00331111",
       {},
       false,
       {},
       {"106 i"},
       {L"buttonlid restore wrote the power button, the lid and the sleep button.",
        L"by: buttonlid restore, " + by, L"wrote: " + before}},
      {"a block whose zeros fail and go back",
       L"block",
       {3, 3, 1, 1, 1, 1},
       false,
       {{"WriteDC balanced lid 0", 5}},
       {"300 e"},
       {L"buttonlid failed.", L"by: buttonlid block, " + by,
        L"failure: could not set the actions to do nothing (status 5); they were put back"}},
      {"a restore whose write fails",
       L"restore 00331111",
       {},
       false,
       {{"WriteAC balanced sleep 1", 5}},
       {"300 e"},
       {L"buttonlid failed.", L"by: buttonlid restore, " + by,
        L"failure: could not write the button and lid actions (status 5)"}},
      {"a block refused during a run", L"block", {0, 0, 0, 0, 0, 0}, true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.power.schemes["balanced"] = c.scheme;
    if (c.live) RecordAHold(HolderIs::kRunning);
    fake.power.failures = c.failures;
    RunTyped(c.line);
    // A mismatch ends the whole test, later rows included. For the refused block the expected list
    // is empty, so the loop below compares nothing and this line is what shows that no event was
    // logged.
    ASSERT_EQ(EventIds(), c.ids);
    for (const FakeEvent& event : fake.events) EXPECT_EQ(EventLines(event), c.lines);
  }
}

// Values from 10 to 15 take the digits A to F, so each still fits in one place of the code. All
// six differ, so two slots swapped on the way out or back would show as well.
TEST_F(Command, BlockCodesAboveNineComeBackWhole) {
  fake.power.schemes["balanced"] = {10, 11, 12, 13, 14, 15};
  EXPECT_EQ(RunTyped(L"block ignored").out, "block\n0\n1\n2\n10, 11, 12, 13, 14, 15\n00ABCDEF\n");
  EXPECT_EQ(RunTyped(L"restore 00ABCDEF").exitCode, 0);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{10, 11, 12, 13, 14, 15}));
}

// A code after block is most likely a restore mistyped: block says how to restore, on standard
// error, and blocks as ever, for the scripts that read its lines and exit code.
TEST_F(Command, BlockWithACodeAfterItNamesRestoreAndBlocksAsEver) {
  const char* const named =
      "buttonlid: block takes no code; to put back the actions that a code holds, run: buttonlid "
      "restore CODE\n";
  const struct {
    const wchar_t* line;
    const char* err;
  } cases[] = {
      {L"block", ""},
      {L"block 00331111", named},
      {L"block 00331111 now", named},
      {L"block --json", named},
  };
  for (const auto& c : cases) {
    // Each block leaves zeros in the scheme, so without the reset that Row makes, the second row
    // would print 0, 0, 0, 0, 0, 0 and exit with 0.
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    const Outcome block = RunTyped(c.line);
    EXPECT_EQ(block.out, "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n");
    EXPECT_EQ(block.exitCode, 3346705);
    EXPECT_EQ(block.err, c.err);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
  }
}

// The values are printed even though a write fails, so standard output is the same as for a
// restore that worked; the exit code and standard error carry the failure.
TEST_F(Command, AFailedRestoreWriteIsAnError) {
  fake.power.failures = {{"WriteDC balanced lid", 1167}};
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.exitCode, -1);
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.err, "buttonlid: could not write the button and lid actions (status 1167)\n");
}

// A code taken during a run would bring back its zeros; after a run that was ended from outside,
// the values from before it come back first, and the code holds them.
TEST_F(Command, BlockRefusesDuringARunAndRecoversAfterAnEndedOne) {
  const struct {
    const char* what;
    HolderIs holder;
    Failures failures;
    int exitCode;
    const char* out;
    const char* err;
    // Whether the hold's record is still there afterwards: it stays while a run holds or a
    // put-back is still owed, and goes once the values are back.
    bool recorded;
  } cases[] = {
      {"during a run",
       HolderIs::kRunning,
       {},
       -1,
       "block\n",
       "buttonlid: a buttonlid run holds the actions: they read as its zeros, and a code now "
       "would bring back only those; nothing was changed\n",
       true},
      {"after an ended run",
       HolderIs::kEnded,
       {},
       0x331211,
       "block\n0\n1\n2\n3, 3, 1, 2, 1, 1\n00331211\n",
       "buttonlid: a buttonlid run had ended without putting the actions back; they were put "
       "back first\n",
       false},
      {"after an ended run, when the put-back fails",
       HolderIs::kEnded,
       {{"WriteAC balanced power 3", 6}},
       -1,
       "block\n",
       "buttonlid: could not put the actions back (status 6); nothing was blocked\n",
       true},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(c.holder);
    // RecordAHold zeroes the whole scheme, so this has to come after it. A slot that no longer
    // reads 0 keeps its value when the hold is put back: the recorded 3, 3, 1, 1, 1, 1 comes back
    // as 3, 3, 1, 2, 1, 1, and block then exits with 0x331211.
    fake.power.schemes["balanced"][3] = 2;  // the lid on battery set by hand since
    fake.power.failures = c.failures;
    const Outcome block = RunTyped(L"block");
    EXPECT_EQ(block.exitCode, c.exitCode);
    EXPECT_EQ(block.out, c.out);
    EXPECT_EQ(block.err, c.err);
    EXPECT_EQ(fake.hold.Exists(), c.recorded) << "kept for the run, or for the next run";
    if (c.holder == HolderIs::kRunning) {
      EXPECT_EQ(Writes(), 0);
    }
    // An exit code of -1 marks the rows where block gave up, so only the recovered row must end
    // with its zeros in the scheme.
    if (c.exitCode != -1) {
      EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
    }
  }
}

TEST_F(Command, BlockKeepsTheHoldsLockFromItsLookToItsLastWrite) {
  // The hook looks at the lock just before a write, when another run joining would do harm. Asking
  // for at least 1, not exactly 1, leaves room for the lock to be taken more than once at a time.
  fake.power.beforeWrite = [] {
    EXPECT_GE(fake.hold.lockDepth, 1) << "a run could join meanwhile";
  };
  // This exit code shows that block got as far as its code, and did not pass by refusing before it
  // wrote.
  EXPECT_EQ(RunTyped(L"block").exitCode, 3346705);
}

// A lock that another buttonlid keeps too long is named as such, with what to do.
TEST_F(Command, ALockHeldTooLongIsToldAndNothingIsWritten) {
  const std::string held =
      "buttonlid: could not have the lock that runs share: another buttonlid held it for all of "
      "the 10 s that this one waited (status 258)";
  // Without the lock, block, run and recover stop before they write anything. Show only reads, and
  // restore writes the values it was given, so both go on with their usual exit codes and warn
  // that a run may hold the actions.
  const struct {
    const wchar_t* line;
    int exitCode;
    std::string err;
  } cases[] = {
      {L"block", -1, held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"run x", kExitNothingRan,
       held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"recover", -1, held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"show", 3346705,
       held + ", so whether a buttonlid run holds the actions is not known; if one does, the "
              "values read other than 0 were set or restored since it wrote its zeros\n"},
      {L"restore 00331111", 0,
       held + ", so whether a buttonlid run holds the actions is not known; if one does, the "
              "actions that this restore set to something other than do nothing keep the values "
              "it wrote when that run ends\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.hold.lockStatus = 258;
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, c.err);
    const bool writes = std::wstring(c.line).rfind(L"restore", 0) == 0;
    // Three actions, each on mains and on battery, make the six writes of a restore.
    EXPECT_EQ(Writes(), writes ? 6 : 0);
  }
}

// The exit code 0 here is the code 00000000 as a number, and block still prints its usual lines;
// the message on standard error is what sets this case apart.
TEST_F(Command, BlockOfActionsThatAlreadyDoNothingSaysItsCodeRestoresNothing) {
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  const Outcome block = RunTyped(L"block");
  EXPECT_EQ(block.out, "block\n0\n1\n2\n0, 0, 0, 0, 0, 0\n00000000\n");
  EXPECT_EQ(block.exitCode, 0);
  EXPECT_EQ(block.err,
            "buttonlid: the actions already did nothing; the code 00000000 restores nothing\n");
}

// Unlike block, restore does not stop for a live run: it writes its values over the run's zeros
// and exits with 0. None of the six values in this code is 0, so by the message all of them stay
// when the run ends.
TEST_F(Command, RestoreDuringARunWritesAndSaysWhatBecomesOfTheRunsHold) {
  RecordAHold(HolderIs::kRunning);
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.err,
            "buttonlid: a buttonlid run holds the actions; those that this restore set to "
            "something other than do nothing keep the values it wrote when that run ends\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

}  // namespace
