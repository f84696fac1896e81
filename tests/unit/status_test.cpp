#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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
#include "status_report.h"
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

// A file time counts steps of 100 ns from the start of 1601, so 116444736000000000 is 11644473600
// seconds, or 134774 days, which lands on 1970-01-01. The rows around the end of February check
// both century rules: 2000 has a 29th, 2100 goes from the 28th to 1 March. The last row adds 365
// days and 3599 seconds to 06:41:00, giving 07:40:59 a year later.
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
    // The rows with a half hour matter most for negative offsets: -570 minutes must print as
    // -09:30, so the hours and the minutes have to be split from the magnitude with the sign put
    // in front. Taking 9 h 30 min from 06:41 also moves the date back to the 20th.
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

// The length of a line of status in characters, as a console shows them: UTF-8's bytes that
// begin one.
std::size_t Characters(const std::string& line) {
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The lines of a text, each without its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class Status : public FakeTest {
 protected:
  // Every case of status for people is read in 100 columns: no line is longer.
  static std::pair<int, std::string> Run(std::vector<const wchar_t*> options = {}) {
    std::wstring line = L"status";
    for (const wchar_t* option : options) line += std::wstring(L" ") + option;
    const Outcome outcome = RunTyped(line);
    if (options.empty()) {
      for (const std::string& told : Lines(outcome.out)) EXPECT_LE(Characters(told), 100u) << told;
    }
    return {outcome.exitCode, outcome.out + outcome.err};
  }

  // A run holds the balanced scheme, in which the lid on mains was set since; a task stands.
  static void Held(HolderIs holder) {
    // The record comes first: it leaves the scheme's six actions at 0, the value a hold gives
    // them, and the next line then changes one of them.
    RecordAHold(holder);
    // The six actions are ordered power button, lid, sleep button, with mains before battery in
    // each, so index 2 is the lid on mains. As 2 differs from the held 0, status has to treat it
    // as set by someone else and report that 2 stays, not the recorded value.
    fake.power.schemes["balanced"][2] = 2;
    fake.task.tasks[kTaskPath] = L"<Task/>";
  }
};

// The balanced scheme's actions when no hold is on them. In the order printed their numbers are 3,
// 3, 1, 1, 1, 1, which the settings code shows as 00331111 with two leading zeros.
const char* const kActions =
    "  the power button on mains: 3 (shut down)\n"
    "  the power button on battery: 3 (shut down)\n"
    "  the lid on mains: 1 (sleep)\n"
    "  the lid on battery: 1 (sleep)\n"
    "  the sleep button on mains: 1 (sleep)\n"
    "  the sleep button on battery: 1 (sleep)\n";

// The pieces of what status tells of the hold that Held() makes, for whole texts.
const std::string kBalanced = "Balanced (5c4e0000-fa4e-0000-0000-000000000000)";
const std::string kHeldByOne = "held: the buttons, the lid and idle, by 1 run\n";
const std::string kHeldScheme = "active scheme: " + kBalanced +
                                "\n"
                                "  the power button on mains: 0 (do nothing)\n"
                                "  the power button on battery: 0 (do nothing)\n"
                                "  the lid on mains: 2 (hibernate)\n"
                                "  the lid on battery: 0 (do nothing)\n"
                                "  the sleep button on mains: 0 (do nothing)\n"
                                "  the sleep button on battery: 0 (do nothing)\n"
                                "settings code: 00002000\n"
                                "power: on mains (no battery)\n";
const std::string kRun = "run: process 500 of CONTOSO\\ana in session 2\n";
const std::string kSince = "  when: since 2025-12-21 06:41:00 +00:00\n";
const std::string kCommand = "  command: setup.exe /i \"a b\"\n";
const std::string kHoldsAll = "  holds: lid, power-button, sleep-button, idle\n";
const std::string kComesBackInto = "comes back into " + kBalanced + ":\n";
const std::string kComesBackAll =
    kComesBackInto +
    "  the power button: 3 (shut down) on mains, 3 (shut down) on battery\n"
    "  the lid: 2 (hibernate) on mains, 1 (sleep) on battery\n"
    "  the sleep button: 1 (sleep) on mains, 1 (sleep) on battery\n";
const std::string kTaskStands =
    "start-up task: stands, to put the actions back after a power loss\n";
const std::string kNoPolicies = "policies: none\n";
const std::string kNoBattery = "power: on mains (no battery)\n";

TEST_F(Status, TellsPeopleWhatIsHeldAndByWhom) {
  EXPECT_EQ(Run(),
            std::make_pair(0, "held: nothing\nactive scheme: " + kBalanced + "\n" + kActions +
                                  "settings code: 00331111\n" + kNoBattery + kNoPolicies));
  Held(HolderIs::kRunning);
  fake.power.policies = {{3, 1}};
  const auto [exitCode, text] = Run();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(text,
            "held: the buttons, the lid and idle, by 1 run\n"
            "active scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)\n"
            "  the power button on mains: 0 (do nothing)\n"
            "  the power button on battery: 0 (do nothing)\n"
            "  the lid on mains: 2 (hibernate)\n"
            "  the lid on battery: 0 (do nothing)\n"
            "  the sleep button on mains: 0 (do nothing)\n"
            "  the sleep button on battery: 0 (do nothing)\n"
            "settings code: 00002000\n"
            "power: on mains (no battery)\n"
            "run: process 500 of CONTOSO\\ana in session 2\n"
            "  when: since 2025-12-21 06:41:00 +00:00\n"
            "  command: setup.exe /i \"a b\"\n"
            "  holds: lid, power-button, sleep-button, idle\n"
            "comes back into Balanced (5c4e0000-fa4e-0000-0000-000000000000):\n"
            "  the power button: 3 (shut down) on mains, 3 (shut down) on battery\n"
            "  the lid: 2 (hibernate) on mains, 1 (sleep) on battery\n"
            "  the sleep button: 1 (sleep) on mains, 1 (sleep) on battery\n"
            "start-up task: stands, to put the actions back after a power loss\n"
            "policy for the lid on battery: 1 (sleep) (in force over the scheme)\n");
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
    std::string told;
    std::optional<ActionValues> saved;  // what the record gives back afterwards; none: it went
  } cases[] = {
      // What a run held by itself, the machine kept awake, ended with it.
      {"an orphaned hold", false, false,
       "held: the buttons and the lid on battery, by a run that ended, until put back by "
       "buttonlid recover\n" +
           kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
           "  state: ended without putting the actions back\n" + kComesBackInto +
           "  the power button: 3 (shut down) on mains, 3 (shut down) on battery\n"
           "  the lid: 1 (sleep) on battery\n"  // on mains, set since: it is not held any more
           "  the sleep button: 1 (sleep) on mains, 1 (sleep) on battery\n" +
           kTaskStands + kNoPolicies,
       ActionValues{3, 3, 0, 1, 1, 1}},
      {"a record that cannot be read",
       true,
       false,
       "held: not known: the record of the hold cannot be read (another buttonlid's, or "
       "damaged)\n"
       "  buttonlid recover removes the record\n" +
           kHeldScheme + kTaskStands + kNoPolicies,
       {}},
      {"a record that holds nothing any more", false, true,
       "held: nothing\nactive scheme: " + kBalanced + "\n" + kActions +
           "settings code: 00331111\n"
           "power: on mains (no battery)\n"
           "start-up task: stands without a hold; it goes within a minute, or buttonlid recover "
           "deletes it now\n" +
           kNoPolicies,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kEnded);
    if (c.unreadable) fake.hold.CutShort();
    if (c.setBackByHand) fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};
    const auto stored = fake.hold.bytes;
    EXPECT_EQ(Run(), std::make_pair(0, c.told));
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
    EXPECT_EQ(HeldOf(record, "balanced")->taken, HeldSlots::All().Without(HeldSlots::Slot(2)))
        << "the lid on battery is still held, and on mains no more";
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
       "\"sleep-button\", \"idle\"], \"on\": \"both\", \"display\": false, \"running\": false, "
       "\"working\": false, \"outsideJob\": false, \"batteryFloor\": null, \"letGo\": false}], "
       "\"schemes\": [{\"scheme\": "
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
      record.schemes[0] = {FakeSchemeId("presentation"), {4, 4, 4, 4, 4, 4}, 0, HeldSlots::All()};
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
  EXPECT_EQ(Run().second, kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                              "  state: its run was ended, and its command still works: the hold "
                              "lasts until it ends\n" +
                              kComesBackAll + kTaskStands + kNoPolicies);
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
  EXPECT_EQ(Run().second, kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                              "  job: none; its command works outside it: should this run be "
                              "ended, the hold ends, not the command\n" +
                              kComesBackAll + kTaskStands + kNoPolicies);
  const Json holder = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
  EXPECT_EQ(holder["pid"], Json::Number(500));
  EXPECT_EQ(holder["running"], Json::Bool(true));
  EXPECT_EQ(holder["working"], Json::Bool(false));
  EXPECT_EQ(holder["outsideJob"], Json::Bool(true));
}

// A run that let go at its battery floor is told as one that holds nothing now, with its floor and
// why, as the power reads; the first line counts no run that holds.
TEST_F(Status, TellsOfARunThatLetGoAtItsBatteryFloor) {
  const struct {
    const char* what;
    BatteryState battery;
    const char* letGo;
  } cases[] = {
      {"on battery below its floor",
       {false, true, 100, 15},
       "  let go: on battery at 15%, at or below its floor of 20%\n"},
      {"on mains, before it takes the hold again",
       {true, true, 100, 15},
       "  let go: at its floor of 20%; it holds again on mains or above it\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([](HoldRecord& record) {
      record.holders[0].flags = kHolderLetGo;
      record.holders[0].batteryFloor = 20;
      record.schemeCount = 0;  // what it alone held came back
    });
    fake.power.battery = c.battery;
    const std::string text = Run().second;
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "held: nothing now; 1 run let go at the battery floor\n");
    const std::string holder = kRun + kSince + kCommand +
                               "  holds: nothing now; lid, power-button, sleep-button, idle once "
                               "it holds again\n"
                               "  battery floor: 20%\n" +
                               c.letGo;
    EXPECT_NE(text.find(holder), std::string::npos) << text;
    const Json json = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
    EXPECT_EQ(json["batteryFloor"], Json::Number(20));
    EXPECT_EQ(json["letGo"], Json::Bool(true));
  }
}

// While the run itself still runs, nothing says that it was ended, whatever its command's job does.
TEST_F(Status, SaysNothingOfAnEndedRunWhileTheRunRuns) {
  Held(HolderIs::kRunning);
  fake.hold.working = {kRecordedHolder};
  EXPECT_EQ(Run().second, kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                              kComesBackAll + kTaskStands + kNoPolicies);
  const Json holder = ParsedJson(Run({L"--json"}).second)["hold"]["holders"][0];
  EXPECT_EQ(holder["pid"], Json::Number(500));
  EXPECT_EQ(holder["running"], Json::Bool(true));
  EXPECT_EQ(holder["working"], Json::Bool(true));
}

TEST_F(Status, NamesAStartUpTaskThatStandsWithoutAHold) {
  fake.task.tasks[kTaskPath] = L"<Task/>";
  EXPECT_EQ(Run().second, "held: nothing\nactive scheme: " + kBalanced + "\n" + kActions +
                              "settings code: 00331111\n"
                              "power: on mains (no battery)\n"
                              "start-up task: stands without a hold; it goes within a minute, or "
                              "buttonlid recover deletes it now\n" +
                              kNoPolicies);
  const Json json = ParsedJson(Run({L"--json"}).second);
  EXPECT_EQ(json["hold"], Json::Null());
  EXPECT_EQ(json["startupTask"], Json::Bool(true));
}

// A command line, a user's name or a reason cannot forge a line of status, nor reach the terminal
// as an escape or reorder it.
TEST_F(Status, ShowsAHoldersTextsAsOneLineOfPlainText) {
  const std::u16string forged = u"x\r\nheld: nothing\x1b[31m\t\x7f\x9b end\u202e\u2028";
  const std::string shown = "x\\x0d\\x0aheld: nothing\\x1b[31m\\x09\\x7f\\x9b end\\u202e\\u2028";
  const struct {
    const char* what;
    char16_t* (*field)(Holder&);
    std::string holder;  // what status tells of the holder
  } cases[] = {
      {"the command", [](Holder& holder) { return holder.command; },
       kRun + kSince + "  command: " + shown + "\n" + kHoldsAll},
      {"the user", [](Holder& holder) { return holder.user; },
       "run: process 500 of " + shown + " in session 2\n" + kSince + kCommand + kHoldsAll},
      {"the reason", [](Holder& holder) { return holder.reason; },
       kRun + kSince + kCommand + kHoldsAll + "  reason: " + shown + "\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([&](HoldRecord& record) {
      std::copy_n(forged.c_str(), forged.size() + 1, c.field(record.holders[0]));
    });
    EXPECT_EQ(Run().second,
              kHeldByOne + kHeldScheme + c.holder + kComesBackAll + kTaskStands + kNoPolicies);
  }
}

// Since and until are told to people in the local time of the machine's zone, with its offset;
// in UTC where the platform cannot tell the zone. status --json keeps UTC.
TEST_F(Status, TellsPeopleLocalTimeWithItsOffset) {
  const struct {
    std::optional<std::int32_t> offsetMinutes;
    const char* told;
  } cases[] = {
      {60, "  when: since 2025-12-21 07:41:00 +01:00, until 2025-12-21 09:11:00 +01:00\n"},
      {-300, "  when: since 2025-12-21 01:41:00 -05:00, until 2025-12-21 03:11:00 -05:00\n"},
      {std::nullopt, "  when: since 2025-12-21T06:41:00Z, until 2025-12-21T08:11:00Z\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.offsetMinutes ? std::to_string(*c.offsetMinutes) : "no zone");
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([](HoldRecord& record) {
      record.holders[0].until = record.holders[0].since + 90 * 60 * 10000000ull;
    });
    fake.zone.offsetMinutes = c.offsetMinutes;
    EXPECT_EQ(Run().second, kHeldByOne + kHeldScheme + kRun + c.told + kCommand + kHoldsAll +
                                kComesBackAll + kTaskStands + kNoPolicies);
  }
}

// What a holder was given besides its command, each on a labelled line of its own.
TEST_F(Status, TellsEachHoldersReasonDeadlineDisplayAndWhatItWaitsFor) {
  const struct {
    const char* what;
    void (*set)(Holder&);
    std::string holder;  // what status tells of the holder
  } cases[] = {
      {"a reason, the display and a deadline",
       [](Holder& holder) {
         std::copy_n(u"nightly\nbackup", 15, holder.reason);
         holder.flags = kHolderDisplay;
         holder.until = holder.since + 30 * 60 * 10000000ull;
       },
       kRun + "  when: since 2025-12-21 06:41:00 +00:00, until 2025-12-21 07:11:00 +00:00\n" +
           kCommand + kHoldsAll + "  reason: nightly\\x0abackup\n  display: kept on\n"},
      {"a command cut short", [](Holder& holder) { holder.flags = kHolderCommandCut; },
       kRun + kSince + "  command: setup.exe /i \"a b\" ... (cut short)\n" + kHoldsAll},
      {"a process waited for",
       [](Holder& holder) {
         holder.waitedFor = 4321;
         std::copy_n(u"C:\\Windows\\setup.exe", 21, holder.command);
       },
       kRun + kSince + "  waits for: process 4321, C:\\Windows\\setup.exe\n" + kHoldsAll},
      {"a time alone",
       [](Holder& holder) { std::fill(std::begin(holder.command), std::end(holder.command), 0); },
       kRun + kSince + "  command: none; it holds for a time\n" + kHoldsAll},
      {"no user's name", [](Holder& holder) { holder.user[0] = u'\0'; },
       "run: process 500 of an unknown user in session 2\n" + kSince + kCommand + kHoldsAll},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.hold.ChangeRecord([&c](HoldRecord& record) { c.set(record.holders[0]); });
    EXPECT_EQ(Run().second,
              kHeldByOne + kHeldScheme + c.holder + kComesBackAll + kTaskStands + kNoPolicies);
  }
}

// A holder that holds less than all four says what, and a scheme gives back only what it took:
// the rest was never written, and comes back from nowhere. The first line names what is held.
TEST_F(Status, TellsWhatEachHolderHoldsAndWhatEachSchemeGivesBack) {
  const struct {
    const char* what;
    std::uint32_t bits;
    const char* held;
    const char* holds;
    std::string comesBack;  // empty: no block
    // status --json's: the holder's what, the scheme's comesBack and its batterySleepAfter
    const char* whatJson;
    const char* comesBackJson;
    const char* sleepAfterJson;
    On on = On::kBoth;
    const char* onJson = "\"both\"";
  } cases[] = {
      {"the lid and idle", What::kLid | What::kIdle, "held: the lid and idle, by 1 run\n",
       "  holds: lid, idle\n",
       kComesBackInto + "  the lid: 2 (hibernate) on mains, 1 (sleep) on battery\n"
                        "  the sleep timeout: 600 s on battery (held at never)\n",
       "[\"lid\", \"idle\"]", "{\"lidAc\": 2, \"lidDc\": 1}", "600"},
      {"the two buttons", What::kPowerButton | What::kSleepButton, "held: the buttons, by 1 run\n",
       "  holds: power-button, sleep-button\n",
       kComesBackInto + "  the power button: 3 (shut down) on mains, 3 (shut down) on battery\n"
                        "  the sleep button: 1 (sleep) on mains, 1 (sleep) on battery\n",
       "[\"power-button\", \"sleep-button\"]",
       "{\"powerButtonAc\": 3, \"powerButtonDc\": 3, \"sleepButtonAc\": 1, \"sleepButtonDc\": 1}",
       "null"},
      {"the lid on mains", What::kLid, "held: the lid on mains, by 1 run\n",
       "  holds: lid on mains\n", kComesBackInto + "  the lid: 2 (hibernate) on mains\n",
       "[\"lid\"]", "{\"lidAc\": 2}", "null", On::kMains, "\"mains\""},
      {"the buttons and idle on battery", What::kPowerButton | What::kSleepButton | What::kIdle,
       "held: the buttons on battery and idle on battery, by 1 run\n",
       "  holds: power-button, sleep-button on battery, idle on battery\n",
       kComesBackInto + "  the power button: 3 (shut down) on battery\n"
                        "  the sleep button: 1 (sleep) on battery\n"
                        "  the sleep timeout: 600 s on battery (held at never)\n",
       "[\"power-button\", \"sleep-button\", \"idle\"]",
       "{\"powerButtonDc\": 3, \"sleepButtonDc\": 1}", "600", On::kBattery, "\"battery\""},
      {"idle alone", What::kIdle, "held: idle, by 1 run\n", "  holds: idle\n",
       kComesBackInto + "  the sleep timeout: 600 s on battery (held at never)\n", "[\"idle\"]",
       "{}", "600"},
      {"idle alone, without Modern Standby's timeout", What::kIdle, "held: idle, by 1 run\n",
       "  holds: idle\n", "", "[\"idle\"]", "{}", "null"},
      // On mains, idle has no setting behind it: the battery's sleep timeout is not held.
      {"idle on mains", What::kIdle, "held: idle on mains, by 1 run\n", "  holds: idle on mains\n",
       "", "[\"idle\"]", "{}", "null", On::kMains, "\"mains\""},
      {"the lid and idle on mains", What::kLid | What::kIdle,
       "held: the lid on mains and idle on mains, by 1 run\n",
       "  holds: lid on mains, idle on mains\n",
       kComesBackInto + "  the lid: 2 (hibernate) on mains\n", "[\"lid\", \"idle\"]",
       "{\"lidAc\": 2}", "null", On::kMains, "\"mains\""},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Held(HolderIs::kRunning);
    fake.power.modernStandby = true;
    fake.power.sleepAfter["balanced"] = 0;
    const bool timeout = c.comesBack.find("sleep timeout") != std::string::npos;
    fake.hold.ChangeRecord([&c, timeout](HoldRecord& record) {
      record.holders[0].what = Holds(c.bits, c.on);
      record.schemes[0].taken = Holds(c.bits, c.on);
      record.schemes[0].sleepAfter = timeout ? 600 : 0;
    });
    EXPECT_EQ(Run().second, c.held + kHeldScheme + kRun + kSince + kCommand + c.holds +
                                c.comesBack + kTaskStands + kNoPolicies);
    const Json hold = ParsedJson(Run({L"--json"}).second)["hold"];
    EXPECT_EQ(hold["holders"][0]["what"], ParsedJson(c.whatJson));
    EXPECT_EQ(hold["holders"][0]["on"], ParsedJson(c.onJson));
    EXPECT_EQ(hold["schemes"][0]["comesBack"], ParsedJson(c.comesBackJson));
    EXPECT_EQ(hold["schemes"][0]["batterySleepAfter"], ParsedJson(c.sleepAfterJson));
  }
}

// With Modern Standby, the battery's sleep timeout that comes back is told with each scheme, in
// its block.
TEST_F(Status, TellsOfTheBatterySleepTimeoutThatComesBack) {
  Held(HolderIs::kRunning);
  fake.power.modernStandby = true;
  fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
  fake.power.sleepAfter["balanced"] = 0;
  const std::string before = kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                             kComesBackAll + "  the sleep timeout: ";
  const std::string after = ")\n" + kTaskStands + kNoPolicies;
  EXPECT_EQ(Run().second, before + "600 s on battery (held at never" + after);
  const Json json = ParsedJson(Run({L"--json"}).second);
  EXPECT_EQ(json["hold"]["schemes"][0]["batterySleepAfter"], Json::Number(600));
  EXPECT_EQ(json["modernStandby"], Json::Bool(true));
  fake.power.sleepAfter["balanced"] = 120;  // set meanwhile: it keeps that
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["hold"]["schemes"][0]["batterySleepAfter"],
            Json::Number(120));
  EXPECT_EQ(Run().second, before + "120 s on battery (set meanwhile: it keeps that" + after);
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
  const std::string held = kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                           kComesBackAll +
                           "  the sleep timeout: 600 s on battery (a policy sets it to ";
  EXPECT_EQ(Run().second, held + "900 s, which Windows follows instead)\n" + kTaskStands +
                              "policy for the lid on battery: 1 (sleep) (in force over the "
                              "scheme)\n"
                              "policy for the sleep timeout on battery: 900 s (in force over the "
                              "scheme)\n");
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["policies"],
            ParsedJson("[{\"action\": \"lidDc\", \"value\": 1}, "
                       "{\"action\": \"batterySleepAfter\", \"value\": 900}]"));

  fake.power.policies.clear();
  fake.power.sleepAfterPolicy = 0;
  EXPECT_EQ(Run().second, held + "never, which Windows follows instead)\n" + kTaskStands +
                              "policy for the sleep timeout on battery: never (in force over the "
                              "scheme)\n");
  EXPECT_EQ(ParsedJson(Run({L"--json"}).second)["policies"],
            ParsedJson("[{\"action\": \"batterySleepAfter\", \"value\": 0}]"));
  fake.power.modernStandby = false;
  EXPECT_EQ(Run().second, kHeldByOne + kHeldScheme + kRun + kSince + kCommand + kHoldsAll +
                              kComesBackAll +
                              "  the sleep timeout: 600 s on battery (held at never)\n" +
                              kTaskStands + kNoPolicies)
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
                 "\"modernStandby\": false, \"powerSource\": \"mains\", \"batteryPercent\": null, "
                 "\"policies\": [], \"runPolicies\": {\"maxHoldMinutes\": null, \"requireReason\": "
                 "false, \"allowedWhat\": null, \"allowedWhatRead\": null, "
                 "\"mainsOnly\": false, \"minBatteryPercent\": null, \"unreadable\": []}}\n"));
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
          "\"idle\"], \"on\": \"both\", \"display\": true, \"running\": true, \"working\": false, "
          "\"outsideJob\": false, \"batteryFloor\": null, \"letGo\": false}], "
          "\"schemes\": "
          "[{\"scheme\": {\"id\": "
          "\"5c4e0000-fa4e-0000-0000-000000000000\", \"name\": \"Balanced\"}, \"comesBack\": "
          "{\"powerButtonAc\": 3, \"powerButtonDc\": 3, \"lidAc\": 2, \"lidDc\": 1, "
          "\"sleepButtonAc\": 1, \"sleepButtonDc\": 1}, \"batterySleepAfter\": null}], "
          "\"startupTask\": true}, \"startupTask\": true, \"modernStandby\": false, "
          "\"powerSource\": \"mains\", \"batteryPercent\": null, \"policies\": [{\"action\": "
          "\"powerButtonAc\", \"value\": 0}, "
          "{\"action\": \"lidDc\", \"value\": 1}], \"runPolicies\": {\"maxHoldMinutes\": "
          "120, \"requireReason\": true, \"allowedWhat\": null, \"allowedWhatRead\": null, "
          "\"mainsOnly\": false, \"minBatteryPercent\": null, \"unreadable\": []}}\n"));
}

// Where the power comes from and the charge left, as the battery's state gives them: the percent
// rounded down, in 64 bits, full where a battery tells more left than it held new, and none where
// it tells no capacity; a machine without a battery on mains whatever else the state says. Read
// under the hold's lock, with the rest.
TEST_F(Status, TellsThePowerSourceAndTheChargeLeft) {
  const struct {
    const char* what;
    BatteryState battery;
    DWORD status;      // what asking for it answers
    const char* line;  // what status tells people
    const char* json;  // powerSource and batteryPercent
  } cases[] = {
      {"no battery",
       {true, false, 0, 0},
       0,
       "power: on mains (no battery)",
       "{\"powerSource\": \"mains\", \"batteryPercent\": null}"},
      {"no battery, and no mains said either",
       {false, false, 50000, 7500},
       0,
       "power: on mains (no battery)",
       "{\"powerSource\": \"mains\", \"batteryPercent\": null}"},
      {"on battery at 15%",
       {false, true, 50000, 7500},
       0,
       "power: on battery, 15% left",
       "{\"powerSource\": \"battery\", \"batteryPercent\": 15}"},
      {"just under 15%",
       {false, true, 47520, 7127},
       0,
       "power: on battery, 14% left",
       "{\"powerSource\": \"battery\", \"batteryPercent\": 14}"},
      {"empty",
       {false, true, 47520, 0},
       0,
       "power: on battery, 0% left",
       "{\"powerSource\": \"battery\", \"batteryPercent\": 0}"},
      {"full, on mains",
       {true, true, 47520, 47520},
       0,
       "power: on mains, 100% charged",
       "{\"powerSource\": \"mains\", \"batteryPercent\": 100}"},
      {"more left than it held new",
       {true, true, 47520, 50000},
       0,
       "power: on mains, 100% charged",
       "{\"powerSource\": \"mains\", \"batteryPercent\": 100}"},
      {"on mains at 80%",
       {true, true, 50000, 40000},
       0,
       "power: on mains, 80% charged",
       "{\"powerSource\": \"mains\", \"batteryPercent\": 80}"},
      // 3999999999 * 100 does not fit in 32 bits.
      {"capacities past 32 bits once counted",
       {false, true, 4000000000u, 3999999999u},
       0,
       "power: on battery, 99% left",
       "{\"powerSource\": \"battery\", \"batteryPercent\": 99}"},
      {"no capacity",
       {false, true, 0, 0},
       0,
       "power: on battery, the charge not known",
       "{\"powerSource\": \"battery\", \"batteryPercent\": null}"},
      {"no capacity, on mains",
       {true, true, 0, 1200},
       0,
       "power: on mains, the charge not known",
       "{\"powerSource\": \"mains\", \"batteryPercent\": null}"},
      {"the platform cannot tell",
       {false, true, 100, 15},
       0xC0000022u,
       "power: not known (status 3221225506)",
       "{\"powerSource\": null, \"batteryPercent\": null}"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    fake.power.battery = c.battery;
    fake.power.batteryStatus = c.status;
    const auto [exitCode, text] = Run();
    EXPECT_EQ(exitCode, 0);
    const std::vector<std::string> lines = Lines(text);
    const auto code = std::find(lines.begin(), lines.end(), "settings code: 00331111");
    ASSERT_NE(code, lines.end()) << text;
    ASSERT_NE(code + 1, lines.end()) << text;
    EXPECT_EQ(code[1], c.line) << "after the active scheme";
    EXPECT_EQ(fake.power.batteryReadLockDepth, 1);
    const Json json = ParsedJson(Run({L"--json"}).second);
    const Json expected = ParsedJson(c.json);
    EXPECT_EQ(json["powerSource"], expected["powerSource"]);
    EXPECT_EQ(json["batteryPercent"], expected["batteryPercent"]);
    EXPECT_EQ(fake.power.batteryReads, 2) << "once each";
  }
}

// A holder's command as the record keeps it, whole: past the line's 100 characters it goes on
// under its label, broken after a blank where there is one; and a held scheme that cannot be read
// now gets back what the record says.
TEST_F(Status, TellsAHoldersWholeCommandAndWhatTheRecordGivesBackToASchemeItCannotRead) {
  const std::string under(11, ' ');  // as deep as the command's text begins
  const std::string a(80, 'a'), b(60, 'b'), d(40, 'd');
  const struct {
    std::string command;
    std::string told;
  } cases[] = {
      {std::string(kCommandChars - 1, 'c'), "  command: " + std::string(89, 'c') + "\n" + under +
                                                std::string(89, 'c') + "\n" + under +
                                                std::string(21, 'c') + "\n"},
      {"copy " + a + " " + b + " " + d,
       "  command: copy " + a + " \n" + under + b + " \n" + under + d + "\n"},
      // Each escape whole, on one line.
      {std::string(kCommandChars - 1, '\x1b'),
       "  command: " + Repeated("\\x1b", 22) + "\n" +
           Repeated(under + Repeated("\\x1b", 22) + "\n", 8) + under + "\\x1b\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.command.substr(0, 5));
    Held(HolderIs::kRunning);
    const std::u16string command(c.command.begin(), c.command.end());
    fake.hold.ChangeRecord([&command](HoldRecord& record) {
      std::copy_n(command.c_str(), command.size() + 1, record.holders[0].command);
      record.schemeCount = 2;
      record.schemes[1] = {FakeSchemeId("presentation"), {4, 4, 4, 4, 4, 4}, 0, HeldSlots::All()};
    });
    fake.power.schemes["presentation"] = {0, 0, 0, 0, 0, 0};
    fake.power.failures = {{"ReadDC presentation lid", 5}};
    EXPECT_EQ(Run().second,
              kHeldByOne + kHeldScheme + kRun + kSince + c.told + kHoldsAll + kComesBackAll +
                  "comes back into 5c4e0001-fa4e-0000-0000-000000000000:\n"
                  "  the power button: 4 (turn off the display) on mains, 4 (turn off the "
                  "display) on battery\n"
                  "  the lid: 4 (turn off the display) on mains, 4 (turn off the display) on "
                  "battery\n"
                  "  the sleep button: 4 (turn off the display) on mains, 4 (turn off the "
                  "display) on battery\n" +
                  kTaskStands + kNoPolicies);
  }
}

// A report with the most in it that each field can hold: the longest texts that the record keeps,
// each of control characters, which show as four; the largest numbers; every policy set, and
// those of buttonlid's own that cannot be read told by the longest start that their reader keeps.
StatusReport Fullest(HoldFound found, const std::wstring& allowedWhat) {
  StatusReport report;
  const std::wstring name(300, L'\x1b');  // any user may rename a scheme
  report.active = {FakeSchemeId("balanced"), name};
  report.actions.fill(4294967295u);
  report.found = found;
  report.startupTask = true;
  report.damagedBytes = SIZE_MAX;
  report.policies = {SlotSet::All(), {}};
  report.policies.values.fill(4294967295u);
  report.sleepAfterPolicy = 4294967295u;
  report.runPolicies.maxHoldMinutes = 525600;
  report.runPolicies.requireReason = true;
  report.runPolicies.allowedWhat = allowedWhat;
  const std::wstring begins =
      L"a REG_SZ of 4294967295 characters that begins \"" + std::wstring(64, L'\x1b') + L"\"";
  report.runPolicies.unreadable = {{L"MaxHoldMinutes", begins, L"a REG_DWORD from 1 to 525600"},
                                   {L"RequireReason", begins, L"a REG_DWORD of 0 or 1"},
                                   {L"AllowedWhat", begins, L"a REG_SZ"}};
  if (found != HoldFound::kLive && found != HoldFound::kOrphaned) return report;
  for (std::uint32_t i = 0; i < kMaxHolders; ++i) {
    HolderReport holder{};
    holder.processId = 4294967295u;
    holder.since = 0;
    holder.until = ~0ull;
    holder.sinceOffset = -720;
    holder.untilOffset = 840;
    holder.command = std::wstring(kCommandChars - 1, L'\x1b');
    holder.commandCut = true;
    holder.user = std::wstring(kUserChars - 1, L'\x1b');
    holder.session = 4294967295u;
    holder.reason = std::wstring(kReasonChars - 1, L'\x1b');
    holder.display = true;
    holder.waitedFor = i % 2 == 0 ? 4294967295u : 0;  // both ways of telling what it holds for
    holder.life = {false, true};
    holder.outsideJob = true;
    holder.what = What::All();
    holder.batteryFloor = 99;
    report.holders.push_back(holder);
  }
  for (std::uint32_t i = 0; i < kMaxHeldSchemes; ++i) {
    HeldSchemeReport held{};
    held.scheme = {FakeSchemeId("balanced"), name};
    held.comesBack.fill(4294967295u);
    held.taken = HeldSlots::All();
    held.sleepAfter = 4294967295u;
    report.held.push_back(held);
  }
  return report;
}

// The first line tells whether anything is held, and by how many runs, in words that are true of
// each way that the hold can be found; and no line of status, however much it has to tell, is
// longer than 100 characters.
TEST(StatusForPeople, BeginsWithWhetherAnythingIsHeldAndKeepsEachLineTo100Characters) {
  const struct {
    const char* what;
    HoldFound found;
    std::vector<What> holders;  // what each holds; none: as Fullest fills them
    std::vector<std::pair<What, std::uint32_t>> schemes;  // what each takes, and its timeout
    const char* first;
    std::size_t letGo = 0;  // how many of the holders, the first ones, let go at their floor
    bool allBack = false;   // no scheme is held: everything came back
  } cases[] = {
      {"no hold", HoldFound::kNone, {}, {}, "held: nothing"},
      {"one run",
       HoldFound::kLive,
       {What::Of(What::kLid)},
       {{What::Of(What::kLid), 0}},
       "held: the lid, by 1 run"},
      {"two runs, holding between them",
       HoldFound::kLive,
       {What::Of(What::kPowerButton | What::kIdle), What::Of(What::kLid)},
       {{What::Of(What::kPowerButton | What::kLid | What::kIdle), 0}},
       "held: the power button, the lid and idle, by 2 runs"},
      {"the most runs",
       HoldFound::kLive,
       {},
       {},
       "held: the buttons, the lid and idle, by 32 runs"},
      // Runs that let go at their battery floor hold nothing, and the first line counts them
      // apart.
      {"one run, let go",
       HoldFound::kLive,
       {What::Of(What::kLid)},
       {},
       "held: nothing now; 1 run let go at the battery floor",
       1,
       true},
      {"one run let go, beside one that holds",
       HoldFound::kLive,
       {What::Of(What::kLid), What::Of(What::kPowerButton)},
       {{What::Of(What::kPowerButton), 0}},
       "held: the power button, by 1 run; 1 run let go at the battery floor",
       1},
      // What a let go could not put back is held all the same, until a later try puts it back.
      {"one run let go, whose put-back failed",
       HoldFound::kLive,
       {What::Of(What::kLid)},
       {{What::Of(What::kLid), 0}},
       "held: the lid, not put back yet; 1 run let go at the battery floor",
       1},
      {"one run let go, whose put-back failed, beside one that holds",
       HoldFound::kLive,
       {What::Of(What::kLid), What::Of(What::kPowerButton)},
       {{What::Of(What::kPowerButton | What::kLid), 0}},
       "held: the power button, by 1 run; the lid, not put back yet; 1 run let go at the battery "
       "floor",
       1},
      {"the most runs, all let go",
       HoldFound::kLive,
       {},
       {},
       "held: nothing now; 32 runs let go at the battery floor",
       kMaxHolders,
       true},
      {"runs that ended, the timeout held in one scheme",
       HoldFound::kOrphaned,
       {},
       {},
       "held: the buttons, the lid and idle, by runs that ended, until put back by buttonlid "
       "recover"},
      // What the machine was kept awake by, the run's own process, ended with it.
      {"a run that ended, holding no timeout",
       HoldFound::kOrphaned,
       {What::All()},
       {{What::Of(What::kLid | What::kSleepButton | What::kIdle), 0}},
       "held: the lid and the sleep button, by a run that ended, until put back by buttonlid "
       "recover"},
      {"a run that ended, its timeout held",
       HoldFound::kOrphaned,
       {What::All()},
       {{What::Of(What::kPowerButton), 0}, {What::Of(What::kLid | What::kIdle), 600}},
       "held: the power button, the lid and idle, by a run that ended, until put back by "
       "buttonlid recover"},
      {"a record that cannot be read",
       HoldFound::kUnreadable,
       {},
       {},
       "held: not known: the record of the hold cannot be read (another buttonlid's, or "
       "damaged)"},
      {"a newer buttonlid's record",
       HoldFound::kNewer,
       {},
       {},
       "held: not known: a newer buttonlid made the record of the hold; this one leaves it as it "
       "is"},
  };
  // AllowedWhat as a run can go by it, and as one cannot, at any length.
  for (const std::wstring& allowedWhat :
       {std::wstring(L"lid,power-button,sleep-button,idle"), std::wstring(100000, L'\x1b')}) {
    for (const auto& c : cases) {
      const Row row(c.what);
      StatusReport report = Fullest(c.found, allowedWhat);
      if (!c.holders.empty()) report.holders.resize(c.holders.size());
      for (std::size_t i = 0; i < c.holders.size(); ++i) report.holders[i].what = c.holders[i];
      for (std::size_t i = 0; i < report.holders.size(); ++i) report.holders[i].letGo = i < c.letGo;
      if (!c.schemes.empty() || c.allBack) report.held.resize(c.schemes.size());
      for (std::size_t i = 0; i < c.schemes.size(); ++i) {
        report.held[i].taken = HoldsOf(c.schemes[i].first);
        report.held[i].sleepAfter = c.schemes[i].second;
      }
      const std::string text = Narrow(StatusForPeople(report));
      const std::vector<std::string> lines = Lines(text);
      EXPECT_EQ(lines.front(), c.first);
      for (const std::string& line : lines) EXPECT_LE(Characters(line), 100u) << line;
    }
  }
}

// AllowedWhat as the administrator set it: between quotes, shown safely, and cut where it would
// make its line longer than 100 characters, never within what shows one character.
TEST_F(Status, ShowsAllowedWhatAsSetQuotedSafelyAndCutToFit) {
  const std::string unreadable =
      " (cannot be read: every run is refused)\n  it is not one or more of lid, power-button, "
      "sleep-button and idle, each once, joined by commas\n";
  const struct {
    std::wstring set;
    std::string told;
  } cases[] = {
      {L"idle,lid",
       "policy AllowedWhat: \"idle,lid\" (in force)\n  a run may hold no more than lid, idle\n"},
      {L"lid\r\n" + std::wstring(200, L'x'),
       "policy AllowedWhat: \"lid\\x0d\\x0a" + std::string(25, 'x') + "\"..." + unreadable},
      // All of it fits, to the last character; one more escape would not.
      {std::wstring(34, L'x') + L"\x1b",
       "policy AllowedWhat: \"" + std::string(34, 'x') + "\\x1b\"" + unreadable},
      {std::wstring(33, L'x') + L"\x1b\x1b",
       "policy AllowedWhat: \"" + std::string(33, 'x') + "\"..." + unreadable},
  };
  for (const auto& c : cases) {
    const Row row(Narrow(c.set.substr(0, 8)));
    fake.power.runPolicyTexts[L"AllowedWhat"] = c.set;
    const std::string text = Run().second;
    EXPECT_EQ(text.substr(text.find("\npolicy ") + 1), c.told);
  }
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
  EXPECT_EQ(text.find("held: nothing"), std::string::npos) << text;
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
