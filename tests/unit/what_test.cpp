// What a run holds when --what names less than all four: what it says of it, whether it keeps
// the machine awake, and how its events name it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "events.h"
#include "fixtures.h"
#include "leave_outcomes.h"
#include "what_words.h"

namespace {

using Failures = std::map<std::string, DWORD>;

// The first line of event `id`, empty if there is none.
std::wstring EventFirstLine(std::uint16_t id) {
  for (const FakeEvent& event : fake.events) {
    if (event.id == id) return event.strings.at(0);
  }
  return L"";
}

TEST_F(Command, ARunSaysWhatItHoldsAndKeepsTheMachineAwakeOnlyWithIdle) {
  const std::wstring x = kSystem32 + L"x.exe";
  const struct {
    const wchar_t* line;
    const char* held;  // run's first line, after "buttonlid: "
    std::vector<std::string> awake;
    std::wstring reason;  // of the power request, where one is made
    const wchar_t* event;
    const wchar_t* holds;
    // Event 100's before and event 101's back, where the row gives them: the held slots alone.
    const wchar_t* before = nullptr;
    // Standard error's last line, the back line, where the row gives it.
    const char* back = nullptr;
  } cases[] = {
      {L"run x",
       "the buttons and the lid do nothing until the command ends; they were 3, 3, 1, 1, 1, 1 "
       "(settings code 00331111)",
       {"request system", "end request"},
       L"buttonlid holds the power button, lid and sleep button while this runs: " + x,
       L"The power button, the lid and the sleep button do nothing until the command ends.",
       L"lid, power-button, sleep-button, idle",
       L"power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) on mains, 1 "
       L"(sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on battery"},
      {L"run --what lid x",
       "the lid does nothing until the command ends; it was 1, 1",
       {},
       L"",
       L"The lid does nothing until the command ends.",
       L"lid",
       L"lid 1 (sleep) on mains, 1 (sleep) on battery"},
      {L"run --what lid,idle x",
       "the lid does nothing and the machine is kept awake until the command ends; it was 1, 1",
       {"request system", "end request"},
       L"buttonlid holds the lid while this runs: " + x,
       L"The lid does nothing and the machine is kept awake until the command ends.",
       L"lid, idle"},
      {L"run --what lid --display x",
       "the lid does nothing and the machine is kept awake until the command ends, with the "
       "display kept on; it was 1, 1",
       {"request system display", "end request"},
       L"buttonlid holds the lid while this runs: " + x,
       L"The lid does nothing and the machine is kept awake until the command ends, with the "
       L"display kept on.",
       L"lid, idle"},
      {L"run --what sleep-button,power-button --for 2h x",
       "the power button and the sleep button do nothing until the command ends, for 2h at "
       "most; they were 3, 3, 1, 1",
       {},
       L"",
       L"The power button and the sleep button do nothing until the command ends, for 2h at "
       L"most.",
       L"power-button, sleep-button"},
      // All six are held, so the code puts back only what this run held.
      {L"run --what lid,power-button,sleep-button x",
       "the buttons and the lid do nothing until the command ends; they were 3, 3, 1, 1, 1, 1 "
       "(settings code 00331111)",
       {},
       L"",
       L"The power button, the lid and the sleep button do nothing until the command ends.",
       L"lid, power-button, sleep-button"},
      {L"run --what idle --for 90s",
       "the machine is kept awake for 1m30s",
       {"request system", "end request"},
       L"buttonlid keeps the machine awake for a time",
       L"The machine is kept awake for 1m30s.",
       L"idle"},
      // One half: the other works as it did, and no settings code, which would write all six.
      {L"run --what lid --on mains x",
       "the lid does nothing on mains until the command ends; on battery it does what it did; it "
       "was 1",
       {},
       L"",
       L"The lid does nothing on mains until the command ends; on battery it does what it did.",
       L"lid on mains",
       L"lid 1 (sleep) on mains",
       "buttonlid: the lid is back on mains: 1"},
      // Idle's half is told too; the machine runs on mains, where a --on battery run makes no
      // power request.
      {L"run --what lid,idle --on mains x",
       "the lid does nothing on mains and the machine is kept awake on mains until the command "
       "ends; on battery it does what it did; it was 1",
       {"request system", "end request"},
       L"buttonlid holds the lid on mains while this runs: " + x,
       L"The lid does nothing on mains and the machine is kept awake on mains until the command "
       L"ends; on battery it does what it did.",
       L"lid on mains, idle on mains",
       L"lid 1 (sleep) on mains"},
      {L"run --what idle --on mains x",
       "the machine is kept awake on mains until the command ends",
       {"request system", "end request"},
       L"buttonlid keeps the machine awake on mains while this runs: " + x,
       L"The machine is kept awake on mains until the command ends.",
       L"idle on mains"},
      {L"run --on battery x",
       "the buttons and the lid do nothing on battery and the machine is kept awake on battery "
       "until the command ends; on mains they do what they did; they were 3, 1, 1",
       {},
       L"",
       L"The power button, the lid and the sleep button do nothing on battery and the machine is "
       L"kept awake on battery until the command ends; on mains they do what they did.",
       L"lid, power-button, sleep-button on battery, idle on battery",
       L"power button 3 (shut down) on battery; lid 1 (sleep) on battery; sleep button 1 (sleep) "
       L"on battery",
       "buttonlid: the buttons and the lid are back on battery: 3, 1, 1"},
      {L"run --what power-button,idle --pid 4321",
       "the power button does nothing and the machine is kept awake until process 4321 ends; it "
       "was 3, 3",
       {"request system", "end request"},
       L"buttonlid holds the power button while process 4321 runs: C:\\Windows\\setup.exe",
       L"The power button does nothing and the machine is kept awake until process 4321 ends.",
       L"power-button, idle"},
  };
  for (const auto& c : cases) {
    // With Modern Standby, idle holds a scheme too: its sleep timeout, and none of its actions.
    for (bool modernStandby : {false, true}) {
      const Row row(testing::PrintToString(std::wstring(c.line)) +
                    (modernStandby ? " with Modern Standby" : ""));
      Machine();
      fake.power.modernStandby = modernStandby;
      fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
      fake.waited.endsAtMs = fake.waited.clockMs + 3000;
      const Outcome run = RunTyped(c.line);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                "buttonlid: " + std::string(c.held) + "\n");
      EXPECT_EQ(fake.awake.log, c.awake);
      if (!c.awake.empty()) {
        EXPECT_EQ(fake.awake.reason, c.reason);
      }
      EXPECT_EQ(EventFirstLine(100), c.event);
      const FakeEvent& held = fake.events.at(0);
      EXPECT_EQ(FieldOf(held, L"holds"), c.holds);
      if (c.before != nullptr) {
        EXPECT_EQ(FieldOf(held, L"before"), c.before);
        // What came back is what was held, with the sleep timeout after it where it was held.
        const FakeEvent& back = fake.events.back();
        ASSERT_EQ(back.id, kEventPutBack);
        const std::wstring came = FieldOf(back, L"back");
        EXPECT_TRUE(came == c.before ||
                    came.rfind(std::wstring(c.before) + L"; sleep after ", 0) == 0)
            << Narrow(came);
      }
      if (c.back != nullptr) {
        const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
        EXPECT_EQ(last, std::string(c.back) + "\n");
      }
      if (std::wstring(c.line).find(L"--pid") != std::wstring::npos) {
        EXPECT_EQ(FieldOf(held, L"waits for"), L"process 4321");
        EXPECT_EQ(FieldOf(held, L"process"), L"C:\\Windows\\setup.exe");
        EXPECT_EQ(FieldOf(held, L"command"), L"");
      }
      // What a run did not hold has no value, and never a scheme without the values that it
      // held there: a run that holds no action names no scheme and no values before.
      EXPECT_EQ(FieldOf(held, L"before").empty(), std::wstring(c.holds).rfind(L"idle", 0) == 0);
      for (const FakeEvent& event : fake.events) {
        if (event.id == kEventHeld || event.id == kEventPutBack) {
          EXPECT_EQ(FieldOf(event, L"scheme").empty(),
                    FieldOf(event, event.id == kEventHeld ? L"before" : L"back").empty())
              << event.id;
        }
      }
    }
  }
}

// A list as a person types it, into --what or into the policy AllowedWhat: blanks (spaces,
// tabs) around a word and the case of its letters do not matter; a part that is no word, an
// empty one, and a word given twice make no list. display is idle with the display kept on, and
// --what's alone: AllowedWhat limits what a run holds, where the display is idle.
TEST(WhatList, TakesTheWordsAsTheyAreTyped) {
  constexpr std::uint32_t kLid = What::kLid, kPower = What::kPowerButton,
                          kSleep = What::kSleepButton, kIdle = What::kIdle;
  constexpr std::uint32_t kNone = 0;  // not a list
  const struct {
    const wchar_t* text;
    std::uint32_t what;     // as --what reads it
    bool display;           // --what's display
    std::uint32_t allowed;  // as AllowedWhat reads it
  } cases[] = {
      {L"lid", kLid, false, kLid},
      {L"idle,lid", kLid | kIdle, false, kLid | kIdle},
      {L"lid, idle", kLid | kIdle, false, kLid | kIdle},
      {L" lid ,  idle ", kLid | kIdle, false, kLid | kIdle},
      {L"lid,\tidle\t", kLid | kIdle, false, kLid | kIdle},
      {L"\t lid\t,\t\tpower-button", kLid | kPower, false, kLid | kPower},
      {L"LID", kLid, false, kLid},
      {L"Lid, IDLE", kLid | kIdle, false, kLid | kIdle},
      {L"Power-Button,SLEEP-button", kPower | kSleep, false, kPower | kSleep},
      {L"lid, power-button, sleep-button, idle", What::kAllBits, false, What::kAllBits},
      {L"display", kIdle, true, kNone},
      {L"lid,display", kLid | kIdle, true, kNone},
      {L" Display ,\tLID", kLid | kIdle, true, kNone},
      {L"idle,display", kIdle, true, kNone},
      // Empty parts: no list, nor a list of less.
      {L"", kNone, false, kNone},
      {L" ", kNone, false, kNone},
      {L"\t", kNone, false, kNone},
      {L",", kNone, false, kNone},
      {L"lid,", kNone, false, kNone},
      {L",lid", kNone, false, kNone},
      {L"lid, ", kNone, false, kNone},
      {L"lid,,idle", kNone, false, kNone},
      {L"lid, ,idle", kNone, false, kNone},
      {L"lid,\t,idle", kNone, false, kNone},
      // Twice, in any case or spacing.
      {L"lid,lid", kNone, false, kNone},
      {L"lid, LID", kNone, false, kNone},
      {L"idle,lid,idle", kNone, false, kNone},
      {L"display,Display", kNone, false, kNone},
      // No word: blanks inside one, other separators, other spaces and line breaks.
      {L"lid idle", kNone, false, kNone},
      {L"power button", kNone, false, kNone},
      {L"lid;idle", kNone, false, kNone},
      {L"lid\r\n", kNone, false, kNone},
      {L"\nlid", kNone, false, kNone},
      {L"lid,\xA0idle", kNone, false, kNone},
      {L"lid,\x200Bidle", kNone, false, kNone},
      {L"all", kNone, false, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    const Result<WhatListed, WhatListError> listed = ParseWhatList(c.text);
    EXPECT_EQ(listed.ok(), c.what != kNone);
    if (listed.ok()) {
      EXPECT_EQ(listed.value().what, What::Of(c.what));
      EXPECT_EQ(listed.value().display, c.display);
    }
    const Result<What, WhatListError> allowed = ParseAllowedWhat(c.text);
    EXPECT_EQ(allowed.ok(), c.allowed != kNone);
    if (allowed.ok()) {
      EXPECT_EQ(allowed.value(), What::Of(c.allowed));
    }
  }
}

// --what display is --display: the same line, power request, events and record, so that status
// shows it as it shows --display (holds idle, display: kept on).
TEST_F(Command, WhatDisplayHoldsAsDisplayDoes) {
  const struct {
    const wchar_t* line;
    const wchar_t* asDisplay;
  } cases[] = {
      {L"run --what display x", L"run --what idle --display x"},
      {L"run --what LID,Display x", L"run --what lid --display x"},
      {L"run --what display --display --for 1h x", L"run --what idle --display --for 1h x"},
  };
  struct Seen {
    Outcome run;
    std::vector<std::string> awake;
    std::vector<std::vector<std::wstring>> events;
    std::uint32_t what = 0;
    std::uint32_t flags = 0;
  };
  const auto seen = [](const wchar_t* line) {
    ResetFake();
    Machine();
    Seen s;
    fake.child.whileItRuns = [&] {
      s.what = fake.hold.Record().holders[0].what.bits();
      s.flags = fake.hold.Record().holders[0].flags;
    };
    s.run = RunTyped(line);
    s.awake = fake.awake.log;
    for (const FakeEvent& event : fake.events) s.events.push_back(EventLines(event));
    return s;
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    const Seen what = seen(c.line);
    const Seen display = seen(c.asDisplay);
    EXPECT_EQ(what.run.exitCode, 0) << what.run.err;
    EXPECT_EQ(what.run.err, display.run.err);
    EXPECT_EQ(what.awake, display.awake);
    EXPECT_EQ(what.awake.at(0), "request system display");
    EXPECT_EQ(what.events, display.events);
    EXPECT_EQ(what.what, display.what);
    EXPECT_TRUE(HeldSlots::Stored(what.what).HasIdle());
    EXPECT_EQ(what.flags, display.flags);
    EXPECT_TRUE(what.flags & kHolderDisplay);
  }
}

// The words of what came back, as the back line and event 101 name what the schemes took, with
// the half where it is one alone.
TEST(BackWords, NameWhatCameBack) {
  const struct {
    std::uint32_t came;
    const wchar_t* short_;
    const wchar_t* full;
    On on = On::kBoth;
  } cases[] = {
      {What::kAllBits, L"the buttons and the lid are back",
       L"the power button, the lid and the sleep button are back"},
      {What::kLid | What::kPowerButton | What::kSleepButton, L"the buttons and the lid are back",
       L"the power button, the lid and the sleep button are back"},
      {What::kLid, L"the lid is back", L"the lid is back"},
      {What::kLid | What::kSleepButton | What::kIdle, L"the lid and the sleep button are back",
       L"the lid and the sleep button are back"},
      {What::kPowerButton | What::kLid, L"the power button and the lid are back",
       L"the power button and the lid are back"},
      {What::kIdle, L"the machine may sleep when idle again",
       L"the machine may sleep when idle again"},
      {What::kLid, L"the lid is back on mains", L"the lid is back on mains", On::kMains},
      {What::kAllBits, L"the buttons and the lid are back on battery",
       L"the power button, the lid and the sleep button are back on battery", On::kBattery},
      {What::kPowerButton | What::kIdle, L"the power button is back on battery",
       L"the power button is back on battery", On::kBattery},
      {What::kIdle, L"the machine may sleep when idle again",
       L"the machine may sleep when idle again", On::kMains},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackWords(What::Of(c.came), Naming::kShort, c.on), c.short_) << c.came;
    EXPECT_EQ(BackWords(What::Of(c.came), Naming::kFull, c.on), c.full) << c.came;
  }
}

// Event 101, as recover and the start-up task write it too, names what each scheme took alone,
// and in its first line the half where that is one alone.
TEST(TrailPutBack, NamesWhatEachSchemeTookAlone) {
  const std::wstring scheme = L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)";
  const struct {
    HeldSlots taken;
    Lines lines;
  } cases[] = {
      {Holds(What::kAllBits),
       {L"The power button, the lid and the sleep button are back.",
        L"put back by: buttonlid recover", scheme,
        L"back: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) on "
        L"mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on battery; "
        L"sleep after 600 s on battery"}},
      {Holds(What::kLid),
       {L"The lid is back.", L"put back by: buttonlid recover", scheme,
        L"back: lid 1 (sleep) on mains, 1 (sleep) on battery"}},
      {Holds(What::kIdle),
       {L"The machine may sleep when idle again.", L"put back by: buttonlid recover", scheme,
        L"back: sleep after 600 s on battery"}},
      {Holds(What::kLid, On::kMains),
       {L"The lid is back on mains.", L"put back by: buttonlid recover", scheme,
        L"back: lid 1 (sleep) on mains"}},
      {Holds(What::kAllBits, On::kBattery),
       {L"The power button, the lid and the sleep button are back on battery.",
        L"put back by: buttonlid recover", scheme,
        L"back: power button 3 (shut down) on battery; lid 1 (sleep) on battery; sleep button 1 "
        L"(sleep) on battery; sleep after 600 s on battery"}},
      // Halves of different actions: each told in its back line; the first line names both.
      {Holds(What::kLid, On::kMains).With(Holds(What::kPowerButton, On::kBattery)),
       {L"The power button and the lid are back.", L"put back by: buttonlid recover", scheme,
        L"back: power button 3 (shut down) on battery; lid 1 (sleep) on mains"}},
  };
  for (const auto& c : cases) {
    const Row row(std::to_string(c.taken.bits()));
    TrailPutBack(PutBackBy::kRecover, nullptr,
                 {{FakeSchemeId("balanced"), {3, 3, 1, 1, 1, 1}, 600, c.taken}});
    ASSERT_EQ(fake.events.size(), 1u);
    EXPECT_EQ(EventLines(fake.events[0]), c.lines);
  }
}

// Where no held scheme could be read, event 101 names what the run held, its half too.
TEST(TrailPutBack, NamesTheRunsHalfWhereNoSchemeCouldBeRead) {
  const struct {
    HeldSlots held;
    const wchar_t* first;
  } cases[] = {
      {Holds(What::kLid | What::kIdle), L"The lid is back."},
      {Holds(What::kLid | What::kIdle, On::kMains), L"The lid is back on mains."},
      {Holds(What::kAllBits, On::kBattery),
       L"The power button, the lid and the sleep button are back on battery."},
  };
  for (const auto& c : cases) {
    const Row row(std::to_string(c.held.bits()));
    Holder run{};
    run.what = c.held;
    TrailPutBack(PutBackBy::kTheRun, &run, {});
    ASSERT_EQ(fake.events.size(), 1u);
    EXPECT_EQ(fake.events[0].strings.at(0), c.first);
  }
}

// Where the actions came back into two schemes, each field holds a value for each, joined, in the
// same order: the n-th scheme goes with the n-th values.
TEST(TrailPutBack, GivesEachSchemeAndWhatCameBackInTheSameOrder) {
  const Row row("two schemes");
  fake.power.schemes["high"] = {2, 2, 0, 0, 0, 0};
  TrailPutBack(PutBackBy::kRecover, nullptr,
               {{FakeSchemeId("balanced"), {3, 3, 1, 1, 1, 1}, 0, Holds(What::kLid)},
                {FakeSchemeId("high"), {2, 2, 0, 0, 0, 0}, 0, Holds(What::kLid)}});
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(FieldOf(fake.events[0], L"scheme"),
            L"Balanced (5c4e0000-fa4e-0000-0000-000000000000) | "
            L"5c4e0001-fa4e-0000-0000-000000000000");
  EXPECT_EQ(FieldOf(fake.events[0], L"back"),
            L"lid 1 (sleep) on mains, 1 (sleep) on battery | lid 0 (do nothing) on mains, 0 (do "
            L"nothing) on battery");
}

// Beside another run, what this one held stays held by that run, and its words name it alone.
TEST_F(Command, ARunThatHoldsLessLeavesBesideAnotherRunNamingWhatItHeld) {
  const struct {
    const wchar_t* line;
    const char* left;
    const wchar_t* event;
  } cases[] = {
      {L"run --what lid x",
       "buttonlid: another buttonlid run still holds the lid; it comes back when it ends\n",
       L"A run left the hold of the lid; another buttonlid run still holds it and puts it back "
       L"when it ends."},
      {L"run --what lid,sleep-button,idle x",
       "buttonlid: another buttonlid run still holds the lid and the sleep button; they come "
       "back when it ends\n",
       L"A run left the hold of the lid and the sleep button; another buttonlid run still holds "
       L"them and puts them back when it ends."},
      {L"run --what lid --on mains x",
       "buttonlid: another buttonlid run still holds the lid on mains; it comes back when it "
       "ends\n",
       L"A run left the hold of the lid on mains; another buttonlid run still holds it and puts it "
       L"back when it ends."},
      {L"run x",
       "buttonlid: another buttonlid run still holds the buttons and the lid; they come back "
       "when it ends\n",
       L"A run left the hold of the power button, the lid and the sleep button; another "
       L"buttonlid run still holds them and puts them back when it ends."},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    RecordAHold(HolderIs::kRunning);
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.left), std::string::npos) << run.err;
    EXPECT_EQ(EventFirstLine(102), c.event);
  }
}

// Beside another run that keeps the machine awake too, what of this one's came back is told, and
// idle is not named as held by the other: each run's power request is its own, and nothing of it
// comes back.
TEST_F(Command, ALeaveBesideAnotherRunThatHoldsIdleNamesNoIdleAsStillHeld) {
  RecordAHold(HolderIs::kRunning);
  fake.hold.ChangeRecord(
      [](HoldRecord& record) { record.holders[0].what = Holds(What::kPowerButton | What::kIdle); });
  const Outcome run = RunTyped(L"run --what lid,idle x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.substr(run.err.rfind("buttonlid: ")), "buttonlid: the lid is back: 1, 1\n");
}

// A run that holds less may give no settings code where it cannot put back: the code writes all
// six, and following it would set the actions that this run never held, which someone may have
// set since. It names what it held, and those values alone, to set by hand; of one half, that
// half alone, even where it holds all three actions.
TEST_F(Command, ARunThatHoldsLessGivesNoCodeForWhatItDidNotHold) {
  const struct {
    const wchar_t* line;
    Failures zeroFails;  // the last zero of the join and the put-back of the first
    const wchar_t* wayBack;
  } runs[] = {
      {L"run --quiet --what lid x",
       {{"WriteDC balanced lid 0", 5}, {"WriteAC balanced lid 1", 6}},
       L"set the lid back to 1, 1 (on mains, on battery) in the power options"},
      {L"run --quiet --on mains x",
       {{"WriteAC balanced sleep 0", 5}, {"WriteAC balanced power 3", 6}},
       L"set the power button, the lid and the sleep button on mains back to 3, 1, 1 in the power "
       L"options"},
      {L"run --quiet --what lid,power-button,idle --on battery x",
       {{"WriteDC balanced lid 0", 5}, {"WriteDC balanced power 3", 6}},
       L"set the power button and the lid on battery back to 3, 1 in the power options"},
  };
  for (const auto& r : runs) {
    const std::wstring kWayBack = r.wayBack;
    const bool mains = std::wstring(r.line).find(L"mains") != std::wstring::npos;
    const struct {
      const char* what;
      Failures failures;             // from the start
      std::function<void()> during;  // while the command runs
      int exitCode;
    } cases[] = {
        {"the zero and its put-back fail", r.zeroFails, nullptr, kExitNothingRan},
        {"the record went, and the put-back fails",
         {},
         [mains] {
           fake.hold.bytes.reset();
           fake.power.failures = {{mains ? "WriteAC balanced lid 1" : "WriteDC balanced lid 1", 6}};
         },
         kExitNotAllPutBack},
        {"the record cannot be read any more",
         {},
         [] { fake.hold.CutShort(); },
         kExitNotAllPutBack},
    };
    for (const auto& c : cases) {
      const Row row(testing::PrintToString(std::wstring(r.line)) + ": " + c.what);
      Machine();
      fake.power.failures = c.failures;
      fake.child.whileItRuns = c.during;
      const Outcome run = RunTyped(r.line);
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(run.err.find("buttonlid restore"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(Narrow(kWayBack) + "\n"), std::string::npos) << run.err;
      for (const FakeEvent& event : fake.events) {
        for (const std::wstring& string : event.strings) {
          EXPECT_EQ(string.find(L"buttonlid restore"), std::wstring::npos) << event.id;
        }
      }
      ASSERT_EQ(EventIds().back(), "300 e");
      EXPECT_NE(FieldOf(fake.events.back(), L"failure").find(kWayBack), std::wstring::npos)
          << Narrow(FieldOf(fake.events.back(), L"failure"));
    }
  }
}

// With Modern Standby, a run that does not hold idle does not tell of the battery's sleep
// timeout held at never, alone or beside a run that holds it.
TEST_F(Command, ARunThatDoesNotHoldIdleTellsNothingOfTheSleepTimeout) {
  for (bool besideIdle : {false, true}) {
    const Row row(besideIdle ? "beside a run that holds idle" : "alone");
    Machine();
    fake.power.modernStandby = true;
    if (besideIdle) {
      RecordAHold(HolderIs::kRunning);
      fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
      fake.power.sleepAfter["balanced"] = 0;
    }
    const Outcome run = RunTyped(L"run --what lid x");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(EventFirstLine(kEventHeld), L"The lid does nothing until the command ends.");
    EXPECT_EQ(EventFirstLine(kEventSleepHeld), L"");
  }
}

// The record went while the command ran, and another run still holds the power button alone: the
// record is written again for it, and the lid, which only this run held, comes back now, as the
// run and its events say; neither says that the other run holds the lid.
TEST_F(Command, ARecordWrittenAgainForAnotherRunTellsWhatCameBackNow) {
  RecordAHold(HolderIs::kRunning);
  fake.hold.ChangeRecord([](HoldRecord& record) {
    record.holders[0].what = Holds(What::kPowerButton);
    record.schemes[0].taken = Holds(What::kPowerButton);
  });
  fake.power.schemes["balanced"] = {0, 0, 1, 1, 1, 1};
  fake.child.whileItRuns = [] { fake.hold.bytes.reset(); };
  const Outcome run = RunTyped(L"run --what lid x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(fake.hold.Exists()) << "written again for the other run";
  EXPECT_NE(run.err.find("the lid is back"), std::string::npos) << run.err;
  EXPECT_EQ(EventFirstLine(kEventLeft).find(L"still holds it"), std::wstring::npos)
      << Narrow(EventFirstLine(kEventLeft).c_str());
  EXPECT_EQ(EventFirstLine(kEventPutBack), L"The lid is back.");
}

// Without Modern Standby, a run that holds idle alone writes nothing that a power loss could
// leave behind: no start-up task is missed, and --strict does not refuse for the want of one.
TEST_F(Command, ARunThatWritesNothingNeedsNoStartupTask) {
  for (const wchar_t* line : {L"run --what idle x", L"run --strict --what idle x"}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    Machine();
    fake.power.modernStandby = false;
    fake.task.exePath = L"C:\\Users\\ann\\Downloads\\buttonlid.exe";
    const Outcome run = RunTyped(line);
    EXPECT_EQ(Writes(), 0) << "the hold writes nothing";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{L"x"});
    EXPECT_EQ(run.err.find("no start-up task"), std::string::npos) << run.err;
  }
}

// A zero that fails beside a run that holds some of what this one asked for: what this run wrote
// went back, and what the other run holds stays held, which the line does not call put back.
TEST_F(Command, AFailedZeroBesideARunThatHoldsPartSaysWhatStaysHeld) {
  RecordAHold(HolderIs::kRunning);
  fake.hold.ChangeRecord([](HoldRecord& record) {
    record.holders[0].what = Holds(What::kPowerButton);
    record.schemes[0].taken = Holds(What::kPowerButton);
  });
  fake.power.schemes["balanced"] = {0, 0, 1, 1, 1, 1};
  fake.power.failures = {{"WriteDC balanced lid 0", 5}};
  const Outcome run = RunTyped(L"run --what lid,power-button x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  // Told as where the other run holds all that this one asked for: who keeps it held.
  EXPECT_NE(run.err.find("another buttonlid run"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("power button"), std::string::npos) << run.err;
}

}  // namespace
