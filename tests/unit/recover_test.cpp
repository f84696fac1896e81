// Through the front end, as typed: recover, and the start-up task that runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "json_reader.h"
#include "leave_outcomes.h"

namespace {

// Ways of spoiling the stored bytes of a record.
void CutShort(std::vector<unsigned char>& bytes) { bytes.pop_back(); }
// The first held scheme's lid on mains, 1, read as 5.
void FlipSavedLid(std::vector<unsigned char>& bytes) {
  bytes[RecordLayout::SizeOf(bytes[RecordLayout::kHolderCountAt], 0) + RecordLayout::kSavedAt +
        8] ^= 0x04;
}
void WithoutMagic(std::vector<unsigned char>& bytes) { bytes[RecordLayout::kMagicAt] ^= 0xFF; }
void OfVersion3(std::vector<unsigned char>& bytes) {
  bytes[RecordLayout::kVersionAt] = 3;
  SealRecord(bytes);
}
void Longer(std::vector<unsigned char>& bytes) {
  bytes.push_back(0);
  SealRecord(bytes);
}

using Failures = std::map<std::string, DWORD>;

// recover of a killed run says what came back and who put it back: recover, or the start-up task,
// after a start of Windows only where Windows started after the last run joined.
TEST_F(Command, RecoverOfAKilledRunLeavesATrail) {
  const struct {
    const wchar_t* line;
    bool startedSince;  // Windows started after the run joined
    const wchar_t* by;
  } cases[] = {
      {L"recover", true, L"buttonlid recover"},
      {L"recover --startup-task", true, L"the start-up task, after a start of Windows"},
      {L"recover --startup-task", false,
       L"the start-up task, after the runs that held them had ended without putting them back"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) +
                  (c.startedSince ? ", Windows started since" : ""));
    Machine();
    fake.power.modernStandby = true;
    RecordAHold(HolderIs::kEnded);
    const std::uint64_t joined = HolderOf(fake.hold.Record(), kRecordedHolder.processId)->since;
    fake.hold.startOfWindows = c.startedSince ? joined + 1 : joined - 1;
    fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
    fake.power.sleepAfter["balanced"] = 0;
    EXPECT_EQ(RunTyped(c.line).exitCode, 0);
    ASSERT_EQ(EventIds(), std::vector<std::string>{"101 i"});
    EXPECT_EQ(EventLines(fake.events[0]),
              (Lines{L"The power button, the lid and the sleep button are back.",
                     L"put back by: " + std::wstring(c.by),
                     L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)",
                     L"back: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 "
                     L"(sleep) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 "
                     L"(sleep) on battery; sleep after 600 s on battery"}));
  }
}

// A record that cannot be read holds what nobody knows: show and block say so, and recover removes
// it without writing anything from it. A run tells what recover would, keeps its bytes exactly,
// removes it and holds as over no record; status shows the bytes, and recover removes them.
TEST_F(Command, ARecordThatCannotBeReadIsToldSetAsideByRunAndRemovedByRecover) {
  const struct {
    const char* what;
    std::function<void(HoldRecord&)> damage;
    std::function<void(std::vector<unsigned char>&)> spoil = [](std::vector<unsigned char>&) {};
  } cases[] = {
      {"of another type or size", [](HoldRecord&) {}, CutShort},
      {"with a saved value's bit flipped", [](HoldRecord&) {}, FlipSavedLid},
      {"without its magic", [](HoldRecord&) {}, WithoutMagic},
      {"of a layout that no buttonlid writes", [](HoldRecord&) {}, OfVersion3},
      {"longer than it holds", [](HoldRecord&) {}, Longer},
      {"with too many holders", [](HoldRecord& record) { record.holderCount = 33; }},
      {"with too many schemes", [](HoldRecord& record) { record.schemeCount = 17; }},
      {"with a command that does not end",
       [](HoldRecord& record) {
         std::fill(std::begin(record.holders[0].command), std::end(record.holders[0].command),
                   u'x');
       }},
      {"with a user that does not end",
       [](HoldRecord& record) {
         std::fill(std::begin(record.holders[0].user), std::end(record.holders[0].user), u'x');
       }},
      {"with a reason that does not end",
       [](HoldRecord& record) {
         std::fill(std::begin(record.holders[0].reason), std::end(record.holders[0].reason), u'x');
       }},
      {"with a scheme without identifier",
       [](HoldRecord& record) { record.schemes[0].scheme = SchemeId{}; }},
      {"with a scheme twice",
       [](HoldRecord& record) {
         record.schemeCount = 2;
         record.schemes[1] = record.schemes[0];
       }},
  };
  const std::string notice =
      "buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged): nothing "
      "in it can be trusted; the next run removes it and keeps its bytes as HoldDamaged, and "
      "buttonlid recover removes it\n";
  for (const auto& c : cases) {
    const struct {
      const wchar_t* line;
      int exitCode;
      std::string out;
      std::string err;
      bool recorded;
    } verbs[] = {
        {L"show", 0, "show\n0, 0, 0, 0, 0, 0\n00000000\n", notice, true},
        {L"block", -1, "block\n",
         "buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged), so "
         "the actions may read as the zeros of a hold, and a code now would bring back only those; "
         "buttonlid recover tells what can be made out of it and removes it; nothing was "
         "changed\n",
         true},
        {L"recover", 0,
         "the record of the hold could not be read and was removed; nothing was written from "
         "it\n",
         "", false},
    };
    for (const auto& verb : verbs) {
      const Row row(std::string(c.what) + ", " + testing::PrintToString(std::wstring(verb.line)));
      Machine();
      RecordAHold(HolderIs::kEnded);
      fake.hold.ChangeRecord(c.damage);
      c.spoil(*fake.hold.bytes);
      const Outcome outcome = RunTyped(verb.line);
      EXPECT_EQ(outcome.exitCode, verb.exitCode);
      EXPECT_EQ(outcome.out.substr(0, verb.out.size()), verb.out);
      EXPECT_EQ(outcome.err, verb.err);
      EXPECT_EQ(Writes(), 0) << "nothing is written from it, nor beside it";
      for (const std::string& call : fake.power.calls) {
        EXPECT_FALSE(call.rfind("Write", 0) == 0 && call.back() != '0')
            << "nothing is written from it: " << call;
      }
      EXPECT_TRUE(fake.child.commandLines.empty());
      EXPECT_EQ(fake.hold.Exists(), verb.recorded);
      EXPECT_EQ(EventIds(),
                verb.recorded ? std::vector<std::string>{} : std::vector<std::string>{"104 w"});
    }
    const Row row(std::string(c.what) + ", a run, status and recover");
    Machine();
    RecordAHold(HolderIs::kEnded);
    fake.hold.ChangeRecord(c.damage);
    c.spoil(*fake.hold.bytes);
    const std::vector<unsigned char> damaged = *fake.hold.bytes;
    const Outcome run = RunTyped(L"run --quiet x");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.child.commandLines.size(), 1u) << "its command ran";
    EXPECT_EQ(run.err.rfind("buttonlid: the record of the hold could not be read and was removed; "
                            "nothing was written from it; its bytes are kept as HoldDamaged until "
                            "buttonlid recover removes them\n  ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(fake.hold.damaged, damaged) << "kept exactly";
    EXPECT_FALSE(fake.hold.Exists()) << "the run left: nothing of the damaged record came back";
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}))
        << "its values are told, never put back";
    const std::vector<std::string> events = EventIds();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
              (std::vector<std::string>{"104 w", "100 i"}));
    EXPECT_NE(FieldOf(fake.events[0], L"removed by").find(L"buttonlid run"), std::wstring::npos);
    const std::string size = std::to_string(damaged.size());
    EXPECT_NE(RunTyped(L"status").out.find("damaged record: its " + size +
                                           " bytes are kept as HKLM\\SOFTWARE\\buttonlid "
                                           "HoldDamaged\n  buttonlid recover removes them\n"),
              std::string::npos);
    EXPECT_EQ(ParsedJson(RunTyped(L"status --json").out)["damagedRecord"],
              ParsedJson("{\"bytes\": " + size + "}"));
    RunTyped(L"block");
    RunTyped(L"recover --startup-task");
    EXPECT_EQ(fake.hold.damaged, damaged) << "block and the start-up task keep them for a person";
    const Outcome recover = RunTyped(L"recover");
    EXPECT_EQ(recover.out,
              "the bytes of a damaged record that a run kept (HoldDamaged) were removed\n"
              "nothing to recover: no buttonlid run left the actions held\n");
    EXPECT_FALSE(fake.hold.damaged);
    EXPECT_EQ(ParsedJson(RunTyped(L"status --json").out)["damagedRecord"], Json::Null());
  }
}

// A newer buttonlid's record holds what this one cannot tell: every verb leaves it, and its task,
// as they are, and says so; a run refuses to join, and its command does not run.
TEST_F(Command, EveryVerbLeavesANewerRecordAsItIsAndSaysSo) {
  const std::string newer =
      "a newer buttonlid made the record of the hold; this one leaves it as it is";
  const struct {
    const wchar_t* line;
    int exitCode;
    std::string out;  // its start
    std::string err;
  } verbs[] = {
      {L"show", 0x00331111, "show\n",  // its exit code is the code of the six
       "buttonlid: " + newer +
           ", and cannot tell whether the values read are the zeros of its hold\n"},
      {L"block", -1, "block\n",
       "buttonlid: " + newer +
           "; the actions may read as the zeros of its hold, and a code now would bring back only "
           "those; nothing was changed\n"},
      {L"recover", -1, "", "buttonlid: " + newer + "; nothing was changed\n"},
      {L"recover --startup-task", -1, "", "buttonlid: " + newer + "; nothing was changed\n"},
      {L"run x", kExitNothingRan, "",
       "buttonlid: " + newer +
           ", and does not join its hold; run the newer buttonlid; nothing was changed\n"},
      {L"status", 0, "", ""},
  };
  for (const auto& verb : verbs) {
    const Row row(testing::PrintToString(std::wstring(verb.line)));
    Machine();
    const std::vector<unsigned char> stored = NewerRecordBytes();
    fake.hold.bytes = stored;
    const auto schemes = fake.power.schemes;
    const Outcome outcome = RunTyped(verb.line);
    EXPECT_EQ(outcome.exitCode, verb.exitCode);
    EXPECT_EQ(outcome.out.substr(0, verb.out.size()), verb.out);
    EXPECT_EQ(outcome.err, verb.err);
    EXPECT_EQ(fake.hold.bytes, stored) << "neither written over nor removed";
    EXPECT_FALSE(fake.hold.damaged) << "not set aside as a damaged record";
    EXPECT_EQ(fake.task.deletes, 0) << "its start-up task is the newer one's";
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(fake.power.schemes, schemes);
    EXPECT_TRUE(fake.child.commandLines.empty());
  }
  fake.hold.bytes = NewerRecordBytes();
  EXPECT_EQ(RunTyped(L"status").out.rfind("held: not known: " + newer + "\n", 0), 0u);
}

// Where the damaged record's bytes cannot be kept, the run removes nothing and refuses as before:
// they are the only trace of what it held. A later damaged record takes the place of the one kept.
TEST_F(Command, ARunKeepsOnlyTheLatestDamagedRecordAndRefusesWhereItCannotKeepIt) {
  RecordAHold(HolderIs::kEnded);
  WithoutMagic(*fake.hold.bytes);
  const std::vector<unsigned char> damaged = *fake.hold.bytes;
  fake.hold.damagedStoreStatus = 5;
  const Outcome refused = RunTyped(L"run x");
  EXPECT_EQ(refused.exitCode, kExitNothingRan);
  EXPECT_EQ(
      refused.err,
      "buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged), so "
      "what an orphaned hold holds is not known; buttonlid recover removes it; nothing was "
      "changed\n");
  EXPECT_TRUE(fake.child.commandLines.empty());
  EXPECT_EQ(fake.hold.bytes, damaged);
  EXPECT_EQ(Writes(), 0);

  fake.hold.damagedStoreStatus = 0;
  fake.hold.damaged = std::vector<unsigned char>{1, 2, 3};
  EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
  EXPECT_EQ(fake.hold.damaged, damaged);
}

// Before it removes a record that cannot be trusted, recover tells what can be made out of it, so
// that the actions can be put back by hand.
TEST_F(Command, RecoverTellsWhatCanBeMadeOutOfARecordThatCannotBeRead) {
  const std::string removed =
      "the record of the hold could not be read and was removed; nothing was written from it\n";
  const std::string balanced =
      "  it held scheme 5c4e0000-fa4e-0000-0000-000000000000, whose actions were 3, 3, 1, 1, 1, 1: "
      "buttonlid restore 00331111 puts them back while that scheme is active\n";
  const struct {
    const char* what;
    std::function<void(HoldRecord&)> damage;
    std::string out;
    std::function<void(std::vector<unsigned char>&)> spoil = [](std::vector<unsigned char>&) {};
  } cases[] = {
      {"without its magic", [](HoldRecord&) {}, removed + "  nothing in it could be made out\n",
       WithoutMagic},
      {"of another type or size", [](HoldRecord&) {},
       removed + "  nothing in it could be made out\n", CutShort},
      {"with a saved value's bit flipped", [](HoldRecord&) {},
       removed + "  it named a run of: setup.exe /i \"a b\"\n" +
           "  it held scheme 5c4e0000-fa4e-0000-0000-000000000000, whose actions were 3, 3, 5, 1, "
           "1, 1: buttonlid restore 00335111 puts them back while that scheme is active\n",
       FlipSavedLid},
      {"with a command that does not end",
       [](HoldRecord& record) {
         std::fill(std::begin(record.holders[0].command), std::end(record.holders[0].command),
                   u'x');
       },
       removed + "  it named a run of: " + std::string(kCommandChars, 'x') + "\n" + balanced},
      {"with a scheme twice, one of them with values no code holds",
       [](HoldRecord& record) {
         record.schemeCount = 3;
         record.schemes[1] = record.schemes[0];
         record.schemes[2] = {
             FakeSchemeId("presentation"), {4, 16, 4, 4, 4, 4}, 0, HeldSlots::All()};
       },
       removed + "  it named a run of: setup.exe /i \"a b\"\n" + balanced +
           "  it held scheme 5c4e0001-fa4e-0000-0000-000000000000, whose actions were 4, 16, 4, "
           "4, 4, 4\n"},
      // A code would set all six: none for a scheme that did not take them all, whose other
      // values are none of the hold's.
      {"with a scheme twice, one of which took the lid alone and one nothing",
       [](HoldRecord& record) {
         record.schemeCount = 3;
         record.schemes[1] = record.schemes[0];
         record.schemes[0].taken = Holds(What::kLid | What::kIdle);
         record.schemes[0].saved = {0, 0, 2, 1, 0, 0};
         record.schemes[2] = {FakeSchemeId("presentation"), {4, 16, 4, 4, 4, 4}, 0, HeldSlots()};
       },
       removed + "  it named a run of: setup.exe /i \"a b\"\n" +
           "  it held the lid in scheme 5c4e0000-fa4e-0000-0000-000000000000, whose values were 2, "
           "1\n" +
           "  it held scheme 5c4e0001-fa4e-0000-0000-000000000000, and none of its actions\n"},
      {"with two holders, one of whose commands does not end",
       [](HoldRecord& record) {
         record.holderCount = 2;
         record.holders[1] = record.holders[0];
         record.holders[1].process = {600, 0, 6000};
         std::fill(std::begin(record.holders[0].command), std::end(record.holders[0].command),
                   u'x');
       },
       removed + "  it named a run of: " + std::string(kCommandChars, 'x') + "\n" +
           "  it named a run of: setup.exe /i \"a b\"\n" + balanced},
      // A run without a command (of --for, or --pid with a path that could not be read) names
      // none: it is not told as a run of nothing.
      {"with two holders, one of them without a command, and a scheme twice",
       [](HoldRecord& record) {
         record.holderCount = 2;
         record.holders[1] = record.holders[0];
         record.holders[1].process = {600, 0, 6000};
         record.holders[1].command[0] = u'\0';
         record.schemeCount = 2;
         record.schemes[1] = record.schemes[0];
       },
       removed + "  it named a run of: setup.exe /i \"a b\"\n" + balanced},
      // A scheme without identifier is none that could be made active to take its code.
      {"with a scheme without identifier beside one with",
       [](HoldRecord& record) {
         record.schemeCount = 2;
         record.schemes[1] = record.schemes[0];
         record.schemes[0].scheme = SchemeId{};
       },
       removed + "  it named a run of: setup.exe /i \"a b\"\n" + balanced},
      // Anyone may have started the run that it names: its command is shown as status shows it.
      {"of this layout with a command that would forge a line",
       [](HoldRecord& record) {
         const std::u16string forged = u"x\r\n\x1b[2Ahold: none";
         std::copy_n(forged.c_str(), forged.size() + 1, record.holders[0].command);
         record.schemeCount = 2;
         record.schemes[1] = record.schemes[0];
       },
       removed + "  it named a run of: x\\x0d\\x0a\\x1b[2Ahold: none\n" + balanced},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(HolderIs::kEnded);
    fake.hold.ChangeRecord(c.damage);
    c.spoil(*fake.hold.bytes);
    const Outcome recover = RunTyped(L"recover");
    EXPECT_EQ(recover.exitCode, 0);
    EXPECT_EQ(recover.out, c.out);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// The start-up task's recover has no one to read its output: the event that it writes names the
// task and carries what it made out of the record, with the codes that put the actions back.
TEST_F(Command, TheStartUpTaskTellsInItsEventWhatARecordItRemovedHeld) {
  RecordAHold(HolderIs::kEnded);
  // A scheme twice: no longer a record that can be put back.
  fake.hold.ChangeRecord([](HoldRecord& record) {
    record.schemeCount = 2;
    record.schemes[1] = record.schemes[0];
  });
  EXPECT_EQ(RunTyped(L"recover --startup-task").exitCode, 0);
  ASSERT_EQ(EventIds(), std::vector<std::string>{"104 w"});
  // What it made out, one field of a line each, joined.
  EXPECT_EQ(EventLines(fake.events[0]),
            (Lines{L"The record of the hold could not be read (another buttonlid's, or damaged) "
                   L"and was removed; nothing was written from it.",
                   L"removed by: the start-up task (buttonlid recover)",
                   L"made out: it named a run of: setup.exe /i \"a b\" | it held scheme "
                   L"5c4e0000-fa4e-0000-0000-000000000000, whose actions were 3, 3, 1, 1, 1, 1: "
                   L"buttonlid restore 00331111 puts them back while that scheme is active"}));
}

TEST_F(Command, RecoverSaysWhatItFoundAndChangesNothingDuringARun) {
  const struct {
    const char* what;
    std::optional<HolderIs> holder;  // none: no hold
    Failures failures;
    int exitCode;
    const char* out;
    const char* err;
    ActionValues scheme;  // afterwards
    bool recorded;
  } cases[] = {
      {"no hold",
       std::nullopt,
       {},
       0,
       "nothing to recover: no buttonlid run left the actions held\n",
       "",
       {3, 3, 1, 1, 1, 1},
       false},
      {"a live hold",
       HolderIs::kRunning,
       {},
       0,
       "a buttonlid run holds the actions and puts them back when it ends; nothing was "
       "changed\n",
       "",
       {0, 0, 0, 0, 0, 0},
       true},
      {"an orphaned hold",
       HolderIs::kEnded,
       {},
       0,
       "the actions that an ended buttonlid run held are back\n",
       "",
       {3, 3, 1, 1, 1, 1},
       false},
      {"an orphaned hold, when the put-back fails",
       HolderIs::kEnded,
       {{"WriteAC balanced lid 1", 6}},
       -1,
       "",
       "buttonlid: could not put the actions back (status 6); the record stays; try buttonlid "
       "recover again\n",
       {3, 3, 0, 1, 1, 1},
       true},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    if (c.holder) RecordAHold(*c.holder);
    fake.power.failures = c.failures;
    const Outcome recover = RunTyped(L"recover");
    EXPECT_EQ(recover.exitCode, c.exitCode);
    EXPECT_EQ(recover.out, c.out);
    EXPECT_EQ(recover.err, c.err);
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
    EXPECT_EQ(fake.hold.Exists(), c.recorded);
  }
}

// Beside a live run, recover puts back what only ended runs held, and says so; where that fails,
// the record stays for it to try again.
TEST_F(Command, RecoverBesideALiveRunPutsBackWhatOnlyEndedRunsHeld) {
  const struct {
    const char* what;
    Failures failures;
    int exitCode;
    const char* out;
    const char* err;
    ActionValues scheme;  // afterwards
  } cases[] = {
      {"back",
       {},
       0,
       "what only an ended buttonlid run held is back; a buttonlid run holds the rest and puts "
       "it back when it ends\n",
       "",
       {0, 0, 1, 1, 1, 1}},
      {"when the put-back fails",
       {{"WriteAC balanced lid 1", 6}},
       -1,
       "",
       "buttonlid: could not put the actions back (status 6); the record stays; try buttonlid "
       "recover again\n",
       {0, 0, 0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(HolderIs::kEnded);
    const ProcessIdentity live{600, 0, 6000};
    fake.hold.ChangeRecord([&live](HoldRecord& record) {
      record.holders[1] = record.holders[0];
      record.holders[1].process = live;
      record.holders[1].what = Holds(What::kPowerButton);
      record.holderCount = 2;
    });
    fake.hold.running.push_back(live);
    fake.power.failures = c.failures;
    const Outcome recover = RunTyped(L"recover");
    EXPECT_EQ(recover.exitCode, c.exitCode);
    EXPECT_EQ(recover.out, c.out);
    EXPECT_EQ(recover.err, c.err);
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
    EXPECT_TRUE(fake.hold.Exists()) << "the live run's";
  }
}

// A run ended from outside, whose command works on (its job has a process in it), holding what
// RecordAHold records; beside it, where given, a run that still runs, holding `liveWhat`.
constexpr ProcessIdentity kLiveHolder{600, 0, 6000};
void RecordAWorkingHold(std::optional<std::uint32_t> liveWhat = std::nullopt) {
  RecordAHold(HolderIs::kEnded);
  fake.hold.working.push_back(kRecordedHolder);
  if (!liveWhat) return;
  fake.hold.ChangeRecord([&liveWhat](HoldRecord& record) {
    record.holders[1] = record.holders[0];
    record.holders[1].process = kLiveHolder;
    record.holders[1].what = Holds(*liveWhat);
    record.holderCount = 2;
  });
  fake.hold.running.push_back(kLiveHolder);
}

const std::string kWorksOnLine =
    "the run of process 500 (setup.exe /i \"a b\") was ended, and its command still works: the "
    "hold lasts until it ends; buttonlid recover --force puts back now what only it holds, and the "
    "command goes on\n";
const std::string kForcedLine =
    "forced: the run of process 500 (setup.exe /i \"a b\") was ended, and its command works on "
    "without the hold\n";
const std::vector<std::wstring> kForcedEvent = {
    L"buttonlid recover --force ended the hold of a run that was ended from outside; its command "
    L"works on without it.",
    L"forced by: buttonlid recover --force, process 100 (MACHINE\\admin, session 1)",
    L"run: the run of process 500 (CONTOSO\\ana, session 2)", L"command: setup.exe /i \"a b\"",
    L"holds: lid, power-button, sleep-button, idle"};

// A run ended from outside holds while its command works: recover says so and names --force,
// which puts back what only that run holds while the command goes on, under the rules of any
// put-back: a value set since keeps it, and what a run that still runs holds stays held. A run
// that still runs is never forced. Once forced, the command's end finds nothing of its run left.
TEST_F(Command, RecoverForceFreesWhatARunEndedWhileItsCommandWorksHolds) {
  const struct {
    const char* what;
    const wchar_t* line;
    std::optional<std::uint32_t> liveWhat;  // none: no run that still runs
    bool setSince;                          // the lid on mains set to 2 by hand since
    std::string out;
    ActionValues scheme;  // afterwards
    Pids holders;         // of the record afterwards; none: no record
    std::vector<std::string> events;
    bool stillRuns = false;  // the run of RecordAHold was not ended: its command works in it
  } cases[] = {
      {"recover alone",
       L"recover",
       std::nullopt,
       false,
       kWorksOnLine + "nothing was changed\n",
       {0, 0, 0, 0, 0, 0},
       {500},
       {}},
      {"recover beside a run that still runs",
       L"recover",
       What::kPowerButton,
       false,
       kWorksOnLine +
           "a buttonlid run holds the actions and puts them back when it ends; nothing was "
           "changed\n",
       {0, 0, 0, 0, 0, 0},
       {500, 600},
       {}},
      {"forced alone",
       L"recover --force",
       std::nullopt,
       false,
       kForcedLine + "the actions that an ended buttonlid run held are back\n",
       {3, 3, 1, 1, 1, 1},
       {},
       {"107 w", "101 i"}},
      {"forced with the lid set since",
       L"recover --force",
       std::nullopt,
       true,
       kForcedLine + "the actions that an ended buttonlid run held are back\n",
       {3, 3, 2, 1, 1, 1},
       {},
       {"107 w", "101 i"}},
      {"forced beside a run that still runs and holds the power button",
       L"recover --force",
       What::kPowerButton,
       false,
       kForcedLine +
           "what only ended buttonlid runs held is back; a buttonlid run that still runs holds "
           "the rest and puts it back when it ends; --force leaves it alone\n",
       {0, 0, 1, 1, 1, 1},
       {600},
       {"107 w", "101 i"}},
      {"forced beside a run that still runs and holds all of it",
       L"recover --force",
       What::kAllBits,
       false,
       kForcedLine +
           "a buttonlid run that still runs holds the actions and puts them back when it ends; "
           "--force leaves it alone\n",
       {0, 0, 0, 0, 0, 0},
       {600},
       {"107 w"}},
      {"forced beside a run that still runs alone",
       L"recover --force",
       std::nullopt,
       false,
       "a buttonlid run that still runs holds the actions and puts them back when it ends; "
       "--force leaves it alone; nothing was changed\n",
       {0, 0, 0, 0, 0, 0},
       {500},
       {},
       true},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    RecordAWorkingHold(c.liveWhat);
    if (c.stillRuns) fake.hold.running.push_back(kRecordedHolder);
    if (c.setSince) fake.power.schemes["balanced"][2] = 2;
    const Outcome recover = RunTyped(c.line);
    EXPECT_EQ(recover.exitCode, 0);
    EXPECT_EQ(recover.out, c.out);
    EXPECT_EQ(recover.err, "");
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
    EXPECT_EQ(fake.hold.Exists() ? HoldersPids(fake.hold.Record()) : Pids{}, c.holders);
    EXPECT_EQ(EventIds(), c.events);
    if (!c.events.empty()) {
      EXPECT_EQ(EventLines(fake.events[0]), kForcedEvent);
    }
    if (c.events.size() > 1) {
      EXPECT_EQ(FieldOf(fake.events[1], L"put back by"), L"buttonlid recover --force");
    }
    if (c.setSince) {
      for (const std::string& call : fake.power.calls) {
        EXPECT_NE(call, "WriteAC balanced lid 1") << "the lid set since keeps its value";
      }
    }
    if (c.line != std::wstring(L"recover --force")) continue;
    // The forced run's command ends: nothing of its run is left to put back.
    fake.power.calls.clear();
    fake.events.clear();
    fake.hold.working.clear();
    EXPECT_EQ(RunTyped(L"recover").out,
              c.liveWhat || c.stillRuns
                  ? "a buttonlid run holds the actions and puts them back when it ends; "
                    "nothing was changed\n"
                  : "nothing to recover: no buttonlid run left the actions held\n");
    EXPECT_EQ(Writes(), 0);
    EXPECT_TRUE(fake.events.empty());
  }
}

// A forced run that held one half alone: 107's holds: and 101's first line name that half, as
// status and the run's own events do; a run of both halves is told as ever.
TEST_F(Command, RecoverForceNamesTheHalfThatTheForcedRunHeld) {
  const struct {
    std::uint32_t what;
    On on;
    const wchar_t* holds;
    const wchar_t* back;  // 101's first line, then its back:
    const wchar_t* values;
  } cases[] = {
      {What::kLid | What::kIdle, On::kMains, L"holds: lid on mains, idle on mains",
       L"The lid is back on mains.", L"back: lid 1 (sleep) on mains"},
      {What::kLid | What::kPowerButton, On::kBattery, L"holds: lid, power-button on battery",
       L"The power button and the lid are back on battery.",
       L"back: power button 3 (shut down) on battery; lid 1 (sleep) on battery"},
      {What::kLid | What::kIdle, On::kBoth, L"holds: lid, idle", L"The lid is back.",
       L"back: lid 1 (sleep) on mains, 1 (sleep) on battery"},
  };
  for (const auto& c : cases) {
    const Row row(std::to_string(c.what) + " on " + Narrow(OnWordOf(c.on)));
    Machine();
    RecordAWorkingHold();
    const HeldSlots held = Holds(c.what, c.on);
    fake.hold.ChangeRecord([held](HoldRecord& record) {
      record.holders[0].what = held;
      record.schemes[0].taken = held.Without(HeldSlots::Idle());
    });
    ActionValues zeroed = {3, 3, 1, 1, 1, 1};
    held.Slots().ForEach([&zeroed](int slot) { zeroed[slot] = 0; });
    fake.power.schemes["balanced"] = zeroed;
    const Outcome recover = RunTyped(L"recover --force");
    EXPECT_EQ(recover.exitCode, 0) << recover.err;
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    ASSERT_EQ(EventIds(), (std::vector<std::string>{"107 w", "101 i"}));
    EXPECT_EQ(EventLines(fake.events[0]).back(), c.holds);
    const Lines back = EventLines(fake.events[1]);
    EXPECT_EQ(back.at(0), c.back);
    EXPECT_NE(std::find(back.begin(), back.end(), c.values), back.end()) << Narrow(back.back());
  }
}

// recover takes --force alone, and the start-up task's own word: any other is refused in one
// line, before anything is looked at or written.
TEST_F(Command, RecoverRefusesAnyOtherWord) {
  for (const wchar_t* line :
       {L"recover now", L"recover --Force", L"recover --force --force", L"recover --force now",
        L"recover --startup-task --force", L"recover -f", L"recover force"}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    Machine();
    RecordAWorkingHold();
    const auto stored = fake.hold.bytes;
    const Outcome refused = RunTyped(line);
    EXPECT_EQ(refused.exitCode, -1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "usage: buttonlid recover [--force]\n");
    EXPECT_EQ(fake.hold.bytes, stored);
    EXPECT_EQ(Writes(), 0);
    EXPECT_TRUE(fake.events.empty());
    EXPECT_EQ(fake.task.deletes, 0);
  }
}

// A forced run whose put-back fails leaves the record without it: what failed is held by no run,
// and a plain recover puts it back.
TEST_F(Command, AForcedRunWhosePutBackFailsLeavesItsHoldToRecover) {
  RecordAWorkingHold();
  fake.power.failures = {{"WriteAC balanced lid 1", 6}};
  const Outcome forced = RunTyped(L"recover --force");
  EXPECT_EQ(forced.exitCode, -1);
  EXPECT_EQ(forced.out, "");
  EXPECT_EQ(forced.err,
            "buttonlid: could not put the actions back (status 6); the record stays; try buttonlid "
            "recover again\n");
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"107 w", "300 e"}));
  ASSERT_TRUE(fake.hold.Exists());
  EXPECT_EQ(HoldersPids(fake.hold.Record()), Pids{});
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 1, 1, 1}));
  fake.power.failures.clear();
  const Outcome recover = RunTyped(L"recover");
  EXPECT_EQ(recover.out, "the actions that an ended buttonlid run held are back\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

// The record says from its first write whether a task may stand for it, and whoever removes it
// deletes the task by name if so: a record that no task can stand for (an exe that others may
// change) goes without a call of the Task Scheduler, but for recover, which the task itself runs,
// and which deletes a task that outlived its record whatever the record says.
TEST_F(Command, TheRecordSaysWhetherATaskMayStandAndRecoverDeletesOneWhateverItSays) {
  std::optional<std::uint32_t> flags;  // the record's, while the command runs
  fake.child.whileItRuns = [&flags] { flags = fake.hold.Record().flags; };
  RunTyped(L"run --quiet x");
  EXPECT_EQ(flags, kStartupTaskMayStand);
  EXPECT_EQ(fake.task.deletes, 1);
  // The exe lies in a folder that users can write: no task may stand for a record made here.
  const struct {
    const char* what;
    const wchar_t* line;
    std::optional<HolderIs> hold;
    int deletes;
    bool unreadable = false;  // nothing that the record says can be trusted
  } cases[] = {
      {"a run", L"run --quiet x", std::nullopt, 0},
      {"recover of an orphaned hold that no task was for", L"recover", HolderIs::kEnded, 1},
      {"recover without a record", L"recover", std::nullopt, 1},
      {"recover of a record that cannot be read", L"recover", HolderIs::kEnded, 1, true},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.task.exePath = L"C:\\Users\\ann\\buttonlid.exe";
    if (c.hold) RecordAHold(*c.hold);
    if (c.unreadable) fake.hold.CutShort();
    const bool recover = c.line == std::wstring(L"recover");
    if (recover) fake.task.tasks[kTaskPath] = L"<Task/>";
    flags.reset();
    fake.child.whileItRuns = [&flags] { flags = fake.hold.Record().flags; };
    EXPECT_EQ(RunTyped(c.line).exitCode, 0);
    if (!recover) {
      EXPECT_EQ(flags, 0u) << "no task may stand for it";
    }
    EXPECT_EQ(fake.task.deletes, c.deletes);
    EXPECT_TRUE(fake.task.tasks.empty());
  }
}

}  // namespace
