#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "json.h"
#include "json_reader.h"
#include "startup_task.h"
#include "time_text.h"

namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsTheOutputAscii) {
  const struct {
    std::wstring text;
    const char* json;
  } cases[] = {
      {L"setup.exe /quiet", "\"setup.exe /quiet\""},
      {L"x \"a b\" C:\\dir\\", "\"x \\\"a b\\\" C:\\\\dir\\\\\""},
      {L"tab\there\nline\r\x01\x7f", "\"tab\\u0009here\\u000aline\\u000d\\u0001\\u007f\""},
      {L"\u00e9t\u00e9 \u043a\u043e\u0434", "\"\\u00e9t\\u00e9 \\u043a\\u043e\\u0434\""},
      {L"", "\"\""},
      {L"\x10\x1f", "\"\\u0010\\u001f\""},
      // A pair as it is, half of one as the replacement character, so that every parser takes it.
      {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}, "\"a\\ud83d\\ude00\""},
      {std::wstring{L'a', wchar_t(0xD83D)}, "\"a\\ufffd\""},
      {std::wstring{wchar_t(0xDE00), L'b'}, "\"\\ufffdb\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(JsonString(c.text)), c.json) << c.json;
  }
}

TEST(IsoTime, TellsAFileTimeInUtc) {
  const struct {
    std::uint64_t fileTime;
    const char* iso;
  } cases[] = {
      {0, "1601-01-01T00:00:00Z"},
      {116444736000000000ull, "1970-01-01T00:00:00Z"},
      {126227808000000000ull, "2001-01-01T00:00:00Z"},
      {125911584000000000ull, "2000-01-01T00:00:00Z"},
      {125962560000000000ull, "2000-02-29T00:00:00Z"},  // a leap day
      {157519296000000000ull, "2100-02-28T00:00:00Z"},  // a century without one
      {157520160000000000ull, "2100-03-01T00:00:00Z"},
      {134107728600000000ull, "2025-12-21T06:41:00Z"},
      {134107728600000000ull + 31536000ull * 10000000 + 3599ull * 10000000, "2026-12-21T07:40:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(IsoTime(c.fileTime)), c.iso) << c.fileTime;
  }
}

// A moment in the local time of a zone `offsetMinutes` east of UTC: the day turns where the time
// crosses midnight, and the offset keeps its sign and its minutes.
TEST(LocalTime, TellsAFileTimeInAZoneWithItsOffset) {
  constexpr std::uint64_t kSince = 134107728600000000ull;  // 2025-12-21T06:41:00Z
  const struct {
    std::int32_t offsetMinutes;
    const char* local;
  } cases[] = {
      {0, "2025-12-21 06:41:00 +00:00"},    {60, "2025-12-21 07:41:00 +01:00"},
      {330, "2025-12-21 12:11:00 +05:30"},  {-600, "2025-12-20 20:41:00 -10:00"},
      {-570, "2025-12-20 21:11:00 -09:30"}, {840, "2025-12-21 20:41:00 +14:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(LocalTime(kSince, c.offsetMinutes)), c.local) << c.offsetMinutes;
  }
}

class Status : public FakeTest {
 protected:
  static std::pair<int, std::string> Run(std::vector<const wchar_t*> options = {}) {
    std::wstring line = L"status";
    for (const wchar_t* option : options) line += std::wstring(L" ") + option;
    const Outcome outcome = RunTyped(line);
    return {outcome.exitCode, outcome.out + outcome.err};
  }

  // A run holds the balanced scheme, in which the lid on mains was set since; a task stands.
  static void Held(HolderIs holder) {
    RecordAHold(holder);
    fake.power.schemes["balanced"][2] = 2;
    fake.task.tasks[kTaskPath] = L"<Task/>";
  }
};

const char* const kActions =
    "  the power button on mains: 3 (shut down)\n"
    "  the power button on battery: 3 (shut down)\n"
    "  the lid on mains: 1 (sleep)\n"
    "  the lid on battery: 1 (sleep)\n"
    "  the sleep button on mains: 1 (sleep)\n"
    "  the sleep button on battery: 1 (sleep)\n";

TEST_F(Status, TellsPeopleWhatIsHeldAndByWhom) {
  EXPECT_EQ(Run(), std::make_pair(0, std::string("active scheme: Balanced (5c4e0000-fa4e-0000-"
                                                 "0000-000000000000)\n") +
                                         kActions +
                                         "settings code: 00331111\nhold: none\n"
                                         "policies: none\n"));
  Held(HolderIs::kRunning);
  fake.power.policies = {{3, 1}};
  const auto [exitCode, text] = Run();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(text,
            "active scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)\n"
            "  the power button on mains: 0 (do nothing)\n"
            "  the power button on battery: 0 (do nothing)\n"
            "  the lid on mains: 2 (hibernate)\n"
            "  the lid on battery: 0 (do nothing)\n"
            "  the sleep button on mains: 0 (do nothing)\n"
            "  the sleep button on battery: 0 (do nothing)\n"
            "settings code: 00002000\n"
            "hold: held by 1 run\n"
            "  run: process 500 of CONTOSO\\ana in session 2, since 2025-12-21 06:41:00 +00:00\n"
            "    command: setup.exe /i \"a b\"\n"
            "    holds: lid, power-button, sleep-button, idle\n"
            "  comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000): power button 3 "
            "(shut down) on mains, 3 (shut down) on battery; lid 2 (hibernate) on mains, 1 "
            "(sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on battery\n"
            "start-up task: stands, to put the actions back after a power loss\n"
            "policies: the lid on battery is set to 1 (sleep), which Windows follows rather than "
            "the scheme\n");
}

// Status writes no setting, whatever it finds: an orphaned hold, a record that cannot be read, or
// one that holds nothing any more. What the ended run took and was set since (the lid on mains) is
// dropped from the record, which goes when that leaves it holding nothing: a record that stood
// would be told as no hold. A record that cannot be read is left as it is, and so is the task,
// which this record does not say may stand.
TEST_F(Status, TellsOfAnOrphanAndOfARecordThatCannotBeReadAndWritesNoSetting) {
  const struct {
    const char* what;
    bool unreadable;
    bool setBackByHand;
    std::vector<std::string> told;
    std::optional<ActionValues> saved;  // what the record gives back afterwards; none: it went
  } cases[] = {
      {"an orphaned hold",
       false,
       false,
       {"hold: left by runs that ended; put the actions back with: buttonlid recover\n"
        "  run: process 500 of CONTOSO\\ana in session 2, since 2025-12-21 06:41:00 +00:00\n"
        "    command: setup.exe /i \"a b\"\n"
        "    holds: lid, power-button, sleep-button, idle\n"
        "    state: ended without putting the actions back\n",
        "  comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000): power button 3 "
        "(shut down) on mains, 3 (shut down) on battery; lid 2 (hibernate) on mains, 1 (sleep) on "
        "battery;",
        "start-up task: stands, to put the actions back after a power loss\n"},
       ActionValues{3, 3, 0, 1, 1, 1}},
      {"a record that cannot be read", true, false, {"hold: its record cannot be read"}, {}},
      {"a record that holds nothing any more",
       false,
       true,
       {"hold: none\n", "start-up task: stands without a hold"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kEnded);
    if (c.unreadable) fake.hold.CutShort();
    if (c.setBackByHand) fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};
    const auto stored = fake.hold.bytes;
    const auto [exitCode, text] = Run();
    EXPECT_EQ(exitCode, 0);
    for (const std::string& told : c.told) EXPECT_NE(text.find(told), std::string::npos) << text;
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(fake.task.tasks.count(kTaskPath), 1u);
    if (c.unreadable) {
      EXPECT_EQ(fake.hold.bytes, stored) << "neither rewritten nor removed";
      continue;
    }
    ASSERT_EQ(fake.hold.Exists(), c.saved.has_value());
    if (!c.saved) continue;
    // As stored, not as a look reads it: a look would drop what status left of the lid on mains.
    const HoldRecord record = fake.hold.Record();
    ASSERT_EQ(HeldSchemes(record), SchemeNames{"balanced"});
    EXPECT_EQ(HeldOf(record, "balanced")->saved, *c.saved);
    EXPECT_EQ(HeldOf(record, "balanced")->taken, What::All().bits())
        << "the lid on battery is still held";
    EXPECT_EQ(HoldersPids(record), Pids{500}) << "the run that left it stays named";
  }
}

// An orphaned hold, over a scheme that has no name, a record that cannot be read, and a newer
// buttonlid's, as scripts get them: a script that knows only "unreadable" reads a newer record as
// one that this build cannot read.
TEST_F(Status, GivesScriptsAnOrphanedHoldAndARecordThatCannotBeRead) {
  enum class Stored { kThis, kCutShort, kNewer };
  const struct {
    const char* what;
    Stored stored;
    const char* hold;
  } cases[] = {
      {"orphaned", Stored::kThis,
       "{\"orphaned\": true, \"unreadable\": false, \"newer\": false, \"holders\": [{\"pid\": 500, "
       "\"user\": "
       "\"CONTOSO\\\\ana\", \"session\": 2, \"command\": \"setup.exe /i \\\"a b\\\"\", "
       "\"commandTruncated\": false, \"reason\": null, \"since\": \"2025-12-21T06:41:00Z\", "
       "\"until\": null, \"waitsFor\": null, \"what\": [\"lid\", \"power-button\", "
       "\"sleep-button\", \"idle\"], \"display\": false, \"running\": false, "
       "\"working\": false, \"outsideJob\": false}], \"schemes\": [{\"scheme\": "
       "{\"id\": \"5c4e0001-fa4e-0000-0000-000000000000\", \"name\": null}, \"comesBack\": "
       "{\"powerButtonAc\": 4, \"powerButtonDc\": 4, \"lidAc\": 4, \"lidDc\": 4, "
       "\"sleepButtonAc\": 4, \"sleepButtonDc\": 4}, \"batterySleepAfter\": null}], "
       "\"startupTask\": false}"},
      {"unreadable", Stored::kCutShort,
       "{\"orphaned\": false, \"unreadable\": true, \"newer\": false, \"holders\": [], "
       "\"schemes\": [], \"startupTask\": false}"},
      {"newer", Stored::kNewer,
       "{\"orphaned\": false, \"unreadable\": true, \"newer\": true, \"holders\": [], "
       "\"schemes\": [], \"startupTask\": false}"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(HolderIs::kEnded);
    fake.hold.ChangeRecord([](HoldRecord& record) {
      record.schemes[0] = {FakeSchemeId("presentation"), {4, 4, 4, 4, 4, 4}, 0, What::All().bits()};
    });
    fake.power.schemes["presentation"] = {0, 0, 0, 0, 0, 0};
    if (c.stored == Stored::kCutShort) fake.hold.CutShort();
    if (c.stored == Stored::kNewer) fake.hold.bytes = NewerRecordBytes();
    const Json json = ParsedJson(Run({L"--json"}).second);
    EXPECT_EQ(json["hold"], ParsedJson(c.hold));
    EXPECT_EQ(json["startupTask"], Json::Bool(false));
    EXPECT_EQ(json["modernStandby"], Json::Bool(false));
  }
}

// A run ended from outside whose command works on still holds, and status says so.
TEST_F(Status, TellsOfAHolderWhoseRunEndedWhileItsCommandWorks) {
  Held(HolderIs::kEnded);
  fake.hold.working = {kRecordedHolder};
  const std::string people = Run().second;
  EXPECT_NE(people.find("hold: held by 1 run\n  run: process 500 of CONTOSO\\ana in session 2, "
                        "since 2025-12-21 06:41:00 +00:00\n    command: setup.exe /i \"a b\"\n"
                        "    holds: lid, power-button, sleep-button, idle\n    state: its run was "
                        "ended, and its command still works: the hold lasts "
                        "until it ends\n"),
            std::string::npos)
      << people;
  const Json holder = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
  EXPECT_EQ(holder["pid"], Json::Number(500));
  EXPECT_EQ(holder["running"], Json::Bool(false));
  EXPECT_EQ(holder["working"], Json::Bool(true));
}

// A run whose command works outside its job is told as one that holds while it runs only, also
// when a job under its name works.
TEST_F(Status, TellsOfAHolderWhoseCommandWorksOutsideItsJob) {
  Held(HolderIs::kRunning);
  fake.hold.ChangeRecord([](HoldRecord& record) { record.holders[0].flags = kHolderOutsideJob; });
  fake.hold.working = {kRecordedHolder};
  const std::string people = Run().second;
  EXPECT_NE(people.find("    command: setup.exe /i \"a b\"\n    holds: lid, power-button, "
                        "sleep-button, idle\n    job: none; its command works "
                        "outside it, so should this run be ended, the hold ends while the command "
                        "may work on\n"),
            std::string::npos)
      << people;
  const Json holder = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
  EXPECT_EQ(holder["pid"], Json::Number(500));
  EXPECT_EQ(holder["running"], Json::Bool(true));
  EXPECT_EQ(holder["working"], Json::Bool(false));
  EXPECT_EQ(holder["outsideJob"], Json::Bool(true));
}

// While the run itself still runs, nothing says that it was ended, whatever its command's job does.
TEST_F(Status, SaysNothingOfAnEndedRunWhileTheRunRuns) {
  Held(HolderIs::kRunning);
  fake.hold.working = {kRecordedHolder};
  const std::string people = Run().second;
  EXPECT_NE(people.find("hold: held by 1 run\n"), std::string::npos) << people;
  EXPECT_EQ(people.find("its run was ended"), std::string::npos) << people;
  const Json holder = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
  EXPECT_EQ(holder["pid"], Json::Number(500));
  EXPECT_EQ(holder["running"], Json::Bool(true));
  EXPECT_EQ(holder["working"], Json::Bool(true));
}

TEST_F(Status, NamesAStartUpTaskThatStandsWithoutAHold) {
  fake.task.tasks[kTaskPath] = L"<Task/>";
  const std::string people = Run().second;
  EXPECT_NE(people.find("hold: none\nstart-up task: stands without a hold; it deletes itself "
                        "within a minute, or buttonlid recover deletes it now\n"),
            std::string::npos)
      << people;
  const Json json = ParsedJson(Run({L"--json"}).second);
  EXPECT_EQ(json["hold"], Json::Null());
  EXPECT_EQ(json["startupTask"], Json::Bool(true));
}

// A command line, a user's name or a reason cannot forge a line of status, nor reach the terminal
// as an escape or reorder it.
TEST_F(Status, ShowsAHoldersTextsAsOneLineOfPlainText) {
  const std::u16string forged = u"x\r\nhold: none\x1b[31m\t\x7f\x9b end\u202e\u2028";
  const struct {
    const char* what;
    char16_t* (*field)(Holder&);
    const char* before;
  } cases[] = {
      {"the command", [](Holder& holder) { return holder.command; }, "    command: "},
      {"the user", [](Holder& holder) { return holder.user; }, "  run: process 500 of "},
      {"the reason", [](Holder& holder) { return holder.reason; }, "    reason: "},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([&](HoldRecord& record) {
      std::copy_n(forged.c_str(), forged.size() + 1, c.field(record.holders[0]));
    });
    const std::string text = Run().second;
    EXPECT_NE(text.find(std::string(c.before) +
                        "x\\x0d\\x0ahold: none\\x1b[31m\\x09\\x7f\\x9b end\\u202e\\u2028"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nhold: none"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
  }
}

// What a holder was given besides its command, each on a labelled line of its own.
// Since and until are told to people in the local time of the machine's zone, with its offset;
// in UTC where the platform cannot tell the zone. status --json keeps UTC.
TEST_F(Status, TellsPeopleLocalTimeWithItsOffset) {
  const struct {
    std::optional<std::int32_t> offsetMinutes;
    const char* told;
  } cases[] = {
      {60, "since 2025-12-21 07:41:00 +01:00, until 2025-12-21 09:11:00 +01:00\n"},
      {-300, "since 2025-12-21 01:41:00 -05:00, until 2025-12-21 03:11:00 -05:00\n"},
      {std::nullopt, "since 2025-12-21T06:41:00Z, until 2025-12-21T08:11:00Z\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.offsetMinutes ? std::to_string(*c.offsetMinutes) : "no zone");
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([](HoldRecord& record) {
      record.holders[0].until = record.holders[0].since + 90 * 60 * 10000000ull;
    });
    fake.zone.offsetMinutes = c.offsetMinutes;
    EXPECT_THAT(Run().second, testing::HasSubstr(c.told));
  }
}

TEST_F(Status, TellsEachHoldersReasonDeadlineDisplayAndWhatItWaitsFor) {
  const struct {
    const char* what;
    void (*set)(Holder&);
    const char* told;
  } cases[] = {
      {"a reason, the display and a deadline",
       [](Holder& holder) {
         std::copy_n(u"nightly\nbackup", 15, holder.reason);
         holder.flags = kHolderDisplay;
         holder.until = holder.since + 30 * 60 * 10000000ull;
       },
       "  run: process 500 of CONTOSO\\ana in session 2, since 2025-12-21 06:41:00 +00:00, until "
       "2025-12-21 07:11:00 +00:00\n    command: setup.exe /i \"a b\"\n    holds: lid, "
       "power-button, sleep-button, idle\n    reason: "
       "nightly\\x0abackup\n    display: kept on\n  comes back"},
      {"a command cut short", [](Holder& holder) { holder.flags = kHolderCommandCut; },
       "    command: setup.exe /i \"a b\" ... (cut short)\n"
       "    holds: lid, power-button, sleep-button, idle\n  comes back"},
      {"a process waited for",
       [](Holder& holder) {
         holder.waitedFor = 4321;
         std::copy_n(u"C:\\Windows\\setup.exe", 21, holder.command);
       },
       "    waits for: process 4321, C:\\Windows\\setup.exe\n"
       "    holds: lid, power-button, sleep-button, idle\n  comes back"},
      {"a time alone",
       [](Holder& holder) { std::fill(std::begin(holder.command), std::end(holder.command), 0); },
       "    command: none; it holds for a time\n"
       "    holds: lid, power-button, sleep-button, idle\n  comes back"},
      {"no user's name", [](Holder& holder) { holder.user[0] = u'\0'; },
       "  run: process 500 of an unknown user in session 2"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([&c](HoldRecord& record) { c.set(record.holders[0]); });
    const std::string text = Run().second;
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
  }
}

// A holder that holds less than all four says what, and a scheme gives back only what it took:
// the rest was never written, and comes back from nowhere.
TEST_F(Status, TellsWhatEachHolderHoldsAndWhatEachSchemeGivesBack) {
  const struct {
    const char* what;
    std::uint32_t bits;
    const char* holds;
    const char* comesBack;  // empty: no line
    // status --json's: the holder's what, the scheme's comesBack and its batterySleepAfter
    const char* whatJson;
    const char* comesBackJson;
    const char* sleepAfterJson;
  } cases[] = {
      {"the lid and idle", What::kLid | What::kIdle, "    holds: lid, idle\n",
       "lid 2 (hibernate) on mains, 1 (sleep) on battery", "[\"lid\", \"idle\"]",
       "{\"lidAc\": 2, \"lidDc\": 1}", "600"},
      {"the two buttons", What::kPowerButton | What::kSleepButton,
       "    holds: power-button, sleep-button\n",
       "power button 3 (shut down) on mains, 3 (shut down) on battery; sleep button 1 (sleep) on "
       "mains, 1 (sleep) on battery",
       "[\"power-button\", \"sleep-button\"]",
       "{\"powerButtonAc\": 3, \"powerButtonDc\": 3, \"sleepButtonAc\": 1, \"sleepButtonDc\": 1}",
       "null"},
      {"idle alone", What::kIdle, "    holds: idle\n", "", "[\"idle\"]", "{}", "600"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.power.modernStandby = true;
    fake.power.sleepAfter["balanced"] = 0;
    fake.hold.ChangeRecord([&c](HoldRecord& record) {
      record.holders[0].what = c.bits;
      record.schemes[0].taken = c.bits;
      record.schemes[0].sleepAfter = c.bits & What::kIdle ? 600 : 0;
    });
    const std::string text = Run().second;
    EXPECT_NE(text.find("    command: setup.exe /i \"a b\"\n" + std::string(c.holds)),
              std::string::npos)
        << text;
    const std::string comesBack =
        "  comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000): ";
    EXPECT_EQ(text.find(comesBack + c.comesBack + "\n") != std::string::npos, *c.comesBack != 0)
        << text;
    EXPECT_EQ(text.find(comesBack + "sleep after") != std::string::npos,
              (c.bits & What::kIdle) != 0)
        << text;
    const Json hold = ParsedJson(Run({L"--json"}).second)["hold"];
    EXPECT_EQ(hold["holders"][0]["what"], ParsedJson(c.whatJson));
    EXPECT_EQ(hold["schemes"][0]["comesBack"], ParsedJson(c.comesBackJson));
    EXPECT_EQ(hold["schemes"][0]["batterySleepAfter"], ParsedJson(c.sleepAfterJson));
  }
}

// With Modern Standby, the battery's sleep timeout that comes back is told with each scheme.
TEST_F(Status, TellsOfTheBatterySleepTimeoutThatComesBack) {
  Held(HolderIs::kRunning);
  fake.power.modernStandby = true;
  fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
  fake.power.sleepAfter["balanced"] = 0;
  EXPECT_NE(Run().second.find("  comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000): "
                              "sleep after 600 s on battery (held at never)\n"),
            std::string::npos);
  const Json json = ParsedJson(Run({L"--json"}).second);
  EXPECT_EQ(json["hold"]["schemes"][0]["batterySleepAfter"], Json::Number(600));
  EXPECT_EQ(json["modernStandby"], Json::Bool(true));
  fake.power.sleepAfter["balanced"] = 120;  // set meanwhile: it keeps that
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["hold"]["schemes"][0]["batterySleepAfter"],
            Json::Number(120));
  EXPECT_NE(Run().second.find("sleep after 120 s on battery (set meanwhile: it keeps that)\n"),
            std::string::npos);
}

// With Modern Standby, a policy that sets the battery's sleep timeout is what Windows follows:
// status never says that the hold holds it at never, and names the policy in both forms.
TEST_F(Status, TellsOfASleepTimeoutPolicyAndNotOfANeverThatItOverrides) {
  Held(HolderIs::kRunning);
  fake.power.modernStandby = true;
  fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
  fake.power.sleepAfter["balanced"] = 0;
  fake.power.sleepAfterPolicy = 900;
  fake.power.policies = {{3, 1}};
  const std::string text = Run().second;
  EXPECT_EQ(text.find("held at never"), std::string::npos) << text;
  EXPECT_NE(text.find("  comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000): "
                      "sleep after 600 s on battery (a policy sets it to 900 s, which Windows "
                      "follows rather than the scheme)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("policies: the lid on battery is set to 1 (sleep), which Windows follows "
                      "rather than the scheme\n"
                      "policies: the sleep timeout on battery is set to 900 s, which Windows "
                      "follows rather than the scheme\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["policies"],
            ParsedJson("[{\"action\": \"lidDc\", \"value\": 1}, "
                       "{\"action\": \"batterySleepAfter\", \"value\": 900}]"));

  fake.power.policies.clear();
  fake.power.sleepAfterPolicy = 0;
  EXPECT_NE(Run().second.find("\npolicies: the sleep timeout on battery is set to never, which "
                              "Windows follows rather than the scheme\n"),
            std::string::npos);
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["policies"],
            ParsedJson("[{\"action\": \"batterySleepAfter\", \"value\": 0}]"));
  fake.power.modernStandby = false;
  EXPECT_NE(Run().second.find("\npolicies: none\n"), std::string::npos)
      << "without Modern Standby the hold holds no timeout, and no policy of it counts";
}

// The JSON without its head, which names its schema's version and the tool's; one object on one
// line, as scripts read it.
Json AfterTheHead(const std::string& json) {
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line: " << json;
  const Json whole = ParsedJson(json);
  EXPECT_EQ(whole["schemaVersion"], Json::Number(1));
  EXPECT_TRUE(IsVersion(whole["version"].text())) << json;
  return whole.Without("schemaVersion").Without("version");
}

TEST_F(Status, GivesScriptsOneJsonObject) {
  const auto [exitCode, none] = Run({L"--json"});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(
      AfterTheHead(none),
      ParsedJson("{\"scheme\": {\"id\": \"5c4e0000-fa4e-0000-0000-000000000000\", "
                 "\"name\": \"Balanced\"}, \"actions\": {\"powerButtonAc\": 3, "
                 "\"powerButtonDc\": 3, \"lidAc\": 1, \"lidDc\": 1, "
                 "\"sleepButtonAc\": 1, \"sleepButtonDc\": 1}, \"code\": "
                 "\"00331111\", \"damagedRecord\": null, \"hold\": null, \"startupTask\": false, "
                 "\"modernStandby\": false, "
                 "\"policies\": [], \"runPolicies\": {\"maxHoldMinutes\": null, \"requireReason\": "
                 "false, \"allowedWhat\": null, \"allowedWhatRead\": null, "
                 "\"unreadable\": []}}\n"));
  Held(HolderIs::kRunning);
  fake.hold.ChangeRecord([](HoldRecord& record) {
    Holder& holder = record.holders[0];
    std::copy_n(u"nightly backup", 15, holder.reason);
    holder.until = holder.since + 90 * 60 * 10000000ull;
    holder.flags = kHolderDisplay | kHolderCommandCut;
  });
  fake.power.policies = {{3, 1}, {0, 0}};
  fake.power.runPolicies = {{L"MaxHoldMinutes", 120}, {L"RequireReason", 1}};
  fake.zone.offsetMinutes = 60;  // scripts get UTC whatever the zone
  EXPECT_EQ(
      AfterTheHead(Run({L"--json"}).second),
      ParsedJson(
          "{\"scheme\": {\"id\": \"5c4e0000-fa4e-0000-0000-000000000000\", \"name\": "
          "\"Balanced\"}, \"actions\": {\"powerButtonAc\": 0, \"powerButtonDc\": 0, \"lidAc\": "
          "2, \"lidDc\": 0, \"sleepButtonAc\": 0, \"sleepButtonDc\": 0}, \"code\": "
          "\"00002000\", \"damagedRecord\": null, \"hold\": {\"orphaned\": false, "
          "\"unreadable\": false, \"newer\": false, \"holders\": "
          "[{\"pid\": 500, \"user\": \"CONTOSO\\\\ana\", \"session\": 2, \"command\": "
          "\"setup.exe /i \\\"a b\\\"\", \"commandTruncated\": true, \"reason\": \"nightly "
          "backup\", \"since\": \"2025-12-21T06:41:00Z\", \"until\": \"2025-12-21T08:11:00Z\", "
          "\"waitsFor\": null, \"what\": [\"lid\", \"power-button\", \"sleep-button\", "
          "\"idle\"], \"display\": true, \"running\": true, \"working\": false, "
          "\"outsideJob\": false}], "
          "\"schemes\": "
          "[{\"scheme\": {\"id\": "
          "\"5c4e0000-fa4e-0000-0000-000000000000\", \"name\": \"Balanced\"}, \"comesBack\": "
          "{\"powerButtonAc\": 3, \"powerButtonDc\": 3, \"lidAc\": 2, \"lidDc\": 1, "
          "\"sleepButtonAc\": 1, \"sleepButtonDc\": 1}, \"batterySleepAfter\": null}], "
          "\"startupTask\": true}, \"startupTask\": true, \"modernStandby\": false, "
          "\"policies\": [{\"action\": \"powerButtonAc\", \"value\": 0}, "
          "{\"action\": \"lidDc\", \"value\": 1}], \"runPolicies\": {\"maxHoldMinutes\": "
          "120, \"requireReason\": true, \"allowedWhat\": null, \"allowedWhatRead\": null, "
          "\"unreadable\": []}}\n"));
}

// A holder's command as the record keeps it, whole; and a held scheme that cannot be read now gets
// back what the record says.
TEST_F(Status, TellsAHoldersWholeCommandAndWhatTheRecordGivesBackToASchemeItCannotRead) {
  Held(HolderIs::kRunning);
  const std::u16string command(kCommandChars - 1, u'c');
  fake.hold.ChangeRecord([&command](HoldRecord& record) {
    std::copy_n(command.c_str(), command.size() + 1, record.holders[0].command);
    record.schemeCount = 2;
    record.schemes[1] = {FakeSchemeId("presentation"), {4, 4, 4, 4, 4, 4}, 0, What::All().bits()};
  });
  fake.power.schemes["presentation"] = {0, 0, 0, 0, 0, 0};
  fake.power.failures = {{"ReadDC presentation lid", 5}};
  const std::string text = Run().second;
  EXPECT_NE(text.find("    command: " + std::string(kCommandChars - 1, 'c') + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  comes back into 5c4e0001-fa4e-0000-0000-000000000000: power button 4 "
                      "(turn off the display) on mains, 4 (turn off the display) on battery; lid "
                      "4 (turn off the display) on mains, 4 (turn off the display) on battery; "
                      "sleep button 4 (turn off the display) on mains, 4 (turn off the display) "
                      "on battery\n"),
            std::string::npos)
      << text;
}

// Status fails, rather than tell what it does not know.
TEST_F(Status, FailsWhenTheActionsCannotBeReadOrTheWordsAreWrong) {
  fake.power.failures = {{"ReadDC balanced lid", 5}};
  EXPECT_EQ(Run(), std::make_pair(-1, std::string("buttonlid: could not read the button and lid "
                                                  "actions (status 5)\n")));
  fake.power.failures.clear();
  fake.hold.lockStatus = 258;
  EXPECT_EQ(Run({L"--json"}),
            std::make_pair(-1, std::string("buttonlid: could not have the lock that runs share: "
                                           "another buttonlid held it for all of the 10 s that "
                                           "this one waited (status 258); what holds them is not "
                                           "known; try again once that buttonlid is done\n")));
  fake.hold.lockStatus = 0;
  // A record that holds nothing any more and cannot be removed stands: it is not told as no hold.
  Held(HolderIs::kEnded);
  fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};
  fake.hold.removeStatus = 5;
  const auto [exitCode, text] = Run();
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(text.find("hold: none"), std::string::npos) << text;
  EXPECT_NE(text.find("what holds them is not known"), std::string::npos) << text;
  EXPECT_TRUE(fake.hold.Exists());
  EXPECT_EQ(Writes(), 0);
  fake.hold.removeStatus = 0;
  EXPECT_EQ(Run({L"--jsn"}),
            std::make_pair(-1, std::string("buttonlid: status has no option --jsn; did you mean "
                                           "--json?\n")));
  EXPECT_EQ(Run({L"--json", L"x"}),
            std::make_pair(-1, std::string("buttonlid: status takes no words but --json; x is a "
                                           "word too many\n")));
}

}  // namespace
