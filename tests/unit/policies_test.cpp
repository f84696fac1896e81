// buttonlid's own policies, as a run and status meet them: MaxHoldMinutes caps how long a run
// holds, RequireReason refuses a run that does not say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"
#include "json_reader.h"
#include "leave_outcomes.h"

namespace {

// The field `name` of the first event with `id`, or its first line where `name` is null; empty
// if there is no such event.
std::wstring EventField(std::uint16_t id, const wchar_t* name = nullptr) {
  for (const FakeEvent& event : fake.events) {
    if (event.id == id) return name == nullptr ? event.strings.at(0) : FieldOf(event, name);
  }
  return L"";
}

// A holder's since and until count in units of 100 ns, while the fake clock counts in
// milliseconds. A hold of 120000 ms is 120 s, or 1200000000 of these units.
constexpr std::uint64_t kTicksPerSecond = 10000000;

// The lines of status that tell of the policies, which end it: what it says of them, and nothing
// else. A line that goes on under its label, deeper than a policy's own lines, is read as one.
std::string PolicyLines(const std::string& out) {
  const std::size_t first = std::min(out.find("\npolicy "), out.find("\npolicies: "));
  if (first == std::string::npos) return "";
  return std::regex_replace(out.substr(first + 1), std::regex("\n {4,}"), "");
}

TEST_F(Command, MaxHoldMinutesGivesARunItsDeadlineOrCutsALongerFor) {
  const struct {
    const wchar_t* line;
    std::optional<DWORD> maxHoldMinutes;
    std::uint64_t heldMs;  // the process 4321 ends only a minute after
    const char* cut;       // with --quiet, the warning of a hold shorter than was asked
    const wchar_t* until;
  } cases[] = {
      {L"run --for 1h", std::nullopt, 3600000, "", L"for 1h"},
      {L"run --pid 4321", 2, 120000, "",
       L"until process 4321 ends, for 2m at most, as the policy MaxHoldMinutes sets"},
      {L"run --for 1h", 2, 120000,
       "buttonlid: the policy MaxHoldMinutes ends this hold after 2m, not 1h as --for asks\n",
       L"for 2m, as the policy MaxHoldMinutes sets, not 1h as --for asks"},
      {L"run --for 90s", 2, 90000, "", L"for 1m30s"},
      {L"run --for 2m", 2, 120000, "", L"for 2m"},
      {L"run --for 2d", 1440, 86400000,
       "buttonlid: the policy MaxHoldMinutes ends this hold after 1d, not 2d as --for asks\n",
       L"for 1d, as the policy MaxHoldMinutes sets, not 2d as --for asks"},
      // The most that the policy takes, a year, which is also the most that --for takes: counted
      // in milliseconds, it needs more than 32 bits.
      {L"run --pid 4321", 525600, 31536000000, "",
       L"until process 4321 ends, for 365d at most, as the policy MaxHoldMinutes sets"},
  };
  for (bool quiet : {false, true}) {
    for (const auto& c : cases) {
      const Row row(testing::PrintToString(std::wstring(c.line)) + " cap " +
                    (c.maxHoldMinutes ? std::to_string(*c.maxHoldMinutes) : "none") +
                    (quiet ? " quiet" : ""));
      Machine();
      if (c.maxHoldMinutes) fake.power.runPolicies[L"MaxHoldMinutes"] = *c.maxHoldMinutes;
      fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
      const std::uint64_t start = fake.waited.clockMs;
      fake.waited.endsAtMs = start + c.heldMs + 60000;
      Holder entry{};
      // The clock moves on at the first wait to two seconds before the hold should end, so that a
      // year's hold passes in a few waits.
      bool first = true;
      fake.waited.whileWaiting = [&] {
        entry = fake.hold.Record().holders[0];
        if (first) fake.waited.clockMs += c.heldMs - 2000;
        first = false;
      };
      std::wstring line = c.line;
      if (quiet) line.insert(4, L"--quiet ");
      const Outcome run = RunTyped(line);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(fake.waited.clockMs - start, c.heldMs);
      EXPECT_EQ(entry.until - entry.since, c.heldMs / 1000 * kTicksPerSecond)
          << "status shows the deadline as for --for";
      const std::string held = "buttonlid: the buttons and the lid do nothing " + Narrow(c.until) +
                               "; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n";
      EXPECT_EQ(run.err, quiet ? c.cut : held + kBackLine)
          << "the cap is told once, in the held line; with --quiet, only a cut of what was asked";
      EXPECT_NE(EventField(100).find(L"do nothing " + std::wstring(c.until) + L"."),
                std::wstring::npos)
          << Narrow(EventField(100));
      const bool byPolicy = std::wstring(c.until).find(L"as the policy") != std::wstring::npos;
      EXPECT_EQ(EventField(101, L"ended"),
                byPolicy ? L"the time that the policy MaxHoldMinutes allows was up"
                         : L"the time given with --for was up");
    }
  }
}

// With --until further off than MaxHoldMinutes allows, the policy's deadline ends the hold, and
// the entry, which status shows, says that deadline, not --until's.
TEST_F(Command, MaxHoldMinutesBeforeUntilIsTheDeadlineThatStatusShows) {
  fake.power.runPolicies[L"MaxHoldMinutes"] = 2;
  // With no offset, local time is UTC, so 12:00 lies 7 h 33 min 20 s after the fake's clock, far
  // beyond the two minutes of the policy.
  fake.zone.offsetMinutes = 0;
  // The process is there but is given no end, so that only a deadline can end the wait.
  fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
  const std::uint64_t start = fake.waited.clockMs;
  Holder entry{};
  fake.waited.whileWaiting = [&] { entry = fake.hold.Record().holders[0]; };
  // The fake's clock stands at 04:26:40 UTC: 12:00 is hours away.
  const Outcome run = RunTyped(L"run --until 12:00 --pid 4321");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fake.waited.clockMs - start, 120000u) << "the policy's deadline ends the hold";
  // Had the entry taken the deadline of --until, the difference would be about 27200 seconds
  // instead of 120.
  EXPECT_EQ(entry.until - entry.since, 120 * kTicksPerSecond) << "status shows that deadline";
}

// A run that MaxHoldMinutes would cut and that is refused all the same says only why it was
// refused: it holds nothing, for no time, so that there is no cut to tell of.
TEST_F(Command, ARefusalUnderMaxHoldMinutesIsOneLine) {
  const struct {
    const wchar_t* line;
    std::map<int, DWORD> policies;
  } cases[] = {
      {L"run nosuch", {}},
      {L"run --until 2020-01-01T00:00 x", {}},
      {L"run --pid 4321", {}},  // no such process
      {L"run --strict x", {{2, 1}}},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.power.runPolicies[L"MaxHoldMinutes"] = 2;
    fake.power.policies = c.policies;
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Writes(), 0);
  }
}

// At the policy's deadline the command goes on, as at --for's, and the words say whose it was,
// also beside an --until that comes later or sooner.
TEST_F(Command, TheDeadlineThatMaxHoldMinutesSetsIsToldAsThePolicys) {
  const struct {
    const wchar_t* line;
    std::optional<DWORD> maxHoldMinutes;
    const char* upLine;
    const wchar_t* ended;
  } cases[] = {
      {L"run --for 1m x", std::nullopt,
       "buttonlid: the time given with --for is up: the buttons and the lid are back while the "
       "command goes on: 3, 3, 1, 1, 1, 1\n",
       L"the time given with --for was up"},
      {L"run x", 1,
       "buttonlid: the time that the policy MaxHoldMinutes allows is up: the buttons and the lid "
       "are back while the command goes on: 3, 3, 1, 1, 1, 1\n",
       L"the time that the policy MaxHoldMinutes allows was up"},
      // The clock shows 04:26:40: the policy's minute ends the hold long before --until's time.
      {L"run --until 23:00 x", 1,
       "buttonlid: the time that the policy MaxHoldMinutes allows is up: the buttons and the lid "
       "are back while the command goes on: 3, 3, 1, 1, 1, 1\n",
       L"the time that the policy MaxHoldMinutes allows was up"},
      {L"run --until 04:27:30 x", 2,
       "buttonlid: the time given with --until is up: the buttons and the lid are back while the "
       "command goes on: 3, 3, 1, 1, 1, 1\n",
       L"the time given with --until came"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.zone.offsetMinutes = 0;
    // The wall clock moves on with the command's seconds.
    fake.child.beforeEachSecond = [](int) { fake.hold.now += kTicksPerSecond; };
    if (c.maxHoldMinutes) fake.power.runPolicies[L"MaxHoldMinutes"] = *c.maxHoldMinutes;
    fake.child.seconds = 62;
    fake.child.outcome = ChildOutcome(7);
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_NE(run.err.find(c.upLine), std::string::npos) << run.err;
    EXPECT_EQ(EventField(101, L"ended"), c.ended);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  }
}

TEST_F(Command, RequireReasonRefusesARunThatDoesNotSayWhyBeforeAnythingIsWritten) {
  const struct {
    const wchar_t* line;
    std::optional<DWORD> requireReason;
    bool refused;
  } cases[] = {
      {L"run x", std::nullopt, false},
      {L"run x", 0, false},
      {L"run x", 1, true},
      {L"run --for 1m", 1, true},
      {L"run --reason backup x", 1, false},
      // Blanks alone print as nothing and say nothing: they are no reason.
      {L"run --reason \" \" x", 1, true},
      {L"run --reason \"\t\t\" x", 1, true},
      {L"run --reason \" \t \" --for 1m", 1, true},
      {L"run --reason \"\r\n\" x", 1, true},
      // Nor do spaces that are not the space, and what prints as nothing at all.
      {L"run --reason \"\u00A0\" x", 1, true},
      {L"run --reason \"\u200B\u3000\uFEFF\" --for 1m", 1, true},
      {L"run --reason \"\u3164\u2800\" x", 1, true},
      {L"run --reason \"\u115F\u1160\" x", 1, true},
      // The controls from DEL to the last of C1 print as nothing too.
      {L"run --reason \"\x7F\x9F\" x", 1, true},
      {L"run --reason \"\u00A0\u00E9\" x", 1, false},
      {L"run --reason \" \" x", 0, false},
      {L"run --reason \" backup \" x", 1, false},
      {L"run --reason \"\t.\" x", 1, false},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) + " policy " +
                  (c.requireReason ? std::to_string(*c.requireReason) : "none"));
    Machine();
    if (c.requireReason) fake.power.runPolicies[L"RequireReason"] = *c.requireReason;
    const Outcome run = RunTyped(c.line);
    if (!c.refused) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(fake.child.programs.size(), 1u);
      continue;
    }
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.err,
              "buttonlid: the policy RequireReason asks every run to say why with --reason TEXT; "
              "nothing was changed\n");
    EXPECT_EQ(Writes(), 0);
    EXPECT_FALSE(fake.hold.Exists());
    EXPECT_TRUE(fake.events.empty());
    EXPECT_TRUE(fake.child.programs.empty());
  }
  fake.power.runPolicies[L"RequireReason"] = 1;
  EXPECT_EQ(RunTyped(L"run --help").exitCode, 0) << "help is not a run";
}

// AllowedWhat refuses a run that asks to hold more than it allows, a run without --what asking for
// all four; and, where it cannot be read, every run, with the value read. It is read as an
// administrator writes it, with blanks around the commas and in any case; --what display and
// --display ask for idle.
TEST_F(Command, AllowedWhatRefusesARunThatAsksForMoreBeforeAnythingIsWritten) {
  const auto unreadable = [](const std::string& shown) {
    return "buttonlid: the policy AllowedWhat is set to " + shown +
           ", which is not lid, power-button, sleep-button or idle, or several of them joined by "
           "commas, each once; no run may hold until it is set right; nothing was changed\n";
  };
  const struct {
    const wchar_t* line;
    std::optional<std::wstring> allowed;
    std::string refusal;  // empty: it runs
  } cases[] = {
      {L"run x", std::nullopt, ""},
      {L"run x", L"lid,power-button,sleep-button,idle", ""},
      {L"run x", L"lid, power-button, sleep-button, idle", ""},
      {L"run --what lid x", L"lid,idle", ""},
      {L"run --what lid x", L"lid, idle", ""},
      {L"run --what lid x", L"Lid", ""},
      {L"run --what lid x", L" LID ,\tIdle\t", ""},
      {L"run --what idle,lid x", L"lid,idle", ""},
      {L"run --what idle --for 1m", L"idle,lid", ""},
      {L"run --what lid --display x", L"lid,idle", ""},
      {L"run --what lid,display x", L"lid, idle", ""},
      {L"run --what display --for 1m", L"idle", ""},
      {L"run --what lid,power-button x", L"lid,idle",
       "buttonlid: the policy AllowedWhat allows only lid, idle; this run asks for power-button "
       "too; nothing was changed\n"},
      {L"run --what lid --display x", L"lid",
       "buttonlid: the policy AllowedWhat allows only lid; this run asks for idle too; nothing "
       "was changed\n"},
      {L"run --what lid,display x", L"LID",
       "buttonlid: the policy AllowedWhat allows only lid; this run asks for idle too; nothing "
       "was changed\n"},
      {L"run x", L"lid,idle",
       "buttonlid: the policy AllowedWhat allows only lid, idle; this run asks for power-button, "
       "sleep-button too (--what asks for less); nothing was changed\n"},
      {L"run --what lid x", L"", unreadable("\"\"")},
      {L"run --what lid x", L" ", unreadable("\" \"")},
      {L"run --what lid x", L"lid,", unreadable("\"lid,\"")},
      {L"run --what lid x", L"lid,,idle", unreadable("\"lid,,idle\"")},
      {L"run --what lid x", L"lid,lid", unreadable("\"lid,lid\"")},
      {L"run --what lid x", L"lid, LID", unreadable("\"lid, LID\"")},
      {L"run --what idle --for 1m", L"lid;idle", unreadable("\"lid;idle\"")},
      // display is no word of AllowedWhat's: idle allows it.
      {L"run --what lid x", L"lid,display", unreadable("\"lid,display\"")},
      // What it is, shown safely: a text can forge no line, and hide nothing.
      {L"run --what lid x", L"lid,\r\nidle", unreadable("\"lid,\\x0d\\x0aidle\"")},
      {L"run --what lid x", L"lid,\x200Bidle", unreadable("\"lid,\\u200bidle\"")},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) + " allowing " +
                  (c.allowed ? testing::PrintToString(*c.allowed) : "all"));
    Machine();
    if (c.allowed) fake.power.runPolicyTexts[L"AllowedWhat"] = *c.allowed;
    const Outcome run = RunTyped(c.line);
    if (c.refusal.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(EventIds().at(0), "100 i") << "it holds";
      continue;
    }
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.err, c.refusal);
    EXPECT_EQ(Writes(), 0);
    EXPECT_FALSE(fake.hold.Exists());
    EXPECT_TRUE(fake.events.empty());
    EXPECT_TRUE(fake.child.programs.empty());
    EXPECT_TRUE(fake.awake.log.empty());
  }
  fake.power.runPolicyTexts[L"AllowedWhat"] = L"";
  EXPECT_EQ(RunTyped(L"run --help").exitCode, 0) << "help is not a run";
}

// A value of AllowedWhat of any length, with control characters in it: the refusal and status
// show its start, safely, on one line of a reasonable length; status --json gives it whole.
TEST_F(Command, AllowedWhatThatCannotBeReadIsShownSafelyWhateverItsLength) {
  std::wstring value;
  while (value.size() < 300) value += L"lid,\x1b[2J\r\n";
  value.resize(300);
  fake.power.runPolicyTexts[L"AllowedWhat"] = value;
  // Each "lid,", escape, "[2J" and line break shows in 19 characters: three and "lid," in 61.
  const std::string shown =
      "a text of 300 characters that begins \"lid,\\x1b[2J\\x0d\\x0alid,\\x1b[2J\\x0d\\x0alid,"
      "\\x1b[2J\\x0d\\x0alid,\"";
  const std::string words = "AllowedWhat is set to " + shown +
                            ", which is not lid, power-button, sleep-button or idle, or several "
                            "of them joined by commas, each once";
  const Outcome run = RunTyped(L"run --what lid x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  EXPECT_EQ(run.err, "buttonlid: the policy " + words +
                         "; no run may hold until it is set right; nothing was changed\n");
  EXPECT_EQ(Writes(), 0);
  const Outcome status = RunTyped(L"status");
  EXPECT_EQ(
      PolicyLines(status.out),
      "policy AllowedWhat: \"lid,\\x1b[2J\\x0d\\x0alid,\\x1b[2J\\x0d\"... (cannot be read: every "
      "run is refused)\n"
      "  it is not one or more of lid, power-button, sleep-button and idle, each once, joined "
      "by commas\n");
  const Json policies = ParsedJson(RunTyped(L"status --json").out)["runPolicies"];
  EXPECT_EQ(policies["allowedWhat"], ParsedJson("[]"));
  EXPECT_EQ(policies["allowedWhatRead"], Json::String(Narrow(value)));
  EXPECT_EQ(policies["unreadable"], ParsedJson("[]"));
}

// A policy of a type other than the one its template writes, or of a value outside its range, is
// set but cannot be read: every run is refused before anything is written, and the refusal names
// the policy, what it is and what the template writes. Read as not set, it would fail open: the
// cap gone, no reason asked for, anything held.
TEST_F(Command, APolicyOfAnotherTypeOrOutOfRangeRefusesEveryRun) {
  const auto dword = [](std::uint32_t value) {
    return StoredPolicy{
        kRegDword,
        {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
         static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)}};
  };
  constexpr const char* kMinutes =
      ", where its administrative template writes a REG_DWORD from "
      "1 to 525600";
  constexpr const char* kReason =
      ", where its administrative template writes a REG_DWORD of 0 "
      "or 1";
  constexpr const char* kText = ", where its administrative template writes a REG_SZ";
  constexpr const char* kMainsOnly =
      ", where its administrative template writes a REG_DWORD of 0 "
      "or 1";
  constexpr const char* kPercent =
      ", where its administrative template writes a REG_DWORD from "
      "1 to 99";
  const struct {
    const wchar_t* policy;
    PolicyRead stored;
    std::string found;  // what the refusal says that it is, and what it expected
  } cases[] = {
      {L"MaxHoldMinutes", TextPolicy(kRegSz, L"120"), "a REG_SZ \"120\"" + std::string(kMinutes)},
      {L"MaxHoldMinutes", TextPolicy(kRegExpandSz, L"%M%"),
       "a REG_EXPAND_SZ \"%M%\"" + std::string(kMinutes)},
      {L"MaxHoldMinutes", TextPolicy(kRegMultiSz, L"120"),
       "a REG_MULTI_SZ \"120\"" + std::string(kMinutes)},
      {L"MaxHoldMinutes", StoredPolicy{kRegQword, {120, 0, 0, 0, 0, 0, 0, 0}},
       "a REG_QWORD" + std::string(kMinutes)},
      {L"MaxHoldMinutes", StoredPolicy{kRegBinary, {120, 0, 0, 0}},
       "a REG_BINARY" + std::string(kMinutes)},
      {L"MaxHoldMinutes", StoredPolicy{kRegDword, {120, 0}},
       "a REG_DWORD of 2 bytes" + std::string(kMinutes)},
      {L"MaxHoldMinutes", dword(0), "0" + std::string(kMinutes)},
      {L"MaxHoldMinutes", dword(525601), "525601" + std::string(kMinutes)},
      {L"MaxHoldMinutes", dword(71582789), "71582789" + std::string(kMinutes)},
      {L"MaxHoldMinutes", Fail(5u),
       "a value that cannot be read (status 5)" + std::string(kMinutes)},
      {L"RequireReason", dword(2), "2" + std::string(kReason)},
      {L"RequireReason", dword(4294967295u), "4294967295" + std::string(kReason)},
      {L"RequireReason", StoredPolicy{kRegDword, {1, 0, 0, 0, 0, 0, 0, 0}},
       "a REG_DWORD of 8 bytes" + std::string(kReason)},
      {L"RequireReason", TextPolicy(kRegSz, L"1"), "a REG_SZ \"1\"" + std::string(kReason)},
      {L"AllowedWhat", dword(1), "a REG_DWORD" + std::string(kText)},
      {L"AllowedWhat", TextPolicy(kRegExpandSz, L"lid"),
       "a REG_EXPAND_SZ \"lid\"" + std::string(kText)},
      {L"AllowedWhat", TextPolicy(kRegMultiSz, L"lid"),
       "a REG_MULTI_SZ \"lid\"" + std::string(kText)},
      {L"MainsOnly", TextPolicy(kRegSz, L"1"), "a REG_SZ \"1\"" + std::string(kMainsOnly)},
      {L"MainsOnly", dword(2), "2" + std::string(kMainsOnly)},
      {L"MainsOnly", StoredPolicy{kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}},
       "a REG_QWORD" + std::string(kMainsOnly)},
      {L"MainsOnly", StoredPolicy{kRegBinary, {1}}, "a REG_BINARY" + std::string(kMainsOnly)},
      {L"MinBatteryPercent", dword(0), "0" + std::string(kPercent)},
      {L"MinBatteryPercent", dword(100), "100" + std::string(kPercent)},
      {L"MinBatteryPercent", dword(4294967295u), "4294967295" + std::string(kPercent)},
      {L"MinBatteryPercent", TextPolicy(kRegSz, L"20"), "a REG_SZ \"20\"" + std::string(kPercent)},
      {L"MinBatteryPercent", TextPolicy(kRegExpandSz, L"20%"),
       "a REG_EXPAND_SZ \"20%\"" + std::string(kPercent)},
      {L"MinBatteryPercent", StoredPolicy{kRegDword, {20}},
       "a REG_DWORD of 1 bytes" + std::string(kPercent)},
      {L"MinBatteryPercent", Fail(2u),
       "a value that cannot be read (status 2)" + std::string(kPercent)},
      // A text of any length is told by its start, and its whole, which stays one short line:
      // the console takes 40,000 characters at most, and status would lose its end.
      {L"MaxHoldMinutes", TextPolicy(kRegSz, std::wstring(100000, L'9')),
       "a REG_SZ of 100000 characters that begins \"" + std::string(64, '9') + "\"" + kMinutes},
      {L"MaxHoldMinutes", TextPolicy(kRegSz, std::wstring(63, L'9') + L"\xD83D\xDD12"),
       "a REG_SZ of 65 characters that begins \"" + std::string(63, '9') + "\"" + kMinutes},
      {L"AllowedWhat", TextPolicy(kRegExpandSz, std::wstring(64, L'x')),
       "a REG_EXPAND_SZ \"" + std::string(64, 'x') + "\"" + kText},
      // What it is, shown safely: a text can forge no line.
      {L"AllowedWhat", TextPolicy(kRegExpandSz, L"lid\r\nx"),
       "a REG_EXPAND_SZ \"lid\\x0d\\x0ax\"" + std::string(kText)},
  };
  for (const auto& c : cases) {
    const Row row(Narrow(c.policy) + " " + c.found);
    Machine();
    fake.power.runPolicyValues.insert_or_assign(c.policy, c.stored);
    for (const wchar_t* line : {L"run --reason r x", L"run --what lid --reason r --for 1m"}) {
      const Outcome run = RunTyped(line);
      EXPECT_EQ(run.exitCode, kExitNothingRan);
      EXPECT_EQ(run.err, "buttonlid: the policy " + Narrow(c.policy) +
                             " is set but cannot be read: it is " + c.found +
                             "; no run may hold until it is set right; nothing was changed\n");
      EXPECT_EQ(Writes(), 0);
      EXPECT_FALSE(fake.hold.Exists());
      EXPECT_TRUE(fake.events.empty());
      EXPECT_TRUE(fake.child.programs.empty());
      EXPECT_TRUE(fake.awake.log.empty());
    }
    // That policy alone: it is neither unset nor set to anything.
    const Outcome status = RunTyped(L"status");
    const std::string where = ", where its administrative template writes ";
    const std::size_t at = c.found.find(where);
    EXPECT_EQ(PolicyLines(status.out), "policy " + Narrow(c.policy) + ": " + c.found.substr(0, at) +
                                           " (cannot be read: every run is refused)\n  its "
                                           "administrative template writes " +
                                           c.found.substr(at + where.size()) + "\n");
    const Json policies = ParsedJson(RunTyped(L"status --json").out)["runPolicies"];
    EXPECT_EQ(policies["maxHoldMinutes"], Json::Null());
    EXPECT_EQ(policies["requireReason"], Json::Bool(false));
    EXPECT_EQ(policies["allowedWhat"], Json::Null());
    EXPECT_EQ(policies["allowedWhatRead"], Json::Null()) << "no text of a REG_SZ was read";
    EXPECT_EQ(policies["mainsOnly"], Json::Bool(false));
    EXPECT_EQ(policies["minBatteryPercent"], Json::Null());
    EXPECT_EQ(policies["unreadable"][0]["policy"], Json::String(Narrow(c.policy)));
    EXPECT_EQ(policies["unreadable"][0]["found"].kind(), Json::Kind::kString);
  }
}

// A policy that cannot be read refuses runs, never the putting back of what a killed run held.
TEST_F(Command, APolicyThatCannotBeReadNeverStopsRecover) {
  for (const wchar_t* line : {L"recover", L"recover --startup-task"}) {
    const Row row(Narrow(line));
    Machine();
    RecordAHold(HolderIs::kEnded);
    fake.power.runPolicies[L"MaxHoldMinutes"] = 0;
    fake.power.runPolicies[L"RequireReason"] = 2;
    fake.power.runPolicyValues.insert_or_assign(L"AllowedWhat", Fail(5u));
    const Outcome recover = RunTyped(line);
    EXPECT_EQ(recover.exitCode, 0) << recover.err;
    EXPECT_EQ(EventIds(), std::vector<std::string>{"101 i"});
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Each policy in its own right: two that cannot be read are both named, in one line.
TEST_F(Command, TwoPoliciesThatCannotBeReadAreNamedInOneLine) {
  fake.power.runPolicies[L"MaxHoldMinutes"] = 0;
  fake.power.runPolicies[L"RequireReason"] = 3;
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  EXPECT_EQ(run.err,
            "buttonlid: the policy MaxHoldMinutes is set but cannot be read: it is 0, where its "
            "administrative template writes a REG_DWORD from 1 to 525600; the policy "
            "RequireReason is set but cannot be read: it is 3, where its administrative template "
            "writes a REG_DWORD of 0 or 1; no run may hold until they are set right; nothing was "
            "changed\n");
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(ParsedJson(RunTyped(L"status --json").out)["runPolicies"]["unreadable"],
            ParsedJson("[{\"policy\": \"MaxHoldMinutes\", \"found\": \"0\", "
                       "\"expected\": \"a REG_DWORD from 1 to 525600\"}, {\"policy\": "
                       "\"RequireReason\", \"found\": \"3\", \"expected\": \"a REG_DWORD of 0 or "
                       "1\"}]"));
}

// The edges of each range, and AllowedWhat at any length: what the template can write is read.
TEST_F(Command, EveryValueThatTheTemplateCanWriteIsRead) {
  fake.power.runPolicies[L"MaxHoldMinutes"] = 525600;
  fake.power.runPolicies[L"RequireReason"] = 0;
  // Longer than any buffer a reader might guess at: the words, each once, and no more.
  fake.power.runPolicyTexts[L"AllowedWhat"] = L"lid,power-button,sleep-button,idle";
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(EventIds().at(0), "100 i");
  Machine();
  fake.power.runPolicies[L"MaxHoldMinutes"] = 1;
  fake.power.runPolicies[L"RequireReason"] = 1;
  EXPECT_EQ(RunTyped(L"run --reason r x").exitCode, 0);
  const Json policies = ParsedJson(RunTyped(L"status --json").out)["runPolicies"];
  EXPECT_EQ(policies["maxHoldMinutes"], Json::Number(1));
  EXPECT_EQ(policies["requireReason"], Json::Bool(true));
  // The battery's two, at each end of their ranges.
  const struct {
    DWORD mainsOnly;
    DWORD minBatteryPercent;
  } edges[] = {{0, 1}, {1, 99}};
  for (const auto& e : edges) {
    const Row row("MainsOnly " + std::to_string(e.mainsOnly) + ", MinBatteryPercent " +
                  std::to_string(e.minBatteryPercent));
    Machine();
    fake.power.runPolicies = {{L"MainsOnly", e.mainsOnly},
                              {L"MinBatteryPercent", e.minBatteryPercent}};
    const Json read = ParsedJson(RunTyped(L"status --json").out)["runPolicies"];
    EXPECT_EQ(read["mainsOnly"], Json::Bool(e.mainsOnly == 1));
    EXPECT_EQ(read["minBatteryPercent"], Json::Number(e.minBatteryPercent));
    EXPECT_EQ(read["unreadable"], ParsedJson("[]"));
    EXPECT_EQ(RunTyped(L"run x").exitCode, 0);
  }
}

TEST_F(Command, StatusListsThePoliciesThatAreSet) {
  const struct {
    std::map<std::wstring, DWORD> set;
    std::map<std::wstring, std::wstring> texts;
    const char* lines;
    const char* json;  // status --json's runPolicies
  } cases[] = {
      {{},
       {},
       "policies: none\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, "
       "\"mainsOnly\": false, \"minBatteryPercent\": null, \"unreadable\": []}"},
      {{{L"RequireReason", 0}},
       {},
       "policies: none\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, "
       "\"mainsOnly\": false, \"minBatteryPercent\": null, \"unreadable\": []}"},
      {{{L"MaxHoldMinutes", 0}},
       {},
       "policy MaxHoldMinutes: 0 (cannot be read: every run is refused)\n"
       "  its administrative template writes a REG_DWORD from 1 to 525600\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, "
       "\"mainsOnly\": false, \"minBatteryPercent\": null, \"unreadable\": [{\"policy\": "
       "\"MaxHoldMinutes\", \"found\": \"0\", \"expected\": \"a "
       "REG_DWORD from 1 to 525600\"}]}"},
      {{{L"MaxHoldMinutes", 120}},
       {},
       "policy MaxHoldMinutes: 120 (in force: no run holds longer than 2h)\n",
       "{\"maxHoldMinutes\": 120, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, \"mainsOnly\": false, \"minBatteryPercent\": null, "
       "\"unreadable\": "
       "[]}"},
      {{{L"RequireReason", 1}},
       {},
       "policy RequireReason: 1 (in force: a run must say why with --reason)\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": true, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, \"mainsOnly\": false, \"minBatteryPercent\": null, "
       "\"unreadable\": "
       "[]}"},
      {{},
       {{L"AllowedWhat", L"idle,lid"}},
       "policy AllowedWhat: \"idle,lid\" (in force)\n  a run may hold no more than lid, idle\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": [\"lid\", "
       "\"idle\"], \"allowedWhatRead\": \"idle,lid\", \"mainsOnly\": false, \"minBatteryPercent\": "
       "null, \"unreadable\": []}"},
      // As an administrator writes it, and as status says it.
      {{},
       {{L"AllowedWhat", L"Lid,\tIDLE "}},
       "policy AllowedWhat: \"Lid,\\x09IDLE \" (in force)\n  a run may hold no more than lid, "
       "idle\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": [\"lid\", "
       "\"idle\"], \"allowedWhatRead\": \"Lid,\\tIDLE \", \"mainsOnly\": false, "
       "\"minBatteryPercent\": null, \"unreadable\": []}"},
      // As a run reads it: it allows nothing, and what was read is shown.
      {{},
       {{L"AllowedWhat", L"lid,"}},
       "policy AllowedWhat: \"lid,\" (cannot be read: every run is refused)\n"
       "  it is not one or more of lid, power-button, sleep-button and idle, each once, joined "
       "by commas\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": [], "
       "\"allowedWhatRead\": \"lid,\", \"mainsOnly\": false, \"minBatteryPercent\": null, "
       "\"unreadable\": []}"},
      {{},
       {{L"AllowedWhat", L""}},
       "policy AllowedWhat: \"\" (cannot be read: every run is refused)\n"
       "  it is not one or more of lid, power-button, sleep-button and idle, each once, joined "
       "by commas\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": [], "
       "\"allowedWhatRead\": \"\", \"mainsOnly\": false, \"minBatteryPercent\": null, "
       "\"unreadable\": []}"},
      {{},
       {{L"AllowedWhat", L"lid\r\nidle\""}},
       "policy AllowedWhat: \"lid\\x0d\\x0aidle\"\" (cannot be read: every run is refused)\n"
       "  it is not one or more of lid, power-button, sleep-button and idle, each once, joined "
       "by commas\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": [], "
       "\"allowedWhatRead\": \"lid\\r\\nidle\\\"\", \"mainsOnly\": false, \"minBatteryPercent\": "
       "null, \"unreadable\": []}"},
      // The battery's two: 0 sets nothing; what they ask is told, in the order that they are read.
      {{{L"MainsOnly", 0}},
       {},
       "policies: none\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, \"mainsOnly\": false, \"minBatteryPercent\": null, "
       "\"unreadable\": []}"},
      {{{L"MinBatteryPercent", 20}, {L"MainsOnly", 1}, {L"RequireReason", 1}},
       {},
       "policy RequireReason: 1 (in force: a run must say why with --reason)\n"
       "policy MainsOnly: 1 (in force: every run holds on mains only)\n"
       "policy MinBatteryPercent: 20 (in force: every run lets go on battery at this percent or "
       "less)\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": true, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, \"mainsOnly\": true, \"minBatteryPercent\": 20, "
       "\"unreadable\": []}"},
      {{{L"MinBatteryPercent", 100}, {L"MainsOnly", 1}},
       {},
       "policy MainsOnly: 1 (in force: every run holds on mains only)\n"
       "policy MinBatteryPercent: 100 (cannot be read: every run is refused)\n"
       "  its administrative template writes a REG_DWORD from 1 to 99\n",
       "{\"maxHoldMinutes\": null, \"requireReason\": false, \"allowedWhat\": null, "
       "\"allowedWhatRead\": null, \"mainsOnly\": true, \"minBatteryPercent\": null, "
       "\"unreadable\": [{\"policy\": \"MinBatteryPercent\", \"found\": \"100\", "
       "\"expected\": \"a REG_DWORD from 1 to 99\"}]}"},
  };
  for (const auto& c : cases) {
    const Row row(c.lines);
    Machine();
    fake.power.runPolicies = c.set;
    fake.power.runPolicyTexts = c.texts;
    const Outcome status = RunTyped(L"status");
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(PolicyLines(status.out), c.lines) << status.out;
    EXPECT_EQ(ParsedJson(RunTyped(L"status --json").out)["runPolicies"], ParsedJson(c.json));
  }
}

}  // namespace

// MainsOnly holds every run on mains only, whatever --on asks, so that on battery the actions do
// what they did; a run that asks for the battery alone is refused, nothing written.
TEST_F(Command, MainsOnlyHoldsEveryRunOnMainsAlone) {
  const struct {
    const wchar_t* line;
    int exitCode;
    std::vector<std::string> zeroed;  // the writes of the join, in order
  } cases[] = {
      {L"run --what lid x", 0, {"WriteAC balanced lid 0"}},
      {L"run --what lid --on both x", 0, {"WriteAC balanced lid 0"}},
      {L"run --what lid --on mains x", 0, {"WriteAC balanced lid 0"}},
      {L"run --what lid --on battery x", kExitNothingRan, {}},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.power.runPolicies[L"MainsOnly"] = 1;
    std::vector<std::string> zeroed;
    fake.child.whileItRuns = [&] {
      for (const std::string& call : fake.power.calls) {
        if (call.rfind("Write", 0) == 0) zeroed.push_back(call);
      }
    };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(zeroed, c.zeroed);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}))
        << "what it held is back";
    if (c.exitCode == kExitNothingRan) {
      EXPECT_EQ(run.err,
                "buttonlid: the policy MainsOnly lets a run hold on mains only, and this run asks "
                "for --on battery alone; nothing was changed\n");
      EXPECT_EQ(Writes(), 0);
    }
  }
}
