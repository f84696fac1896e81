#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "button_lid_settings.h"
#include "fake_platform.h"

namespace {

using Slots = std::vector<std::uint32_t>;

Slots SlotsNow() {
  const ButtonLidSlots& s = ButtonLidSettings;
  return {s.powerButtonAc, s.powerButtonDc, s.lidAc, s.lidDc, s.sleepButtonAc, s.sleepButtonDc};
}

void SetSlots(const Slots& v) { ButtonLidSettings = {v[0], v[1], v[2], v[3], v[4], v[5]}; }

TEST(PackSettingsCode, KeepsTheLowFourBitsOfEachSlotInSlotOrder) {
  const struct {
    Slots slots;
    std::uint32_t code;
  } cases[] = {
      {{3, 3, 1, 1, 1, 1}, 0x331111},
      {{0, 0, 0, 0, 0, 0}, 0},
      {{15, 14, 13, 12, 11, 10}, 0xFEDCBA},
      {{16, 17, 0x20, 0xFFFFFFFF, 0x12345678, 0}, 0x010F80},
      {{0xFFFFFFFD /* -3 */, 0x80000000, 1, 2, 3, 4}, 0xD01234},
  };
  for (const auto& c : cases) {
    SetSlots(c.slots);
    EXPECT_EQ(PackSettingsCode(), c.code) << testing::PrintToString(c.slots);
  }
}

TEST(UnpackSettingsCode, AcceptsOnlyWhatBlockPrintsAndBringsBackItsValues) {
  const Slots untouched = {90, 91, 92, 93, 94, 95};
  const struct {
    const wchar_t* code;
    Slots slots;  // empty: refused
  } cases[] = {
      {L"00331111", {3, 3, 1, 1, 1, 1}},
      {L"0x331111", {3, 3, 1, 1, 1, 1}},
      {L"0X331111", {3, 3, 1, 1, 1, 1}},
      {L"00331111 and more", {3, 3, 1, 1, 1, 1}},
      {L"00ABCDEF", {10, 11, 12, 13, 14, 15}},
      {L"00abcdef", {10, 11, 12, 13, 14, 15}},
      {L"00000000", {0, 0, 0, 0, 0, 0}},
      {L"", {}},
      {L"0", {}},
      {L"00", {}},
      {L"0033111", {}},   // one digit short
      {L"3346705", {}},   // the exit code in decimal
      {L"10066329", {}},  // exit code of 00999999 in decimal
      {L"01331111", {}},
      {L"x0331111", {}},
      {L" 0331111", {}},
      {L"00-31111", {}},
      {L"0033111G", {}},
      {L"00 31111", {}},
      {L"0x33111g", {}},
      {L"00\x0663"
       L"31111",
       {}},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    SetSlots(untouched);
    const bool accepted = UnpackSettingsCode(c.code);
    EXPECT_EQ(accepted, !c.slots.empty()) << testing::PrintToString(std::wstring(c.code));
    EXPECT_EQ(SlotsNow(), accepted ? c.slots : untouched)
        << testing::PrintToString(std::wstring(c.code));
  }
}

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

class Command : public testing::Test {
 protected:
  void SetUp() override {
    fake = FakePlatform{};
    fake.files = {L"C:\\Windows\\system32\\x.exe", L"C:\\Windows\\system32\\setup.exe",
                  L"C:\\Windows\\system32\\missing.exe"};
    ButtonLidSettings = {};
  }

  static Outcome RunWith(std::vector<const wchar_t*> arguments) {
    arguments.insert(arguments.begin(), L"buttonlid.exe");
    const int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exitCode = RunCommand(count, arguments.data());
    std::string out = testing::internal::GetCapturedStdout();
    return {exitCode, out, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(Command, BlockThenRestoreRoundTrip) {
  const Outcome block = RunWith({L"block"});
  EXPECT_EQ(block.out, "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(block.exitCode, 3346705);
  EXPECT_EQ(block.err, "");
  EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{0, 0, 0, 0, 0, 0}));

  SetUp();
  fake.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  const Outcome restore = RunWith({L"restore", L"00331111"});
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.err, "");
  EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{3, 3, 1, 1, 1, 1}));
}

TEST_F(Command, BlockCodesAboveNineComeBackWhole) {
  fake.schemes["balanced"] = {10, 11, 12, 13, 14, 15};
  EXPECT_EQ(RunWith({L"block", L"ignored"}).out,
            "block\n0\n1\n2\n10, 11, 12, 13, 14, 15\n00ABCDEF\n");
  EXPECT_EQ(RunWith({L"restore", L"00ABCDEF"}).exitCode, 0);
  EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{10, 11, 12, 13, 14, 15}));
}

// Every failed block exits with -1, says why on standard error, and leaves the scheme as it was.
TEST_F(Command, AFailedBlockLeavesTheSchemeAsItWas) {
  const struct {
    const char* what;
    std::map<int, DWORD> failAccess;  // reads are accesses 1 to 6, the zero-writes 7 to 12
    SchemeValues scheme;
    std::string out;
    std::vector<std::string> errParts;
  } cases[] = {
      {"first read",
       {{1, 5}},
       {3, 3, 1, 1, 1, 1},
       "block\n0\n0, 0, 0, 0, 0, 0\n00000000\n",
       {"buttonlid: ", "read", "status 5"}},
      {"last read",
       {{6, 21}},
       {3, 3, 1, 1, 1, 1},
       "block\n0\n3, 3, 1, 1, 1, 0\n00331110\n",
       {"buttonlid: ", "read", "status 21"}},
      {"third zero-write",
       {{9, 5}},
       {3, 3, 1, 1, 1, 1},
       "block\n0\n1\n3, 3, 1, 1, 1, 1\n00331111\n",
       {"buttonlid: ", "status 5", "put back"}},
      {"a value that a code cannot hold",
       {},
       {3, 16, 1, 1, 1, 1},
       "block\n0\n1\n3, 16, 1, 1, 1, 1\n00301111\n",
       {"buttonlid: ", "nothing was changed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fake.failAccess = c.failAccess;
    fake.schemes["balanced"] = c.scheme;
    const Outcome run = RunWith({L"block"});
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, c.out);
    for (const std::string& part : c.errParts) EXPECT_THAT(run.err, testing::HasSubstr(part));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(fake.schemes["balanced"], c.scheme);
  }
}

TEST_F(Command, AFailedPutBackGivesTheCodeToRestoreByHand) {
  fake.failAccess = {{8, 5}, {13, 6}};  // the second zero-write and the first write-back
  const Outcome run = RunWith({L"block"});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.out, "block\n0\n1\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_THAT(run.err, testing::HasSubstr("status 5"));
  EXPECT_THAT(run.err, testing::HasSubstr("status 6"));
  EXPECT_THAT(run.err, testing::HasSubstr("buttonlid restore 00331111\n"));
}

TEST_F(Command, AFailedRestoreWriteIsAnError) {
  fake.failAccess = {{4, 1167}};
  const Outcome run = RunWith({L"restore", L"00331111"});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_THAT(run.err, testing::StartsWith("buttonlid: "));
  EXPECT_THAT(run.err, testing::HasSubstr("status 1167"));
}

// Refusals print at most the echo line, exit with -1 and never reach the power scheme.
TEST_F(Command, RefusalsLeaveThePowerSchemeAlone) {
  const struct {
    std::vector<const wchar_t*> arguments;
    std::string out;
    const char* err;
  } cases[] = {
      {{}, "", "usage: buttonlid"},
      {{L"Block"}, "Block\n", "usage: buttonlid"},
      {{L"BLOCK"}, "BLOCK\n", "usage: buttonlid"},
      {{L"blocks"}, "blocks\n", "usage: buttonlid"},
      {{L"bloc"}, "bloc\n", "usage: buttonlid"},
      {{L""}, "\n", "usage: buttonlid"},
      {{L"restore"}, "restore\n", "usage: buttonlid"},
      {{L"restore", L"00331111", L"more"}, "restore\n", "usage: buttonlid"},
      {{L"restore", L"3346705"}, "restore\n", "buttonlid: a settings code is"},
      {{L"restore", L"00-31111"}, "restore\n", "buttonlid: a settings code is"},
      {{L"restore", L""}, "restore\n", "buttonlid: a settings code is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    SetUp();
    const Outcome run = RunWith(c.arguments);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_THAT(run.err, testing::StartsWith(c.err));
    EXPECT_TRUE(fake.calls.empty()) << testing::PrintToString(fake.calls);
  }
}

TEST(JoinCommandLine, QuotesSoThatTheCommandReceivesEachArgumentAsGiven) {
  const struct {
    std::vector<const wchar_t*> arguments;
    const wchar_t* line;
  } cases[] = {
      {{L"setup.exe"}, L"setup.exe"},
      {{L"setup.exe", L"/quiet", L"--log=x.txt"}, L"setup.exe /quiet --log=x.txt"},
      {{L"C:\\Program Files\\x.exe", L"two words"}, L"\"C:\\Program Files\\x.exe\" \"two words\""},
      {{L"x", L""}, L"x \"\""},
      {{L"x", L"say \"hi\""}, L"x \"say \\\"hi\\\"\""},
      {{L"x", L"\"", L"\"\""}, L"x \"\\\"\" \"\\\"\\\"\""},
      {{L"x", L"C:\\dir\\"}, L"x C:\\dir\\"},              // no quoting, backslashes as they are
      {{L"x", L"C:\\my dir\\"}, L"x \"C:\\my dir\\\\\""},  // doubled before the closing quote
      {{L"x", L"a\\\"b"}, L"x \"a\\\\\\\"b\""},            // a\"b: one backslash, then a quote
      {{L"x", L"a\\\\b c"}, L"x \"a\\\\b c\""},            // backslashes not before a quote
      {{L"x", L"tab\there", L"new\nline"}, L"x \"tab\there\" \"new\nline\""},
  };
  for (const auto& c : cases) {
    std::vector<wchar_t> line(kCommandLineCapacity);
    EXPECT_TRUE(JoinCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(),
                                line.data(), line.size()));
    EXPECT_EQ(std::wstring(line.data()), std::wstring(c.line));
  }
}

TEST(JoinCommandLine, RefusesALineLongerThanTheBuffer) {
  const wchar_t* const arguments[] = {L"setup.exe", L"a b"};
  wchar_t line[16];
  EXPECT_TRUE(JoinCommandLine(2, arguments, line, 16)) << "15 characters and the zero fit";
  EXPECT_EQ(std::wstring(line), L"setup.exe \"a b\"");
  EXPECT_FALSE(JoinCommandLine(2, arguments, line, 15));
  EXPECT_EQ(std::wstring(line), L"setup.exe \"a b") << "cut short, still terminated";
}

TEST_F(Command, RunHoldsTheButtonsWhileTheCommandRunsAndPassesOnItsExitCode) {
  const char* const block = "run\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n";
  for (std::uint32_t exitCode : {0u, 7u, 0xC000013Au}) {
    SCOPED_TRACE(exitCode);
    SetUp();
    fake.child.exitCode = exitCode;
    const Outcome run = RunWith({L"run", L"setup.exe", L"/quiet"});
    EXPECT_EQ(run.exitCode, static_cast<int>(exitCode));
    EXPECT_EQ(run.out, std::string(block) + "3, 3, 1, 1, 1, 1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(fake.commandLines, std::vector<std::wstring>{L"setup.exe /quiet"});
    EXPECT_EQ(fake.programs, std::vector<std::wstring>{L"C:\\Windows\\system32\\setup.exe"});
    EXPECT_EQ(fake.schemeWhileChildRan, (SchemeValues{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{3, 3, 1, 1, 1, 1}));
  }
}

TEST_F(Command, RunRefusesAPathWithSpacesWhoseQuotesWereForgotten) {
  fake.files = {L"C:\\Tools\\My Apps\\x.exe", L"C:\\Tools\\My.exe"};
  const Outcome run = RunWith({L"run", L"C:\\Tools\\My", L"Apps\\x.exe", L"two words"});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.out, "run\n");
  EXPECT_THAT(run.err, testing::HasSubstr(
                           "buttonlid run \"C:\\Tools\\My Apps\\x.exe\" \"two words\"; nothing"));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fake.commandLines.empty());
}

TEST_F(Command, RunSaysWhyItCannotRunTheCommandBeforeBlocking) {
  const struct {
    std::vector<const wchar_t*> arguments;
    const char* err;
  } cases[] = {
      {{L"run", L"nothing", L"x"}, "buttonlid: could not find the program nothing; nothing"},
      {{L"run", L".\\nothing.exe"}, "buttonlid: could not find the program .\\nothing.exe;"},
      {{L"run", L"tool"},
       "the one in the current folder runs only when named so: buttonlid run "
       ".\\tool; nothing was changed\n"},
      {{L"run", L"C:\\x\\show-arg.bat", L"\"&echo INJECTED"},
       "is a batch file, whose arguments cmd would read again as commands; run it through cmd "
       "yourself: buttonlid run cmd /c C:\\x\\show-arg.bat \"\\\"&echo INJECTED\"; nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    SetUp();
    fake.files.push_back(L"tool.exe");
    fake.files.push_back(L"C:\\x\\show-arg.bat");
    const Outcome run = RunWith(c.arguments);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, "run\n");
    EXPECT_THAT(run.err, testing::HasSubstr(c.err));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fake.calls.empty());
  }
}

TEST_F(Command, RunRefusesATooLongCommandLineBeforeBlocking) {
  const std::wstring huge(kCommandLineCapacity, L'x');
  const Outcome run = RunWith({L"run", L"setup.exe", huge.c_str()});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.out, "run\n");
  EXPECT_THAT(run.err, testing::HasSubstr("longer than Windows allows"));
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Command, RunFailures) {
  const struct {
    const char* what;
    std::map<int, DWORD> failAccess;
    bool started;
    std::vector<const wchar_t*> arguments;
    std::string out;
    std::vector<std::string> errParts;
    bool childCalled;
    SchemeValues scheme;  // afterwards
  } cases[] = {
      // clang-format off
      {"no command", {}, true, {L"run"}, "run\n", {"usage: buttonlid"}, false,
       {3, 3, 1, 1, 1, 1}},
      {"block fails", {{2, 5}}, true, {L"run", L"x"}, "run\n0\n3, 0, 0, 0, 0, 0\n00300000\n",
       {"buttonlid: ", "status 5"}, false, {3, 3, 1, 1, 1, 1}},
      {"not started", {}, false, {L"run", L"missing.exe"},
       "run\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n3, 3, 1, 1, 1, 1\n",
       {"buttonlid: could not start C:\\Windows\\system32\\missing.exe (error 2)\n"}, true,
       {3, 3, 1, 1, 1, 1}},
      // Six reads and six zeros, six reads to put back, then the third write of a value.
      {"put back fails", {{21, 6}}, true, {L"run", L"x"},
       "run\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n3, 3, 1, 1, 1, 1\n",
       {"buttonlid: ", "status 6", "buttonlid restore 00331111\n"}, true, {3, 3, 0, 1, 1, 1}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fake.failAccess = c.failAccess;
    fake.child = {c.started, 0, c.started ? 0u : 2u, 0};
    const Outcome run = RunWith(c.arguments);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, c.out);
    for (const std::string& part : c.errParts) EXPECT_THAT(run.err, testing::HasSubstr(part));
    EXPECT_EQ(fake.commandLines.empty(), !c.childCalled);
    EXPECT_EQ(fake.schemes["balanced"], c.scheme);
  }
}

TEST_F(Command, ShowReadsAndChangesNothing) {
  const Outcome show = RunWith({L"show"});
  EXPECT_EQ(show.out, "show\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(show.exitCode, 3346705);
  EXPECT_EQ(show.err, "");
  EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                          [](const std::string& call) { return call.rfind("Read", 0) == 0; }),
            6);
  EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                          [](const std::string& call) { return call.rfind("Read", 0) != 0; }),
            6)
      << "four conversions, the scheme asked for and freed; no write, no re-apply";

  SetUp();
  fake.failAccess = {{1, 5}};
  const Outcome failed = RunWith({L"show"});
  EXPECT_EQ(failed.out, "show\n0, 0, 0, 0, 0, 0\n00000000\n");
  EXPECT_EQ(failed.exitCode, -1);
  EXPECT_THAT(failed.err, testing::HasSubstr("status 5"));
}

// A hold recorded by a run with process id 500 over the balanced scheme, which reads 0 now.
void RecordAHold(bool runStillRuns) {
  const ProcessIdentity holder{500, 0, 5000};
  fake.holdExists = true;
  fake.holdRecord.holderCount = 1;
  fake.holdRecord.holders[0] = holder;
  fake.holdRecord.schemeCount = 1;
  fake.holdRecord.schemes[0] = {FakeSchemeId("balanced"), {3, 3, 1, 1, 1, 1}};
  fake.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  if (runStillRuns) fake.running.push_back(holder);
}

TEST_F(Command, ShowAndBlockSayWhatHoldTheyFindAndKeepTheirOutput) {
  const struct {
    const wchar_t* word;
    bool runStillRuns;
    std::string out;
    const char* err;
  } cases[] = {
      {L"show", true, "show\n0, 0, 0, 0, 0, 0\n00000000\n", "a buttonlid run holds the actions"},
      {L"block", true, "block\n0\n1\n2\n0, 0, 0, 0, 0, 0\n00000000\n",
       "a buttonlid run holds the actions"},
      {L"show", false, "show\n0, 0, 0, 0, 0, 0\n00000000\n",
       "ended without putting the actions back; the next run puts them back, or restore them "
       "with: buttonlid restore 00331111\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    SetUp();
    RecordAHold(c.runStillRuns);
    const Outcome run = RunWith({c.word});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, testing::StartsWith("buttonlid: "));
    EXPECT_THAT(run.err, testing::HasSubstr(c.err));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(Command, RunJoinsAHoldAndAdoptsAnOrphanedOne) {
  for (bool runStillRuns : {true, false}) {
    SCOPED_TRACE(runStillRuns);
    SetUp();
    RecordAHold(runStillRuns);
    const Outcome run = RunWith({L"run", L"x"});
    EXPECT_EQ(run.out, "run\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n3, 3, 1, 1, 1, 1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
    const SchemeValues after =
        runStillRuns ? SchemeValues{0, 0, 0, 0, 0, 0} : SchemeValues{3, 3, 1, 1, 1, 1};
    EXPECT_EQ(fake.schemes["balanced"], after) << "the other run still holds them";
  }
}

TEST_F(Command, RunWithoutTheLockOrTheRecordStartsNothing) {
  for (const char* what : {"lock", "record"}) {
    SCOPED_TRACE(what);
    SetUp();
    if (std::string(what) == "lock") {
      fake.lockStatus = 258;
    } else {
      fake.failStore = {{1, 5}};
    }
    const Outcome run = RunWith({L"run", L"x"});
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_THAT(run.err, testing::StartsWith("buttonlid: "));
    EXPECT_THAT(run.err, testing::HasSubstr("nothing was changed\n"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fake.commandLines.empty());
    EXPECT_EQ(fake.schemes["balanced"], (SchemeValues{3, 3, 1, 1, 1, 1}));
    EXPECT_FALSE(fake.holdExists);
  }
}

TEST_F(Command, RunFromActionsThatAlreadyDoNothingRunsTheCommand) {
  fake.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  fake.child.exitCode = 7;
  const Outcome run = RunWith({L"run", L"x"});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.out, "run\n0\n1\n2\n0, 0, 0, 0, 0, 0\n00000000\n0, 0, 0, 0, 0, 0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fake.holdExists);
}

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
  const std::string usage = RunWith({L"bloc"}).err;
  for (const char* word :
       {"run COMMAND", "block", "restore CODE", "show", "help", "--version", "Exit codes"}) {
    EXPECT_THAT(usage, testing::HasSubstr(word));
  }
  for (const wchar_t* word : {L"help", L"-h", L"--help", L"/?"}) {
    const Outcome help = RunWith({word});
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
  }
  const Outcome version = RunWith({L"--version"});
  EXPECT_THAT(version.out, testing::MatchesRegex("buttonlid [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
