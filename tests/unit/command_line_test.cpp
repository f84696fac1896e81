/*
 * Runs buttonlid's commands from lines as typed and checks everything they leave behind: output,
 * exit code, scheme values, the record of the hold, events, power requests and the start-up task.
 * The first tests call the code and wording helpers directly; the rest go through RunTyped on a
 * shared fake. A test arranges the fake, runs a line, and compares the outcome and then the fake's
 * state. In tables, Row comes first and Machine() next, before the row's own settings, because
 * each row counts on a fresh fake. Hooks such as whileItRuns change or sample the state in the
 * middle of a run, when the hold still exists.
 */
#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "awake_platform.h"
#include "button_lid_settings.h"
#include "command_text.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "hold_report.h"
#include "process_wait.h"
#include "report.h"
#include "settings_code.h"
#include "startup_task.h"
#include "write_guard.h"

namespace {

using Failures = std::map<std::string, DWORD>;

TEST(PackSettingsCode, KeepsTheLowFourBitsOfEachSlotInSlotOrder) {
  // Each slot gives its low four bits, the first slot the highest digit. In the fourth row 16, 17,
  // 0x20, 0xFFFFFFFF, 0x12345678 and 0 give the digits 0, 1, 0, F, 8, 0, hence 0x010F80. Packing
  // thus loses the higher bits without a word, so callers have to refuse values above 15 before
  // they hand out a code.
  const struct {
    ActionValues slots;
    std::uint32_t code;
  } cases[] = {
      {{3, 3, 1, 1, 1, 1}, 0x331111},
      {{0, 0, 0, 0, 0, 0}, 0},
      {{15, 14, 13, 12, 11, 10}, 0xFEDCBA},
      {{16, 17, 0x20, 0xFFFFFFFF, 0x12345678, 0}, 0x010F80},
      {{0xFFFFFFFD /* -3 */, 0x80000000, 1, 2, 3, 4}, 0xD01234},
  };
  for (const auto& c : cases) {
    SetFields(c.slots);
    EXPECT_EQ(PackSettingsCode(), c.code) << testing::PrintToString(c.slots);
  }
}

TEST(UnpackSettingsCode, AcceptsOnlyWhatBlockPrintsAndBringsBackItsValues) {
  const ActionValues untouched = {90, 91, 92, 93, 94, 95};
  // A code is eight characters: 00, 0x or 0X, then six hex digits in either case. Text after the
  // eighth character is not looked at here; the restore command refuses extra words itself. The
  // literal with the Arabic-Indic digit is split in two because a \x escape would otherwise
  // swallow the hex digits that follow it.
  const struct {
    const wchar_t* code;
    std::optional<ActionValues> slots;  // none: refused
  } cases[] = {
      {L"00331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"0x331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"0X331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"00331111 and more", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"00ABCDEF", ActionValues{10, 11, 12, 13, 14, 15}},
      {L"00abcdef", ActionValues{10, 11, 12, 13, 14, 15}},
      {L"00000000", ActionValues{0, 0, 0, 0, 0, 0}},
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
    // The sentinels are above 15, so no code could produce them. A refused code has to leave all
    // six in place, even one such as 0033111G whose fault lies in the last digit, since half a
    // code in the slots could later be written to the scheme.
    SetFields(untouched);
    const bool accepted = UnpackSettingsCode(c.code);
    EXPECT_EQ(accepted, c.slots.has_value()) << testing::PrintToString(std::wstring(c.code));
    EXPECT_EQ(FieldsNow(), c.slots.value_or(untouched))
        << testing::PrintToString(std::wstring(c.code));
  }
}

// The words for what the hold could not do: only a lock that another buttonlid kept for the whole
// wait is told as held too long.
TEST(HoldErrorText, NamesWhatCouldNotBeDone) {
  // The same status reads differently by what failed. 258 is a timed-out wait only for the lock,
  // so only kLock with 258 speaks of another buttonlid and the 10 s; under kRecordRead the number
  // is given plainly.
  const struct {
    HoldError error;
    const char* text;
  } cases[] = {
      {{HoldFailure::kLock, 258},
       "could not have the lock that runs share: another buttonlid held it for all of the 10 s "
       "that this one waited (status 258)"},
      {{HoldFailure::kLock, 5}, "could not have the lock that runs share (status 5)"},
      {{HoldFailure::kLockNotOurs, 5},
       "could not have the lock that runs share, whose name something that is not buttonlid's has "
       "taken (status 5)"},
      {{HoldFailure::kRecordRead, 258}, "could not read the record of the hold (status 258)"},
      {{HoldFailure::kRecordWrite, 5}, "could not write the record of the hold (status 5)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(HoldErrorText(c.error)), c.text);
  }
}

// A Win32 error code is told in decimal, as its documentation numbers it; an HRESULT or an
// NTSTATUS, which sets bits above the low 16, in hex, as its documentation numbers it.
TEST(StatusNumber, TellsWin32CodesInDecimalAndOtherStatusesInHex) {
  // The border lies at 16 bits: 0xFFFF is the last status told in decimal and 0x10000 the first in
  // hex. Hex is padded to eight digits, so 987654, which is 0xF1206, reads 0x000F1206.
  const struct {
    std::uint32_t status;
    bool win32;
    const char* number;
  } cases[] = {
      {5, true, "status 5"},
      {258, true, "status 258"},
      {0xFFFF, true, "status 65535"},
      {0x10000, false, "status 0x00010000"},
      {987654, false, "status 0x000F1206"},
      {0x80041315, false, "status 0x80041315"},  // the Task Scheduler's service is not running
      {0x80070005, false, "status 0x80070005"},  // a Win32 code wrapped in an HRESULT
      {0xC0000022, false, "status 0xC0000022"},  // an NTSTATUS
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWin32Error(c.status), c.win32) << c.status;
    EXPECT_EQ(Narrow(StatusNumber(c.status)), c.number);
    // CouldNotText puts the same number in brackets behind the words, so a status reads alike in
    // all messages built with it.
    EXPECT_EQ(Narrow(CouldNotText(L"do it", c.status)),
              std::string("could not do it (") + c.number + ")");
  }
}

TEST(ValueMeaning, NamesTheFiveActionsAndNumbersAnyOther) {
  // 0 to 4 have names, so 5 is the first value told by number. The largest value must read
  // 4294967295 and not -1, as the values are unsigned.
  const struct {
    std::uint32_t value;
    const wchar_t* meaning;
  } cases[] = {
      {0, L"do nothing"},
      {4, L"turn off the display"},
      {5, L"value 5"},
      {0xFFFFFFFF, L"value 4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueMeaning(c.value), c.meaning) << c.value;
}

// Where the fake keeps its programs. A bare name such as x is expected to resolve to a full path
// here, with .exe added, and that full path is what shows up as the program started and in the
// power request.
const std::wstring kSystem32 = L"C:\\Windows\\system32\\";

// A machine with a few programs in System32, and the front end run on a command line as typed.
class Command : public FakeTest {
 protected:
  // The base sets up first, so that nothing it does to the fake can take away the programs added
  // here.
  void SetUp() override {
    FakeTest::SetUp();
    Machine();
  }

  // Static and separate from SetUp so that table tests can call it again for each row. A program
  // left out here would make run refuse the line before it reaches what the row is about.
  static void Machine() {
    for (const wchar_t* name : {L"x.exe", L"setup.exe", L"missing.exe", L"msiexec.exe"}) {
      fake.files.byPath[kSystem32 + name] = kProgram;
    }
  }
};

// The events' ids and types, in order, as "100 i", "201 w", "300 e".
std::vector<std::string> EventIds() {
  std::vector<std::string> ids;
  for (const FakeEvent& event : fake.events) {
    // The type is told by a letter after the id. Whatever is neither information nor a warning
    // comes out as e, so the ids and the severity can be compared in one list.
    ids.push_back(std::to_string(event.id) + (event.type == EventType::kInformation ? " i"
                                              : event.type == EventType::kWarning   ? " w"
                                                                                    : " e"));
  }
  return ids;
}

TEST_F(Command, BlockThenRestoreRoundTrip) {
  // block prints its progress as it goes: 0 before the reads, 1 once they have succeeded, 2 once
  // the zeros are written. Then come the old values and their code. The exit code 3346705 is
  // 0x331111, the code as a number.
  const Outcome block = RunTyped(L"block");
  EXPECT_EQ(block.out, "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(block.exitCode, 3346705);
  EXPECT_EQ(block.err, "");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));

  fake.power.calls.clear();
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.err, "");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

TEST_F(Command, BlockCodesAboveNineComeBackWhole) {
  // The largest values a code can hold, one per digit, so each must come back from the letters A
  // to F. The word after block does not change what is printed on standard output.
  fake.power.schemes["balanced"] = {10, 11, 12, 13, 14, 15};
  EXPECT_EQ(RunTyped(L"block ignored").out, "block\n0\n1\n2\n10, 11, 12, 13, 14, 15\n00ABCDEF\n");
  EXPECT_EQ(RunTyped(L"restore 00ABCDEF").exitCode, 0);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{10, 11, 12, 13, 14, 15}));
}

// The failures that block and run share: each says what could not be done, with its status, and
// leaves the scheme as it was. Run prints nothing on standard output.
TEST_F(Command, BlockAndRunFailAlikeAndLeaveTheSchemeAsItWas) {
  // Read blockOut as how far block came. A failed first read leaves all slots at 0, and a failed
  // last one leaves only the sixth, hence 00331110. Both stop before the 1. With a 16 among the
  // values the reads are good but the code 00301111 would bring back a 0 in its place, so nothing
  // may be blocked on the strength of it.
  const struct {
    const char* what;
    Failures failures;
    ActionValues scheme;
    const char* blockOut;  // after "block\n0\n"
    const char* err;
  } cases[] = {
      {"first read",
       {{"ReadAC balanced power", 5}},
       {3, 3, 1, 1, 1, 1},
       "0, 0, 0, 0, 0, 0\n00000000\n",
       "buttonlid: could not read the button and lid actions (status 5); nothing was changed\n"},
      {"last read",
       {{"ReadDC balanced sleep", 21}},
       {3, 3, 1, 1, 1, 1},
       "3, 3, 1, 1, 1, 0\n00331110\n",
       "buttonlid: could not read the button and lid actions (status 21); nothing was changed\n"},
      {"a zero, put back",
       {{"WriteAC balanced lid 0", 5}},
       {3, 3, 1, 1, 1, 1},
       "1\n3, 3, 1, 1, 1, 1\n00331111\n",
       "buttonlid: could not set the actions to do nothing (status 5); they were put back\n"},
      {"a value that a code cannot hold",
       {},
       {3, 16, 1, 1, 1, 1},
       "1\n3, 16, 1, 1, 1, 1\n00301111\n",
       "buttonlid: an action has a value above 15 (3, 16, 1, 1, 1, 1), which a settings code "
       "cannot hold; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    // block and run share this part, so each failure is tried with both. Only block prints values
    // and codes; run keeps standard output for its command, which must not be started when the
    // buttons could not be held.
    for (const wchar_t* verb : {L"block", L"run x"}) {
      const Row row(std::string(c.what) + ", " + testing::PrintToString(std::wstring(verb)));
      Machine();
      fake.power.failures = c.failures;
      fake.power.schemes["balanced"] = c.scheme;
      const Outcome outcome = RunTyped(verb);
      // One side is made a std::wstring so that the texts are compared; two plain literals would
      // be compared by address.
      const bool block = verb == std::wstring(L"block");
      EXPECT_EQ(outcome.exitCode, -1);
      EXPECT_EQ(outcome.out, block ? std::string("block\n0\n") + c.blockOut : "");
      EXPECT_EQ(outcome.err, c.err);
      // In the row whose zero fails, the two power button zeros were already written when the
      // lid's failed. This comparison therefore checks the put-back and not just that the writes
      // stopped.
      EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
      EXPECT_TRUE(fake.child.commandLines.empty());
      EXPECT_FALSE(fake.hold.Exists());
    }
  }
}

TEST_F(Command, AFailedPutBackGivesTheCodeToRestoreByHand) {
  for (const wchar_t* verb : {L"block", L"run x"}) {
    const Row row(testing::PrintToString(std::wstring(verb)));
    Machine();
    // The power button's zero on mains is written, its zero on battery fails with 5, and putting
    // the 3 back on mains then fails with 6. Both statuses have to be told, and the code is given
    // because the scheme no longer holds the value.
    fake.power.failures = {{"WriteDC balanced power 0", 5}, {"WriteAC balanced power 3", 6}};
    const Outcome outcome = RunTyped(verb);
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(outcome.err,
              "buttonlid: could not set the actions to do nothing (status 5); nor put them back "
              "(status 6); restore them with: buttonlid restore 00331111\n");
  }
}

// The values went back; only the record, which holds nothing any more, could not be removed.
TEST_F(Command, AFailedZeroPutBackWhoseRecordStaysSaysTheyWerePutBack) {
  // The key ends in 0, so only the zero fails and the put-back's 1 is written. Removing the record
  // then fails too, with a status of its own, which the message leaves out: the values are back,
  // and that is what the user needs to know.
  fake.power.failures = {{"WriteAC balanced lid 0", 31}};
  fake.hold.removeStatus = 5;
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err,
            "buttonlid: could not set the actions to do nothing (status 31); they were put back\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

TEST_F(Command, AFailedRestoreWriteIsAnError) {
  // Without a value at its end the key fails any write to the lid on battery. restore shows the
  // decoded values before it knows whether they could be written, so the line on standard output
  // does not stand for success; the exit code does.
  fake.power.failures = {{"WriteDC balanced lid", 1167}};
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.exitCode, -1);
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.err, "buttonlid: could not write the button and lid actions (status 1167)\n");
}

// Refusals print at most the echo line, exit with -1 and never reach the power scheme.
TEST_F(Command, RefusalsLeaveThePowerSchemeAlone) {
  // err holds only how the message begins. A word close to a command, or one that differs in case,
  // gets a suggestion, while recvoer is too far from recover for that and gets the list. A quoted
  // empty word is a word too: it is echoed as an empty line, unlike an empty command line, which
  // gets the usage alone.
  const struct {
    const wchar_t* line;
    std::string out;
    const char* err;
  } cases[] = {
      {L"", "", "usage: buttonlid"},
      {L"Block", "Block\n", "buttonlid: Block is not a command; did you mean block?"},
      {L"BLOCK", "BLOCK\n", "buttonlid: BLOCK is not a command; did you mean block?"},
      {L"blocks", "blocks\n", "buttonlid: blocks is not a command; did you mean block?"},
      {L"bloc", "bloc\n", "buttonlid: bloc is not a command; did you mean block?"},
      {L"Status", "Status\n", "buttonlid: Status is not a command; did you mean status?"},
      {L"recvoer", "recvoer\n", "buttonlid: recvoer is not a command; the commands are run,"},
      {L"\"\"", "\n", "buttonlid:  is not a command; the commands are run, block, restore, "},
      {L"restore", "restore\n", "usage: buttonlid"},
      {L"restore 00331111 more", "restore\n", "usage: buttonlid"},
      {L"restore 3346705", "restore\n", "buttonlid: a settings code is"},
      {L"restore 00-31111", "restore\n", "buttonlid: a settings code is"},
      {L"restore \"\"", "restore\n", "buttonlid: a settings code is"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_THAT(outcome.err, testing::StartsWith(c.err));
    // A refusal with a reason must fit on one line. The usage text, which begins otherwise, has
    // more lines and is left out of this check.
    if (std::string(c.err).rfind("buttonlid: ", 0) == 0) {
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "one line";
    }
    // Not even a read may have been made: a mistyped line is refused before the power functions
    // are used at all.
    EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
  }
}

// Help after any verb is that verb's help, on standard output, and changes nothing: a block /?
// that took the buttons away would be a trap.
TEST_F(Command, HelpAfterAnyVerbIsThatVerbsHelpAndChangesNothing) {
  // Four spellings for each of six commands. The option has to be found before the verb does
  // anything, which is why the power calls and the record are checked as well as the text.
  for (const wchar_t* verb : {L"block", L"restore", L"show", L"status", L"recover", L"run"}) {
    for (const wchar_t* option : {L"/?", L"-?", L"-h", L"--help"}) {
      const std::wstring line = std::wstring(verb) + L" " + option;
      const Row row(testing::PrintToString(line));
      Machine();
      const Outcome help = RunTyped(line);
      EXPECT_EQ(help.exitCode, 0);
      EXPECT_THAT(help.out, testing::StartsWith("usage: buttonlid " + Narrow(verb)));
      EXPECT_EQ(help.err, "");
      EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
      EXPECT_FALSE(fake.hold.Exists());
    }
  }
}

// What run says on standard error once the zeros are in place, for the values that the fake's
// balanced scheme starts with. With --quiet this line and the next are left out, while warnings
// still appear.
const char* const kHeld =
    "buttonlid: the buttons and the lid do nothing until the command ends; they were 3, 3, 1, 1, "
    "1, 1 (settings code 00331111)\n";
const char* const kBack = "buttonlid: the buttons and the lid are back: 3, 3, 1, 1, 1, 1\n";

TEST_F(Command, RunHoldsTheButtonsWhileTheCommandRunsAndPassesOnItsExitCode) {
  // 0xC000013A is what Windows gives a process ended by Ctrl+C. It does not fit a positive int, so
  // the cast turns it into -1073741510, the same 32 bits. The code must pass through whole and not
  // be mistaken for a failure of run itself, which is -1.
  for (std::uint32_t exitCode : {0u, 7u, 0xC000013Au}) {
    for (bool quiet : {false, true}) {
      const Row row(std::to_string(exitCode) + (quiet ? " quiet" : ""));
      Machine();
      fake.child.outcome.exitCode = exitCode;
      // Only the --quiet before the program is run's own. The /quiet after setup.exe belongs to
      // the command and has to reach it.
      const Outcome run =
          RunTyped(quiet ? L"run --quiet setup.exe /quiet" : L"run setup.exe /quiet");
      EXPECT_EQ(run.exitCode, static_cast<int>(exitCode));
      EXPECT_EQ(run.out, "") << "standard output is the command's";
      EXPECT_EQ(run.err, quiet ? "" : std::string(kHeld) + kBack);
      EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{L"setup.exe /quiet"});
      EXPECT_EQ(fake.child.programs, std::vector<std::wstring>{kSystem32 + L"setup.exe"});
      EXPECT_EQ(fake.child.jobNames, std::vector<std::wstring>{L"Global\\buttonlid-job-100-1000"})
          << "named after this run, so that others see the command work after the run ends";
      // Sampled while the child ran. The check after it sees the values back, so the two together
      // show that the hold covers the command and no more.
      EXPECT_EQ(fake.child.schemeWhileItRan, (ActionValues{0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    }
  }
}

TEST_F(Command, RunHandsOnTheCommandLineExactlyAsTyped) {
  // The command gets the rest of the typed line as text, not a line put together again from split
  // arguments. Quotes within quotes, tabs, trailing spaces and a backslash before a quote would
  // not all survive such a rebuild. Spaces before the program are dropped, and -- ends run's
  // options, so a --quiet after the program is the command's.
  const struct {
    const wchar_t* line;     // after the program's name
    const wchar_t* command;  // what the command gets
  } cases[] = {
      {L"run msiexec /i x.msi INSTALLDIR=\"C:\\Program Files\\X\" /qn",
       L"msiexec /i x.msi INSTALLDIR=\"C:\\Program Files\\X\" /qn"},
      {L"run msiexec /i x.msi INSTALLDIR=\"C:\\Program Files\\X\\\" /qn",
       L"msiexec /i x.msi INSTALLDIR=\"C:\\Program Files\\X\\\" /qn"},
      {L"run x /c \"tasklist /fi \"PID eq 1234\"\"", L"x /c \"tasklist /fi \"PID eq 1234\"\""},
      {L"run   x   a\t\tb  ", L"x   a\t\tb  "},
      {L"run x \"\" \\\"", L"x \"\" \\\""},
      {L"\"run\" --quiet -- x --quiet", L"x --quiet"},
      {L"run -- --x", L"--x"},
      {L"run \"C:\\Windows\\system32\\x.exe\" \u00e9t\u00e9 \u043a\u043e\u0434",
       L"\"C:\\Windows\\system32\\x.exe\" \u00e9t\u00e9 \u043a\u043e\u0434"},
      {L"run x /?", L"x /?"},
      // A program's name has no escapes: the backslash before its quote stays a backslash.
      {L"run \"C:\\Windows\\system32\\\"x.exe a", L"\"C:\\Windows\\system32\\\"x.exe a"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    // For the row that runs a program whose name begins with dashes. It has to exist, or the line
    // would be refused for a missing program and say nothing about how -- is read.
    fake.files.byPath[kSystem32 + L"--x.exe"] = kProgram;
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{c.command});
  }
}

// What cannot be run is refused before anything is blocked, with the line that would run it.
TEST_F(Command, RunRefusesWhatItCannotRunBeforeBlocking) {
  // Where a line could be put right, the message ends with the line that would work, built from
  // what was typed. These checks come before the first look at the power scheme, so each message
  // can truthfully end with nothing was changed.
  const struct {
    const wchar_t* line;
    const char* err;
  } cases[] = {
      {L"run nothing x", "buttonlid: could not find the program nothing; nothing was changed\n"},
      {L"run .\\nothing.exe",
       "buttonlid: could not find the program .\\nothing.exe; nothing was changed\n"},
      {L"run tool /q",
       "buttonlid: tool is not a program in the folders of PATH; the one in the current folder "
       "runs only when named so: buttonlid run .\\tool /q; nothing was changed\n"},
      {L"run C:\\x\\show-arg.bat \"&echo INJECTED",
       "buttonlid: C:\\x\\show-arg.bat is a batch file, whose arguments cmd would read again as "
       "commands; run it through cmd yourself: buttonlid run cmd /c \"C:\\x\\show-arg.bat "
       "\"&echo INJECTED\"; nothing was changed\n"},
      {L"run x.msi /qn",
       "buttonlid: x.msi is an installer package, not a program; install it with msiexec: "
       "buttonlid run msiexec /i x.msi /qn; nothing was changed\n"},
      {L"run \"C:\\my jobs\\job.ps1\" -Now",
       "buttonlid: C:\\my jobs\\job.ps1 is a PowerShell script, not a program; run it with "
       "PowerShell: buttonlid run powershell -File \"C:\\my jobs\\job.ps1\" -Now; nothing was "
       "changed\n"},
      {L"run C:\\x\\notes.exe",
       "buttonlid: C:\\x\\notes.exe is not a program but a text file; nothing was changed\n"},
      {L"run dir /s C:\\",
       "buttonlid: dir is a command of cmd, not a program; run it through cmd: buttonlid run cmd "
       "/c dir /s C:\\; nothing was changed\n"},
      {L"run C:\\Tools\\My Apps\\x.exe \"two words\"",
       "buttonlid: \"C:\\Tools\\My Apps\\x.exe\" is one path with spaces; put it in quotes: "
       "buttonlid run \"C:\\Tools\\My Apps\\x.exe\" \"two words\"; nothing was changed\n"},
      {L"run COM1", "buttonlid: COM1 is a device, not a program; nothing was changed\n"},
      {L"run con.exe /x", "buttonlid: con.exe is a device, not a program; nothing was changed\n"},
      {L"run C:\\Windows\\NUL.exe",
       "buttonlid: C:\\Windows\\NUL.exe is a device, not a program; nothing was changed\n"},
      {L"run C:\\x\\pipe.exe",
       "buttonlid: C:\\x\\pipe.exe is not a regular file; nothing was changed\n"},
      {L"run /quiet x",
       "buttonlid: run has no option /quiet; did you mean --quiet? nothing was changed\n"},
      {L"run /display x",
       "buttonlid: run has no option /display; did you mean --display? nothing was changed\n"},
      {L"run --quite x",
       "buttonlid: run has no option --quite; put -- before a command whose name begins with -; "
       "nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    // A path without a folder stands for the current folder. The program is there but not in the
    // folders of PATH, so run must ask for .\tool and not start whatever happens to lie where the
    // user stands.
    fake.files.byPath[L"tool.exe"] = kProgram;
    fake.files.byPath[L"x.msi"] = "\xD0\xCF\x11\xE0";
    fake.files.byPath[L"C:\\x\\show-arg.bat"] = "@echo [%1]";
    fake.files.byPath[L"C:\\my jobs\\job.ps1"] = "Get-Date";
    // The name says program but the content is plain text, so the refusal of this file has to come
    // from what is in it and not from its extension.
    fake.files.byPath[L"C:\\x\\notes.exe"] = "hello";
    fake.files.byPath[L"C:\\Tools\\My Apps\\x.exe"] = kProgram;
    // Without quotes, C:\Tools\My Apps\x.exe can be read as the program C:\Tools\My with
    // arguments, and this file makes that reading possible. run must see that the longer path
    // exists too and ask for quotes instead of starting My.exe.
    fake.files.byPath[L"C:\\Tools\\My.exe"] = kProgram;
    // What Windows answers for a device's name in any folder, and a pipe planted as a program.
    for (const wchar_t* device : {L"COM1.exe", L"con.exe", L"NUL.exe"}) {
      // The device names are given program content and the device mark together. If content alone
      // decided, they would pass as programs, so the refusal has to look at the kind of file as
      // well.
      fake.files.byPath[kSystem32 + device] = kProgram;
      fake.files.devices.insert(kSystem32 + device);
    }
    fake.files.byPath[L"C:\\Windows\\NUL.exe"] = kProgram;
    fake.files.devices.insert(L"C:\\Windows\\NUL.exe");
    fake.files.byPath[L"C:\\x\\pipe.exe"] = kProgram;
    fake.files.devices.insert(L"C:\\x\\pipe.exe");
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

TEST_F(Command, RunHelpAndUsage) {
  // The option is still run's own after --quiet, as the last line shows. After the program's name
  // it would be the command's: run x /? is handed on and not answered.
  for (const wchar_t* line : {L"run /?", L"run -?", L"run -h", L"run --help", L"run --quiet /?"}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    const Outcome help = RunTyped(line);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out,
                testing::StartsWith("usage: buttonlid run [--quiet] [--display] [--reason TEXT]"));
    for (const char* part : {"--quiet", "--display", "--reason", "--for", "--pid", "PATH",
                             ".\\NAME", "cmd /c", "msiexec /i", "powershell -File", "Exit code"}) {
      EXPECT_THAT(help.out, testing::HasSubstr(part));
    }
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(fake.power.calls.empty());
  }
  // Options alone give run nothing to hold for, nor does -- with nothing after it. That is an
  // error, so the usage goes to standard error and the exit code is -1, whereas help asked for
  // goes to standard output with 0.
  for (const wchar_t* line : {L"run", L"run --quiet", L"run -- "}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    const Outcome usage = RunTyped(line);
    EXPECT_EQ(usage.exitCode, -1);
    EXPECT_EQ(usage.out, "");
    EXPECT_THAT(usage.err, testing::StartsWith("usage: buttonlid run"));
    EXPECT_TRUE(fake.power.calls.empty());
  }
}

TEST_F(Command, RunFailuresAfterTheHoldWasJoined) {
  // The rows follow the order of a run: the lock, the record, the start of the command, the
  // put-back. Failing at either of the first two must leave the command unstarted; failing at the
  // third must still give the buttons back; failing at the fourth leaves the record for recover.
  const struct {
    const char* what;
    DWORD lockStatus;
    DWORD storeStatus;
    Failures failures;
    bool started;
    const char* err;
    bool childCalled;
    ActionValues scheme;  // afterwards
  } cases[] = {
      {"no lock",
       258,
       0,
       {},
       true,
       "buttonlid: could not have the lock that runs share: another buttonlid held it for all of "
       "the 10 s that this one waited (status 258); nothing was changed; try again once that "
       "buttonlid is done\n",
       false,
       {3, 3, 1, 1, 1, 1}},
      {"no record",
       0,
       5,
       {},
       true,
       "buttonlid: could not write the record of the hold (status 5); nothing was changed\n",
       false,
       {3, 3, 1, 1, 1, 1}},
      {"not started",
       0,
       0,
       {},
       false,
       "buttonlid: could not start C:\\Windows\\system32\\missing.exe (status 2)\n",
       true,
       {3, 3, 1, 1, 1, 1}},
      {"put back fails",
       0,
       0,
       {{"WriteAC balanced lid 1", 6}},
       true,
       "buttonlid: could not put the actions back (status 6); the record stays; put them back "
       "with: buttonlid recover\n",
       true,
       {3, 3, 0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.hold.lockStatus = c.lockStatus;
    fake.hold.storeStatus = c.storeStatus;
    fake.power.failures = c.failures;
    // The fake child reports whether it started, its exit code and the status of a failed start.
    // Status 2 is Windows' file not found: the program was there when run looked for it but could
    // not be started.
    fake.child.outcome = {c.started, 0, c.started ? 0u : 2u};
    const Outcome run = RunTyped(L"run --quiet missing.exe");
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // A command line counts as logged once the start was tried, so the row whose start fails
    // expects one. What must not happen is a try without a hold.
    EXPECT_EQ(fake.child.commandLines.empty(), !c.childCalled);
    // When the lid's 1 on mains cannot be written, the other five values are back all the same.
    // The put-back goes on past a failed write, so one stubborn action does not keep the rest
    // dead.
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
  }
}

TEST_F(Command, ShowReadsAndChangesNothing) {
  // The exit code of show is the code as a number, as for block, but show prints no progress lines
  // and leaves the scheme alone.
  const Outcome show = RunTyped(L"show");
  EXPECT_EQ(show.out, "show\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(show.exitCode, 3346705);
  EXPECT_EQ(show.err, "");
  // Counts by how a call begins, since the log also holds calls that are neither reads nor writes.
  // Six reads are one for each slot: show reads the values once.
  EXPECT_EQ(std::count_if(fake.power.calls.begin(), fake.power.calls.end(),
                          [](const std::string& call) { return call.rfind("Read", 0) == 0; }),
            6);
  EXPECT_EQ(std::count_if(fake.power.calls.begin(), fake.power.calls.end(),
                          [](const std::string& call) {
                            return call.rfind("Write", 0) == 0 || call.rfind("SetActive", 0) == 0;
                          }),
            0)
      << "no write, no re-apply";
}

// Without the values, no settings code either: a script that takes the last line would get one.
TEST_F(Command, AShowThatCannotReadTheActionsFails) {
  // The very first read fails, so not one value is known. Only the echo line may appear, and the
  // exit code is -1, not a 0 that would pass for the code of six idle actions.
  fake.power.failures = {{"ReadAC balanced power", 5}};
  const Outcome failed = RunTyped(L"show");
  EXPECT_EQ(failed.out, "show\n");
  EXPECT_EQ(failed.exitCode, -1);
  EXPECT_EQ(failed.err, "buttonlid: could not read the button and lid actions (status 5)\n");
}

TEST_F(Command, ShowSaysWhatHoldItFindsAndKeepsItsOutput) {
  for (bool runStillRuns : {true, false}) {
    const Row row(runStillRuns ? "live" : "orphaned");
    // In both cases the scheme reads as zeros, so the output and the exit code 0 are the same.
    // Only standard error can tell the user whether the values come back by themselves or need
    // recover.
    RecordAHold(runStillRuns ? HolderIs::kRunning : HolderIs::kEnded);
    const Outcome show = RunTyped(L"show");
    EXPECT_EQ(show.out, "show\n0, 0, 0, 0, 0, 0\n00000000\n");
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.err,
              runStillRuns
                  ? "buttonlid: a buttonlid run holds the actions: the values read are its zeros, "
                    "and the saved ones come back when it ends\n"
                  : "buttonlid: a buttonlid run ended without putting the actions back; the next "
                    "run puts them back, or put them back now with: buttonlid recover\n");
  }
}

// A code taken during a run would bring back its zeros; after a run that was ended from outside,
// the values from before it come back first, and the code holds them.
TEST_F(Command, BlockRefusesDuringARunAndRecoversAfterAnEndedOne) {
  // The look at the record comes before the 0 that block prints ahead of its reads, so a refusal
  // leaves just the echo line on standard output. In the last row the put-back of the old hold
  // fails, and block must not zero the actions on top of values that are not back yet.
  const struct {
    const char* what;
    HolderIs holder;
    Failures failures;
    int exitCode;
    const char* out;
    const char* err;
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
    // A held action that reads other than 0 was set by someone since, and the put-back leaves it.
    // Slot 3 keeps this 2 while the rest return to 3, 3, 1, 1 and 1, so the code comes out as
    // 00331211 and not as the 00331111 that the record holds.
    fake.power.schemes["balanced"][3] = 2;  // the lid on battery set by hand since
    fake.power.failures = c.failures;
    const Outcome block = RunTyped(L"block");
    EXPECT_EQ(block.exitCode, c.exitCode);
    EXPECT_EQ(block.out, c.out);
    EXPECT_EQ(block.err, c.err);
    EXPECT_EQ(fake.hold.Exists(), c.recorded) << "kept for the run, or for the next run";
    // Only the refusal during a run must write nothing. The failed put-back has tried its writes,
    // so no count is expected there.
    if (c.holder == HolderIs::kRunning) {
      EXPECT_EQ(Writes(), 0);
    }
    if (c.exitCode != -1) {
      EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
    }
  }
}

TEST_F(Command, BlockKeepsTheHoldsLockFromItsLookToItsLastWrite) {
  // The hook runs before each write, which is the only time that the lock's depth means anything
  // here. block looks at the record, reads the values and writes its zeros as one step for other
  // buttonlids; a run that joined in the middle would save some of those zeros as the user's
  // values.
  fake.power.beforeWrite = [] {
    EXPECT_GE(fake.hold.lockDepth, 1) << "a run could join meanwhile";
  };
  EXPECT_EQ(RunTyped(L"block").exitCode, 3346705);
}

// A lock that another buttonlid keeps too long is named as such, with what to do.
TEST_F(Command, ALockHeldTooLongIsToldAndNothingIsWritten) {
  const std::string held =
      "buttonlid: could not have the lock that runs share: another buttonlid held it for all of "
      "the 10 s that this one waited (status 258)";
  // Commands that would take the actions away or give them back stop when they cannot have the
  // lock. show and restore carry on and say what stays unknown, so their exit codes are those of
  // success: 3346705 is the code that show read, and 0 is a restore that wrote.
  const struct {
    const wchar_t* line;
    int exitCode;
    std::string err;
  } cases[] = {
      {L"block", -1, held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"run x", -1, held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"recover", -1, held + "; nothing was changed; try again once that buttonlid is done\n"},
      {L"show", 3346705,
       held + ", so whether a buttonlid run holds the actions is not known; the values read may be "
              "its zeros\n"},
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
    // restore alone writes here, once for each slot. For the others even one write would go past a
    // buttonlid that may be in the middle of its own.
    const bool writes = std::wstring(c.line).rfind(L"restore", 0) == 0;
    EXPECT_EQ(Writes(), writes ? 6 : 0);
  }
}

TEST_F(Command, BlockOfActionsThatAlreadyDoNothingSaysItsCodeRestoresNothing) {
  // The exit code 0 is the code 00000000 as a number. A script cannot tell it from a command that
  // had nothing to report, so standard error says that the code restores nothing.
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  const Outcome block = RunTyped(L"block");
  EXPECT_EQ(block.out, "block\n0\n1\n2\n0, 0, 0, 0, 0, 0\n00000000\n");
  EXPECT_EQ(block.exitCode, 0);
  EXPECT_EQ(block.err,
            "buttonlid: the actions already did nothing; the code 00000000 restores nothing\n");
}

TEST_F(Command, RestoreDuringARunWritesAndSaysWhatBecomesOfTheRunsHold) {
  // The record names a live run and the scheme reads as its zeros. restore writes its values over
  // them; since they are not 0, the run will later take them as set meanwhile and leave them,
  // which is what the message announces.
  RecordAHold(HolderIs::kRunning);
  const Outcome restore = RunTyped(L"restore 00331111");
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.out, "restore\n3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(restore.err,
            "buttonlid: a buttonlid run holds the actions; those that this restore set to "
            "something other than do nothing keep the values it wrote when that run ends\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

// Windows follows a policy's value rather than the scheme's: each one set is told, on standard
// error and, by run, in the event log, with the advice that the action still happens where it
// does something; the output and exit codes stay as they are.
TEST_F(Command, PoliciesThatOverrideTheSchemeAreTold) {
  const char* const lines =
      "buttonlid: a policy sets the lid on battery to 1 (sleep); Windows follows the policy rather "
      "than the scheme, so that action still happens\n"
      "buttonlid: a policy sets the sleep button on mains to 0 (do nothing); Windows follows the "
      "policy rather than the scheme\n"
      "buttonlid: a policy sets the sleep button on battery to 3 (shut down); Windows follows the "
      "policy rather than the scheme, so that action still happens\n";
  const std::vector<std::wstring> events = {
      L"A policy sets the lid on battery to 1 (sleep); Windows follows the policy rather than the "
      L"scheme, so that action still happens.",
      L"A policy sets the sleep button on mains to 0 (do nothing); Windows follows the policy "
      L"rather than the scheme.",
      L"A policy sets the sleep button on battery to 3 (shut down); Windows follows the policy "
      L"rather than the scheme, so that action still happens."};
  // The same three lines are expected from all the commands, but run puts them between the line
  // that tells of the hold and the one that tells of its end. By then the user knows what is held
  // and reads which of it a policy overrides.
  const struct {
    const wchar_t* line;
    std::string out;
    int exitCode;
    std::string err;
  } cases[] = {
      {L"show", "show\n3, 3, 1, 1, 1, 1\n00331111\n", 3346705, lines},
      {L"block", "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n", 3346705, lines},
      {L"run x", "", 0, std::string(kHeld) + lines + kBack},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    // The key is a slot: 3 is the lid on battery, 4 the sleep button on mains and 5 the sleep
    // button on battery. A policy of 0 agrees with what block and run want, so its line leaves out
    // that the action still happens.
    fake.power.policies = {{3, 1}, {4, 0}, {5, 3}};
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, c.err);
    std::vector<std::wstring> policyEvents;
    // Only the events with id 201 are about policies. The others of a run are passed over, so this
    // test does not depend on what else the trail contains.
    for (const FakeEvent& event : fake.events) {
      if (event.id == 201) policyEvents.push_back(event.text);
    }
    EXPECT_EQ(policyEvents,
              std::wstring(c.line) == L"run x" ? events : std::vector<std::wstring>{});
  }
}

// With Modern Standby, a policy's battery sleep timeout overrides the never that run holds in the
// scheme: run tells it, on standard error and in the event log, also with --quiet; show and
// block, which never touch the timeout, do not.
TEST_F(Command, ASleepTimeoutPolicyOverRunsHoldIsTold) {
  const std::string told =
      "buttonlid: a policy sets the sleep timeout on battery to 900 s; Windows follows the policy "
      "rather than the scheme, so that on battery this machine, which has Modern Standby, may "
      "still go into standby when idle\n";
  // Two things decide: whether the machine has Modern Standby, and whether the policy is a time or
  // 0 for never. A time is told with its consequence, never without one, and no Modern Standby not
  // at all, because run then has no hold on the timeout. --quiet drops the lines about the hold
  // but not this warning.
  const struct {
    const wchar_t* line;
    bool modernStandby;
    DWORD policy;
    std::string err;
    std::vector<std::string> events;
  } cases[] = {
      {L"run x", true, 900, kHeld + told + kBack, {"100 i", "103 i", "201 w", "101 i"}},
      {L"run --quiet x", true, 900, told, {"100 i", "103 i", "201 w", "101 i"}},
      {L"run x",
       true,
       0,
       std::string(kHeld) +
           "buttonlid: a policy sets the sleep timeout on battery to never; Windows follows the "
           "policy rather than the scheme\n" +
           kBack,
       {"100 i", "103 i", "201 w", "101 i"}},
      {L"run x", false, 900, std::string(kHeld) + kBack, {"100 i", "101 i"}},
      {L"show", true, 900, "", {}},
      {L"block", true, 900, "", {}},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) +
                  (c.modernStandby ? ", Modern Standby" : "") + ", policy " +
                  std::to_string(c.policy));
    Machine();
    fake.power.modernStandby = c.modernStandby;
    fake.power.sleepAfterPolicy = c.policy;
    EXPECT_EQ(RunTyped(c.line).err, c.err);
    EXPECT_EQ(EventIds(), c.events);
    for (const FakeEvent& event : fake.events) {
      if (event.id != 201) continue;
      EXPECT_EQ(event.text, L"A policy sets the sleep timeout on battery to " +
                                std::wstring(c.policy == 0 ? L"never" : L"900 s") +
                                L"; Windows follows the policy rather than the scheme" +
                                (c.policy == 0 ? L""
                                               : L", so that on battery this machine, which has "
                                                 L"Modern Standby, may still go into standby "
                                                 L"when idle") +
                                L".");
    }
  }
}

TEST_F(Command, RunKeepsTheMachineAwakeForTheLifeOfItsHold) {
  // Two ways to keep the machine awake, tried in turn: a power request, and the thread's execution
  // state if the request fails. Only when both fail does run warn, with the status of the request,
  // 120, and even then the command runs and its exit code 0 comes through.
  const struct {
    const wchar_t* line;
    DWORD requestStatus;
    bool threadStateFails;
    std::vector<std::string> awake;
    const char* warning;
  } cases[] = {
      {L"run --quiet x", 0, false, {"request system", "end request"}, ""},
      {L"run --quiet --display x", 0, false, {"request system display", "end request"}, ""},
      {L"run --quiet x", 120, false, {"request system", "thread system", "end thread"}, ""},
      {L"run --display --quiet x",
       120,
       false,
       {"request system display", "thread system display", "end thread"},
       ""},
      {L"run --quiet x",
       120,
       true,
       {"request system", "thread system"},
       "buttonlid: could not keep the machine awake (status 120); it may sleep when idle\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) + " " +
                  std::to_string(c.requestStatus) + (c.threadStateFails ? " no thread" : ""));
    Machine();
    fake.awake.requestStatus = c.requestStatus;
    fake.awake.threadStateFails = c.threadStateFails;
    // The child writes into the same log as the power request, so one list shows what came before
    // the command and what came after it.
    fake.child.whileItRuns = [] { fake.awake.log.push_back("child"); };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.warning);
    std::vector<std::string> expected = c.awake;
    // The child belongs after the last attempt to keep the machine awake. That is place 1 when the
    // request works, giving request, child, end request, and place 2 when the thread state was
    // tried as well. When both failed there is nothing to end, so child comes last.
    expected.insert(expected.begin() + (c.threadStateFails     ? 2
                                        : c.requestStatus != 0 ? 2
                                                               : 1),
                    "child");
    EXPECT_EQ(fake.awake.log, expected) << "awake from before the command to after it";
    EXPECT_EQ(fake.awake.reason,
              L"buttonlid holds the power button, lid and sleep button while this runs: " +
                  kSystem32 + L"x.exe")
        << "the program only: its arguments may be secret";
  }
  // block returns at once and leaves the buttons blocked with no process behind them, so it has no
  // span of time for which it could keep the machine awake.
  fake.awake.log.clear();
  RunTyped(L"block");
  EXPECT_TRUE(fake.awake.log.empty()) << "block keeps nothing awake";
}

// A handle is let go of once, whichever owner it was moved to: one moved over at once, the one
// moved when its last owner ends.
TEST(OwnedHandles, AreLetGoOfOnceWhereverTheyWereMoved) {
  // A plain TEST has no fixture to set up the fake, and both halves count from zero.
  ResetFake();
  const auto ended = [] {
    return std::count(fake.awake.log.begin(), fake.awake.log.end(), "end request");
  };
  {
    PowerRequest first = MakePowerRequest(L"first", false).request;
    PowerRequest second = MakePowerRequest(L"second", false).request;
    // Assigning over second ends the request that second held, before any scope closes. Otherwise
    // that request would have no owner left, and nothing could end it later.
    second = std::move(first);
    EXPECT_EQ(ended(), 1) << "the request moved over ends at once";
    // Moving into a new owner ends nothing. At the brace three owners go out of scope, but two of
    // them were moved from and hold nothing, so the count rises only from 1 to 2.
    const PowerRequest last(std::move(second));
    EXPECT_EQ(ended(), 1);
  }
  EXPECT_EQ(ended(), 2);

  fake.waited.processes = {{1, L"C:\\one.exe"}, {2, L"C:\\two.exe"}};
  {
    WaitedProcess first = OpenProcessToWait(1).process;
    WaitedProcess second = OpenProcessToWait(2).process;
    // The same two moves for a process handle. The path has to travel with it, as the name of
    // process 1 in last shows; a handle with the other's path would make run report the wrong
    // program.
    second = std::move(first);
    EXPECT_EQ(fake.waited.closed, 1) << "the process moved over is closed at once";
    const WaitedProcess last(std::move(second));
    EXPECT_EQ(last.Path(), L"C:\\one.exe");
    EXPECT_EQ(fake.waited.closed, 1);
  }
  EXPECT_EQ(fake.waited.closed, 2);
}

// At the deadline of --for the hold ends while the command goes on; run still waits for it and
// passes on its exit code.
TEST_F(Command, RunForADurationEndsTheHoldAtTheDeadlineAndWaitsForTheCommand) {
  Machine();
  fake.child.seconds = 5;
  fake.child.outcome.exitCode = 7;
  const Outcome run = RunTyped(L"run --for 2s x");
  EXPECT_EQ(run.exitCode, 7);
  const ActionValues zeros{}, back{3, 3, 1, 1, 1, 1};
  // The command runs for five looks, a second apart. At the first the hold stands, and from the
  // second, the deadline, the values are back although the command goes on. run's exit code is
  // still the command's 7, so it waited to the end.
  EXPECT_EQ(fake.child.eachSecond, (std::vector<ActionValues>{zeros, back, back, back, back}));
  EXPECT_EQ(run.err,
            "buttonlid: the buttons and the lid do nothing until the command ends, for 2s at "
            "most; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n"
            "buttonlid: the time given with --for is up: the buttons and the lid are back while "
            "the command goes on: 3, 3, 1, 1, 1, 1\n");
  EXPECT_EQ(fake.awake.log, (std::vector<std::string>{"request system", "end request"}));
  EXPECT_EQ(fake.child.awakeEachSecond, (std::vector<bool>{true, false, false, false, false}))
      << "the machine may sleep again from the deadline";
  EXPECT_FALSE(fake.hold.Exists());
  // Once the hold has ended, one might expect Ctrl+C to end run. It stays with the command, since
  // run still waits for it to pass on its exit code.
  EXPECT_EQ(fake.guard.ctrlC, CtrlC::kTheCommand) << "Ctrl+C stays the command's";
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"})) << "the deadline's leave";
}

// A put-back that fails at the deadline of --for is run's failure, whatever the command's exit
// code, with a command or without.
TEST_F(Command, AFailedPutBackAtTheDeadlineExitsMinusOne) {
  // The child's settings matter only to the line that names a command. For that one -1 has to win
  // over the command's 7, or a script would take the 7 as the whole result while the lid is still
  // dead on mains.
  for (const wchar_t* line : {L"run --quiet --for 2s x", L"run --quiet --for 2s"}) {
    const Row row(Narrow(line));
    Machine();
    fake.child.seconds = 5;
    fake.child.outcome.exitCode = 7;
    fake.power.failures = {{"WriteAC balanced lid 1", 6}};
    const Outcome run = RunTyped(line);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.err,
              "buttonlid: could not put the actions back (status 6); the record stays; put them "
              "back with: buttonlid recover\n");
    EXPECT_TRUE(fake.hold.Exists()) << "the record stays for recover";
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 1, 1, 1}));
  }
}

// A leave at the deadline that cannot have the lock changes nothing and is tried again, a second
// later and at the end: the run never goes on with the buttons held and itself out of the hold.
TEST_F(Command, ADeadlineLeaveThatCannotHaveTheLockIsTriedAgain) {
  for (int lockedUntil : {3, 5}) {  // the look from which the lock is free again; 5: the end
    const Row row("locked until " + std::to_string(lockedUntil));
    Machine();
    fake.child.seconds = 5;
    // The lock is taken from look 1, the deadline, until the given look. With 3, looks 1 and 2
    // fail and look 3 puts the values back. With 5, all the looks fail and only the leave at the
    // end of the run can do it.
    fake.child.beforeEachSecond = [lockedUntil](int second) {
      fake.hold.lockStatus = second >= 1 && second < lockedUntil ? 258 : 0;
    };
    fake.child.once = [] { fake.hold.lockStatus = 0; };
    const Outcome run = RunTyped(L"run --quiet --for 2s x");
    EXPECT_EQ(run.exitCode, 0);
    const ActionValues zeros{}, back{3, 3, 1, 1, 1, 1};
    // Starts with five looks of zeros and fills in the values from the look that gets the lock:
    // two looks for 3, none for 5. A failed leave must change nothing, so no look may show a
    // mixture.
    std::vector<ActionValues> expected(5, zeros);
    for (int second = lockedUntil; second < 5; ++second) expected[second] = back;
    EXPECT_EQ(fake.child.eachSecond, expected);
    EXPECT_EQ(fake.power.schemes["balanced"], back);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Without a command the hold still follows the active scheme and tells of an action set meanwhile.
TEST_F(Command, AHoldWithoutACommandFollowsAndTells) {
  int waits = 0;
  fake.waited.whileWaiting = [&waits] {
    // The second wait stands for a moment well into the hold. Noticing the 2 needs the scheme to
    // be looked at between waits, not only at the end. The message says while the hold lasts, as
    // there is no command to speak of.
    if (++waits == 2) fake.power.schemes["balanced"][2] = 2;
  };
  const Outcome run = RunTyped(L"run --for 3s");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.err, testing::HasSubstr("buttonlid: the lid on mains was set to 2 (hibernate) "
                                          "while the hold lasts; it keeps that value\n"));
}

// Without a command, run holds for the time, for the process, or until Ctrl+C, whichever ends
// first, and exits 0.
TEST_F(Command, RunWithoutACommandHoldsForATimeOrAProcess) {
  // heldMs is the smallest of what applies: the time given, the end of the process, or Ctrl+C. The
  // process that ends after 2500 ms beats an hour, and 2 s beat a process that takes 5000 ms.
  // Durations are told in their largest units, so 60s reads 1m and 61m reads 1h1m, which is
  // 3660000 ms.
  const struct {
    const wchar_t* line;
    std::uint64_t endsAfterMs;  // the process 4321; 0: never
    bool ctrlC;
    std::uint64_t heldMs;
    const char* until;
  } cases[] = {
      {L"run --for 3s", 0, false, 3000, "for 3s"},
      {L"run --pid 4321", 2500, false, 2500, "until process 4321 ends"},
      {L"run --pid 4321 --for 2s", 5000, false, 2000, "until process 4321 ends, for 2s at most"},
      {L"run --for 1h --pid 4321", 2500, false, 2500, "until process 4321 ends, for 1h at most"},
      {L"run --for 1h", 0, true, 1000, "for 1h"},  // the wait in progress ends
      {L"run --for 60s", 0, false, 60000, "for 1m"},
      {L"run --for 61m", 0, false, 3660000, "for 1h1m"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
    // The fake clock is read first because only differences count, both for when the process ends
    // and for how long the hold took.
    const std::uint64_t start = fake.waited.clockMs;
    if (c.endsAfterMs != 0) fake.waited.endsAtMs = start + c.endsAfterMs;
    // The holder's entry and the Ctrl+C setting can be seen only while run waits, since the record
    // is gone when it returns. ctrlC starts at the value that is not expected, so the check fails
    // if the hook never ran.
    Holder entry{};
    CtrlC ctrlC = CtrlC::kTheCommand;
    fake.waited.whileWaiting = [&] {
      entry = fake.hold.Record().holders[0];
      ctrlC = fake.guard.ctrlC;
      EXPECT_EQ(fake.power.schemes["balanced"], ActionValues{}) << "held while it waits";
      fake.guard.ctrlCCame = c.ctrlC;
    };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "buttonlid: the buttons and the lid do nothing " + std::string(c.until) +
                           "; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n" + kBack);
    EXPECT_EQ(fake.waited.clockMs - start, c.heldMs);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    EXPECT_TRUE(fake.child.programs.empty()) << "no command is started";
    EXPECT_EQ(ctrlC, CtrlC::kThisProcess) << "Ctrl+C ends the hold";
    // Only a line with --pid has a process to name. The entry then holds its number and its path,
    // and the handle opened for the wait must be closed once; a hold for a time alone has 0, no
    // command and no handle.
    const bool waits = std::wstring(c.line).find(L"--pid") != std::wstring::npos;
    EXPECT_EQ(entry.waitedFor, waits ? 4321u : 0u);
    EXPECT_EQ(std::u16string(entry.command), waits ? u"C:\\Windows\\setup.exe" : u"");
    EXPECT_EQ(fake.waited.closed, waits ? 1 : 0);
    EXPECT_EQ(fake.awake.reason,
              waits ? L"buttonlid holds the power button, lid and sleep button while process 4321 "
                      L"runs: C:\\Windows\\setup.exe"
                    : L"buttonlid holds the power button, lid and sleep button for a time");
  }
}

// A process that --pid cannot wait for is refused before anything is blocked.
TEST_F(Command, RunRefusesAProcessThatItCannotWaitFor) {
  // Windows answers 87 when no process has the number, which is told in plain words; any other
  // status is told as it is. In the last row the number is this run's own, and waiting for oneself
  // would not end, so it is refused.
  const struct {
    const wchar_t* line;
    DWORD openStatus;
    const char* err;
  } cases[] = {
      {L"run --pid 999", 87, "buttonlid: there is no process 999; nothing was changed\n"},
      {L"run --pid 999", 5,
       "buttonlid: could not wait for process 999 (status 5); nothing was changed\n"},
      {L"run --pid 100", 87, "buttonlid: process 100 is this buttonlid; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) + " " +
                  std::to_string(c.openStatus));
    Machine();
    fake.waited.openStatus = c.openStatus;
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake.power.calls.empty());
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A run leaves a trail of what it took away, for what and whom, what was set meanwhile, what a
// policy overrides, and what came back.
TEST_F(Command, ARunLeavesATrailInTheEventLog) {
  Machine();
  fake.power.policies = {{3, 1}};
  // Two seconds give run a look at the scheme while the command is running, which is when it can
  // notice the lid on mains set to 2. The policy on slot 3 was found at the start, so its 201
  // comes before the 200.
  fake.child.seconds = 2;
  fake.child.whileItRuns = [] { fake.power.schemes["balanced"][2] = 2; };
  EXPECT_EQ(RunTyped(L"run --quiet --reason \"nightly backup\" x /y").exitCode, 0);
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "201 w", "200 w", "101 i"}));
  EXPECT_EQ(fake.events[0].text,
            L"The power button, the lid and the sleep button do nothing until the command ends.\n"
            L"run: the run of process 100 (MACHINE\\admin, session 1)\n"
            L"command: x /y\n"
            L"reason: nightly backup\n"
            L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)\n"
            L"before: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) "
            L"on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on "
            L"battery");
  // Index 2, because index 1 is the policy's warning. The event names the run again, so that it
  // can be matched to the first one when other runs write between them.
  EXPECT_EQ(fake.events[2].text,
            L"While a run held the actions, the lid on mains was set to 2 (hibernate); it keeps "
            L"that value.\n"
            L"run: the run of process 100 (MACHINE\\admin, session 1)");
  // The last event tells what the actions are now and not what was saved: the lid on mains reads
  // 2, the value set meanwhile, where the first event had 1.
  EXPECT_EQ(fake.events[3].text,
            L"The power button, the lid and the sleep button are back.\n"
            L"put back by: the run of process 100 (MACHINE\\admin, session 1)\n"
            L"scheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)\n"
            L"back: power button 3 (shut down) on mains, 3 (shut down) on battery; lid 2 "
            L"(hibernate) on mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 "
            L"(sleep) on battery");

  // Only verbs that change something write events; a run refused before it holds writes none.
  for (const wchar_t* line :
       {L"show", L"status", L"status --json", L"run --for soon x", L"block /?", L"recover"}) {
    // Each of these lines ends without having changed anything. The last one, recover, belongs
    // here because no hold was recorded, and the run is refused for its duration before it blocks.
    const Row row(testing::PrintToString(std::wstring(line)));
    Machine();
    RunTyped(line);
    EXPECT_EQ(EventIds(), std::vector<std::string>{});
  }
}

// recover of a killed run says what came back and who put it back: recover, or the start-up task.
TEST_F(Command, RecoverOfAKilledRunLeavesATrail) {
  const struct {
    const wchar_t* line;
    const wchar_t* by;
  } cases[] = {
      {L"recover", L"buttonlid recover"},
      {L"recover --startup-task", L"the start-up task, after a start of Windows"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    // On a machine with Modern Standby a hold covers the sleep timeout on battery too. The saved
    // 600 goes into the record and the scheme gets the 0 of a hold, so the event has to name the
    // timeout among what came back.
    fake.power.modernStandby = true;
    RecordAHold(HolderIs::kEnded);
    fake.hold.ChangeRecord([](HoldRecord& record) { record.schemes[0].sleepAfter = 600; });
    fake.power.sleepAfter["balanced"] = 0;
    EXPECT_EQ(RunTyped(c.line).exitCode, 0);
    ASSERT_EQ(EventIds(), std::vector<std::string>{"101 i"});
    EXPECT_EQ(fake.events[0].text,
              L"The power button, the lid and the sleep button are back.\nput back by: " +
                  std::wstring(c.by) +
                  L"\nscheme: Balanced (5c4e0000-fa4e-0000-0000-000000000000)\nback: power "
                  L"button 3 (shut down) on mains, 3 (shut down) on battery; lid 1 (sleep) on "
                  L"mains, 1 (sleep) on battery; sleep button 1 (sleep) on mains, 1 (sleep) on "
                  L"battery; sleep after 600 s on battery");
  }
}

// A failure after something changed is an error event with the words that standard error got;
// a run that leaves while another holds says so.
TEST_F(Command, AFailureAndALeaveBesideAnotherRunAreTold) {
  {
    const Row row("a 0 that could not be written");
    Machine();
    // The zero fails, the values are put back, and the run never held anything. There is thus an
    // error event and no 100 before it, because an event that says the buttons do nothing would be
    // untrue.
    fake.power.failures = {{"WriteAC balanced lid 0", 5}};
    EXPECT_EQ(RunTyped(L"run --quiet --reason \"a\nb\" x").exitCode, -1);
    EXPECT_EQ(EventIds(), std::vector<std::string>{"300 e"});
  }
  {
    const Row row("a command and a reason that would forge fields");
    Machine();
    EXPECT_EQ(RunTyped(L"run --quiet --reason \"a\nrun: forged\" x \"\nreason: forged\"").exitCode,
              0);
    std::vector<std::wstring> fields;
    std::wstring::size_type from = 0;
    // Splits the text at its line breaks. The headline is skipped, as its search starts at 0, and
    // what follows the last break is added after the loop. What is left are the fields: run,
    // command, reason, scheme and before.
    for (std::wstring::size_type at;
         (at = fake.events[0].text.find(L'\n', from)) != std::wstring::npos; from = at + 1) {
      if (from > 0) fields.push_back(fake.events[0].text.substr(from, at - from));
    }
    fields.push_back(fake.events[0].text.substr(from));
    // A line break taken over from the command or the reason would make more than five fields and
    // could pass for a field of its own. It is expected as \x0a within its field. ASSERT, because
    // the indexes below need these fields to exist.
    ASSERT_EQ(fields.size(), 5u) << Narrow(fake.events[0].text);
    EXPECT_EQ(fields[1], L"command: x \"\\x0areason: forged\"");
    EXPECT_EQ(fields[2], L"reason: a\\x0arun: forged");
  }
  {
    const Row row("a put-back that fails");
    Machine();
    // Set while the command runs, so that the hold begins without trouble and only its end fails.
    // The trail then has the start and the failure, and no event that claims that the buttons are
    // back.
    fake.child.whileItRuns = [] { fake.power.failures = {{"WriteAC balanced power 3", 5}}; };
    EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, -1);
    ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "300 e"}));
    EXPECT_EQ(fake.events[1].text,
              L"buttonlid failed.\nby: buttonlid run, the run of process 100 (MACHINE\\admin, "
              L"session 1)\nfailure: " +
                  fake.console.err.substr(11, fake.console.err.size() - 12))
        << "the line that standard error got";
  }

  {
    const Row row("beside another run");
    Machine();
    // With another live run in the record the actions stay at 0 when this one leaves. Its last
    // event is therefore 102 and not 101, which would say that they are back.
    RecordAHold(HolderIs::kRunning);
    EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
    EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "102 i"}));
  }
  const Row row("adopting an orphaned hold");
  Machine();
  // An ended run's values are taken over by the next one and put back at its end. The event says
  // so, or the values in it would seem to come from nowhere: this run itself only ever saw zeros
  // in the scheme.
  RecordAHold(HolderIs::kEnded);
  EXPECT_EQ(RunTyped(L"run --quiet x").exitCode, 0);
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}));
  EXPECT_NE(fake.events[1].text.find(L"(MACHINE\\admin, session 1), which had adopted a hold that "
                                     L"runs that ended left\n"),
            std::wstring::npos)
      << Narrow(fake.events[1].text);
}

// A command that works outside its job is told of, also when quiet, on standard error and in the
// trail, and the run's entry says that it holds while it runs only.
TEST_F(Command, ARunWhoseCommandWorksOutsideItsJobSaysSo) {
  // status and said vary apart from each other: a refusal may come without a status, and then no
  // number is shown. A nullptr in said stands for the ordinary case, where nothing is told and the
  // entry has no flag.
  const struct {
    const char* what;
    OutsideJob outside;
    std::uint32_t status;
    const char* said;  // nullptr: nothing
  } cases[] = {
      {"in its job", OutsideJob::kNo, 0, nullptr},
      {"refused, with a status", OutsideJob::kRefused, 5,
       "buttonlid: could not put the command in its job (status 5); "},
      {"refused, without one", OutsideJob::kRefused, 0,
       "buttonlid: could not put the command in its job; "},
      {"its name taken", OutsideJob::kNameTaken, 0,
       "buttonlid: the name of its job was taken first by something that is not buttonlid's; "},
  };
  const std::string consequence =
      "the hold lasts while this run runs, and should it be ended, the actions come back while "
      "the command may work on\n";
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.child.outsideJob = c.outside;
    fake.child.jobStatus = c.status;
    std::uint32_t flags = 0;
    // The entry is gone once the run has left, so the flag is copied while the command runs. Other
    // buttonlids read it to know that the end of this run is the end of its hold, even if its
    // command still works.
    fake.child.whileItRuns = [&] { flags = fake.hold.Record().holders[0].flags; };
    const Outcome run = RunTyped(L"run --quiet x");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(flags & kHolderOutsideJob, c.said != nullptr ? kHolderOutsideJob : 0u);
    if (c.said == nullptr) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}));
      continue;
    }
    // The line begins with why and ends with what follows from it. Both ends are pinned, so the
    // warning is expected with --quiet too, and nothing else may come after it.
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - consequence.size()), consequence) << run.err;
    ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "202 w", "101 i"}));
    // The why of the event is cut out of standard error's line: from behind the 11 characters of
    // "buttonlid: " up to "; the hold". For the row with a status that is the text ending in
    // (status 5).
    EXPECT_EQ(Narrow(fake.events[1].text),
              "A run's command works outside its job: the run holds while it runs only.\nrun: the "
              "run of process 100 (MACHINE\\admin, session 1)\nwhy: " +
                  run.err.substr(11, run.err.find("; the hold") - 11) +
                  "\nif it is ended: the actions come back while its command may work on");
  }
}

// A command too long for the record is cut between characters: a surrogate pair that ends at the
// cut is kept whole, and one that the cut would split is left out whole.
TEST_F(Command, RunCutsALongCommandBetweenCharacters) {
  const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
  const struct {
    const char* what;
    // One unit of the record's field goes to the end mark, so kCommandChars - 1 units fit. With
    // the pair after kCommandChars - 3 units both halves just fit and are kept. With one unit more
    // before it only the first half would fit, so the record ends before the pair, at
    // kCommandChars - 2.
    std::size_t before;  // the units of the command before the pair
    std::size_t recorded;
  } cases[] = {
      {"a pair that ends at the cut", kCommandChars - 3, kCommandChars - 1},
      {"a pair across the cut", kCommandChars - 2, kCommandChars - 2},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    // The program and its space make two units, hence before - 2 fillers. The y at the end makes
    // even the first row's command one unit too long, so both rows are cut and both must carry the
    // flag that says so.
    const std::wstring command = L"x " + std::wstring(c.before - 2, L'c') + pair + L"y";
    std::u16string recorded;
    std::uint32_t flags = 0;
    fake.child.whileItRuns = [&] {
      const HoldRecord record = fake.hold.Record();
      recorded = record.holders[0].command;
      flags = record.holders[0].flags;
    };
    EXPECT_EQ(RunTyped(L"run --quiet " + command).exitCode, 0);
    EXPECT_EQ(recorded, std::u16string(command.begin(), command.begin() + c.recorded));
    EXPECT_EQ(flags & kHolderCommandCut, kHolderCommandCut);
  }
}

// The reason goes into the holder's entry as given, and into the power request, which others
// read, before the program's name and shown safely; the command's arguments go into neither.
TEST_F(Command, RunKeepsItsReasonInTheRecordAndThePowerRequest) {
  const struct {
    const wchar_t* given;
    std::u16string recorded;
    std::wstring requested;
  } cases[] = {
      {L"nightly backup", u"nightly backup", L"nightly backup"},
      {L"a\x1b[31m\u202eb", u"a\x1b[31m\u202eb", L"a\\x1b[31m\\u202eb"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.given)));
    Machine();
    std::u16string recorded;
    fake.child.whileItRuns = [&] { recorded = fake.hold.Record().holders[0].reason; };
    const Outcome run =
        RunTyped(L"run --quiet --reason \"" + std::wstring(c.given) + L"\" x /password secret");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_EQ(fake.awake.reason,
              c.requested +
                  L" - buttonlid holds the power button, lid and sleep button while this runs: " +
                  kSystem32 + L"x.exe");
  }
}

TEST_F(Command, RunTellsOfAHeldActionSetMeanwhileOnceAndKeepsIt) {
  // Three seconds give several looks, and the lid on mains stays at 2 throughout. It must be told
  // at one of them only, and the put-back must then leave the 2 and bring back the other five.
  fake.child.seconds = 3;
  fake.child.whileItRuns = [] { fake.power.schemes["balanced"][2] = 2; };
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, std::string(kHeld) +
                         "buttonlid: the lid on mains was set to 2 (hibernate) while the command "
                         "runs; it keeps that value\n" +
                         kBack);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}));
}

TEST_F(Command, RunJoinsAHoldAndAdoptsAnOrphanedOne) {
  for (bool runStillRuns : {true, false}) {
    const Row row(runStillRuns ? "another run holds them" : "an ended run left them");
    Machine();
    RecordAHold(runStillRuns ? HolderIs::kRunning : HolderIs::kEnded);
    const Outcome run = RunTyped(L"run x");
    // The first line names 3, 3, 1, 1, 1, 1 although the scheme reads as zeros when this run
    // begins. The values come from the record; a run that took the scheme's zeros as the user's
    // values would bring back nothing at its end.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(kHeld) +
                           (runStillRuns ? "buttonlid: another buttonlid run still holds the "
                                           "buttons and the lid; they come back when it ends\n"
                                         : kBack));
    EXPECT_EQ(run.exitCode, 0);
    const ActionValues after =
        runStillRuns ? ActionValues{0, 0, 0, 0, 0, 0} : ActionValues{3, 3, 1, 1, 1, 1};
    EXPECT_EQ(fake.power.schemes["balanced"], after) << "the other run still holds them";
  }
}

// A record that cannot be read holds what nobody knows: show and block say so, run refuses, and
// recover removes it without writing anything from it.
TEST_F(Command, ARecordThatCannotBeReadIsToldRefusedAndRemovedByRecover) {
  // Each function breaks one rule that a record must keep: its size, version and kind, its counts,
  // texts that end within their fields, schemes with an identifier and none twice. Breaking one is
  // enough for the whole record to be refused, as a value from it may otherwise end up in the
  // scheme.
  const struct {
    const char* what;
    std::function<void(HoldRecord&)> damage;
    bool cutShort = false;  // the stored bytes a byte short
  } cases[] = {
      {"of another type or size", [](HoldRecord&) {}, true},
      {"of another version", [](HoldRecord& record) { record.version = kHoldRecordVersion + 1; }},
      {"of another kind", [](HoldRecord& record) { record.magic = 0; }},
      {"of another size", [](HoldRecord& record) { record.size = 1160; }},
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
      "in it can be trusted, and run refuses while it is there; buttonlid recover removes it\n";
  for (const auto& c : cases) {
    // The four commands differ in what they may do without knowing what is held. show only reads,
    // so it goes on with a notice. block and run would save zeros that may be a hold's, so they
    // refuse. recover is the one that removes the record.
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
        {L"run x", -1, "",
         "buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged), so "
         "what an orphaned hold holds is not known; buttonlid recover removes it; nothing was "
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
      // The hold is recorded and damaged anew for each command, since recover removes it.
      fake.hold.ChangeRecord(c.damage);
      if (c.cutShort) fake.hold.CutShort();
      const Outcome outcome = RunTyped(verb.line);
      EXPECT_EQ(outcome.exitCode, verb.exitCode);
      // Only the beginning is compared, because recover goes on to list what it could make out,
      // and that depends on the damage.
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
  }
}

// Before it removes a record that cannot be trusted, recover tells what can be made out of it, so
// that the actions can be put back by hand.
TEST_F(Command, RecoverTellsWhatCanBeMadeOutOfARecordThatCannotBeRead) {
  const std::string removed =
      "the record of the hold could not be read and was removed; nothing was written from it\n";
  const std::string balanced =
      "  it held scheme 5c4e0000-fa4e-0000-0000-000000000000, whose actions were 3, 3, 1, 1, 1, 1: "
      "buttonlid restore 00331111 puts them back while that scheme is active\n";
  // How much can be told depends on the damage. With another version or a wrong size the places of
  // the fields are not known, so nothing is made out. When the layout holds and only a rule is
  // broken, names and values can still be shown, though not written.
  const struct {
    const char* what;
    std::function<void(HoldRecord&)> damage;
    std::string out;
    bool cutShort = false;  // the stored bytes a byte short
  } cases[] = {
      {"of another version", [](HoldRecord& record) { record.version = kHoldRecordVersion + 1; },
       removed + "  nothing in it could be made out\n"},
      {"of another type or size", [](HoldRecord&) {},
       removed + "  nothing in it could be made out\n", true},
      {"with a command that does not end",
       [](HoldRecord& record) {
         std::fill(std::begin(record.holders[0].command), std::end(record.holders[0].command),
                   u'x');
       },
       removed + "  it named a run of: " + std::string(kCommandChars, 'x') + "\n" + balanced},
      {"with a scheme twice, one of them with values no code holds",
       [](HoldRecord& record) {
         // The scheme that stands twice is told once. The other one holds a 16, which no code can
         // carry, so its values are shown without a restore line; a code for it would bring back a
         // 0 in place of the 16.
         record.schemeCount = 3;
         record.schemes[1] = record.schemes[0];
         record.schemes[2] = {FakeSchemeId("presentation"), {4, 16, 4, 4, 4, 4}};
       },
       removed + "  it named a run of: setup.exe /i \"a b\"\n" + balanced +
           "  it held scheme 5c4e0001-fa4e-0000-0000-000000000000, whose actions were 4, 16, 4, "
           "4, 4, 4\n"},
      {"with two holders, one of whose commands does not end",
       [](HoldRecord& record) {
         // One damaged command must not hide the other holder. The first is shown up to the end of
         // its field, where reading has to stop for want of an end mark, and the second as it is.
         record.holderCount = 2;
         record.holders[1] = record.holders[0];
         record.holders[1].process = {600, 0, 6000};
         std::fill(std::begin(record.holders[0].command), std::end(record.holders[0].command),
                   u'x');
       },
       removed + "  it named a run of: " + std::string(kCommandChars, 'x') + "\n" +
           "  it named a run of: setup.exe /i \"a b\"\n" + balanced},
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
         // The text would start a new line and move the cursor up, so that the output seemed to
         // say that there is no hold. Its control characters are expected as \x0d, \x0a and \x1b
         // within the one line.
         const std::u16string forged = u"x\r\n\x1b[2Ahold: none";
         std::copy(forged.begin(), forged.end() + 1, record.holders[0].command);
         record.schemeCount = 2;
         record.schemes[1] = record.schemes[0];
       },
       removed + "  it named a run of: x\\x0d\\x0a\\x1b[2Ahold: none\n" + balanced},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(HolderIs::kEnded);
    fake.hold.ChangeRecord(c.damage);
    if (c.cutShort) fake.hold.CutShort();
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
  // ASSERT, since the text is read from the first event. Each line that recover prints about the
  // record appears here as a made out field, and the field before them tells the task from a
  // recover that someone typed.
  ASSERT_EQ(EventIds(), std::vector<std::string>{"104 w"});
  EXPECT_EQ(fake.events[0].text,
            L"The record of the hold could not be read (another buttonlid's, or damaged) and was "
            L"removed; nothing was written from it.\n"
            L"removed by: the start-up task (buttonlid recover)\n"
            L"made out: it named a run of: setup.exe /i \"a b\"\n"
            L"made out: it held scheme 5c4e0000-fa4e-0000-0000-000000000000, whose actions were "
            L"3, 3, 1, 1, 1, 1: buttonlid restore 00331111 puts them back while that scheme is "
            L"active");
}

// A value that Windows refuses to take back is told once and leaves the record, so that no later
// put-back tries it again for ever; the others come back.
TEST_F(Command, AValueThatWindowsRefusesToTakeBackIsToldOnceAndDropped) {
  RecordAHold(HolderIs::kEnded);
  // Slot 2 is the lid on mains. Windows answers 87, an invalid parameter, for this 16, and it
  // would do so each time. The exit code is still 0, since what could be put back is back, and the
  // lid keeps the hold's 0.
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
  // Two kinds of failure at once. 87 says that the value itself is refused, so it is dropped; 6
  // may pass, so the lid on battery stays in the record and keeps it there. The exit code is -1
  // because of the second.
  fake.power.failures = {{"WriteAC balanced lid 16", 87}, {"WriteDC balanced lid 1", 6}};
  const Outcome first = RunTyped(L"recover");
  EXPECT_EQ(first.exitCode, -1);
  EXPECT_NE(first.err.find("could not be set back to 16 (status 87)"), std::string::npos)
      << first.err;
  ASSERT_TRUE(fake.hold.Exists()) << "the failed value keeps the record";
  // A 0 in the saved values means nothing to put back for that slot, so the next recover passes it
  // over.
  EXPECT_EQ(fake.hold.Record().schemes[0].saved[2], 0u) << "the refused value is not in it";

  // Only the passing failure is lifted. The refusal of 16 still stands, so a recover that tried it
  // again would be caught by its message and by the count of the calls, which covers both
  // recovers.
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

TEST_F(Command, RecoverSaysWhatItFoundAndChangesNothingDuringARun) {
  // A live hold and no hold are both answers and not errors, so they go to standard output with
  // exit code 0. Only the failed put-back exits with -1; it has brought back all but the lid on
  // mains, and the record stays so that a second try can do the rest.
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

// The end of the session is listened for while the command runs; at that end the put-back waits
// less for the lock, since Windows ends the process about 5 s after a close.
TEST_F(Command, RunAtTheEndOfTheSessionWaitsLessForTheLock) {
  for (bool sessionEnds : {false, true}) {
    const Row row(sessionEnds ? "the session ends" : "the command ends");
    Machine();
    fake.child.whileItRuns = [sessionEnds] {
      EXPECT_TRUE(fake.guard.sessionEnd) << "the end of the session is listened for";
      // The session ends while the command is still running, so the handler for that end does the
      // leave. The run then goes on to its own leave, which must find nothing to do: the events
      // below show one 101 and no more.
      if (sessionEnds) EndTheSession();
    };
    RunTyped(L"run --quiet x");
    // 3000 ms leave time to write within the few seconds that Windows allows; the usual 10000 ms
    // could use all of them up on waiting, and the buttons would stay dead.
    EXPECT_EQ(fake.hold.lastLockWaitMs, sessionEnds ? 3000u : 10000u);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}))
        << "the end's own leave is told, once";
    if (sessionEnds) --fake.guard.phaseDepth;  // kept by the end: the process would end
  }
}

TEST_F(Command, ALockThatIsNotOursIsRefusedAtOnce) {
  // Status 5 alone is an ordinary failure to get the lock. The flag adds that the name belongs to
  // something else, in which case waiting or trying again would not help, so the message does not
  // suggest it.
  fake.hold.lockStatus = 5;
  fake.hold.lockNotOurs = true;
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err,
            "buttonlid: the lock that runs share is taken by something that is not buttonlid's; "
            "nothing was changed\n");
  EXPECT_EQ(Writes(), 0);
}

// The run that makes the record registers the start-up task, and whoever removes the record
// deletes it.
TEST_F(Command, TheStartUpTaskStandsForAsLongAsTheRecord) {
  // Both are looked at from within the run, since they are gone after it. The task covers the case
  // that no process is left to put the values back, as after a loss of power, so it has to exist
  // for as long as the record has something to give back.
  fake.child.whileItRuns = [] {
    EXPECT_EQ(fake.task.tasks.count(kTaskPath), 1u);
    EXPECT_TRUE(fake.hold.Exists());
  };
  EXPECT_EQ(RunTyped(L"run x").err, std::string(kHeld) + kBack);
  EXPECT_EQ(fake.task.phaseDepthWhenRegistered, 0)
      << "out of the write phase: an end of the console must not wait for the Task Scheduler";
  EXPECT_TRUE(fake.task.tasks.empty()) << "deleted by the last run out";
}

// The record says from its first write whether a task may stand for it, and whoever removes it
// deletes the task by name if so: a record that no task can stand for (an exe that others may
// change) goes without a call of the Task Scheduler, but for recover, which the task itself runs,
// and which deletes a task that outlived its record whatever the record says.
TEST_F(Command, TheRecordSaysWhetherATaskMayStandAndRecoverDeletesOneWhateverItSays) {
  // An optional, so that a hook that never ran can be told from a record whose flags are 0.
  std::optional<std::uint32_t> flags;  // the record's, while the command runs
  fake.child.whileItRuns = [&flags] { flags = fake.hold.Record().flags; };
  RunTyped(L"run --quiet x");
  EXPECT_EQ(flags, kStartupTaskMayStand);
  EXPECT_EQ(fake.task.deletes, 1);
  // The exe lies in a folder that users can write: no task may stand for a record made here.
  const struct {
    // The first row shows the saving: with no task possible, the run makes no call to delete one.
    // The three recover rows expect one delete each, with a record that says no, with none, and
    // with one that cannot be read.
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
    // A task is planted for the recover rows, although the record, if there is one, does not speak
    // of it. It stands for one that outlived its record and would otherwise run again at the next
    // start.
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
  // By default the fake's files and folders carry nothing that stands in the way. A row changes
  // the security of one object, the exe or a folder above it, and names it in changed; nullopt
  // there means that the security could not be read. When it cannot be read, the answer must be no
  // task, as the task would start that exe again.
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
      // kEnded stands here for no other run: nothing is recorded then, and this run makes the
      // record itself. Only with kRunning is there a hold to join, and then the run that made it
      // has already spoken about the task.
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
        // The warning is expected in one of the four combinations. It is advice and not a failure,
        // so --quiet silences it, and the command runs in all four with exit code 0.
        const bool told = another == HolderIs::kEnded && std::wstring(line) == L"run x";
        EXPECT_EQ(run.err.find(c.warning) != std::string::npos, told)
            << run.err << ": only the run that makes the record says so, and not with --quiet";
        EXPECT_TRUE(fake.task.tasks.empty());
      }
    }
  }
}

// Whichever verb removes a record that a start-up task stands for deletes the task with it.
TEST_F(Command, EveryVerbThatRemovesTheRecordDeletesItsTask) {
  const struct {
    const wchar_t* line;
    bool unreadable;  // the record cannot be read; otherwise it holds nothing any more
  } cases[] = {{L"show", false}, {L"restore 00331111", false}, {L"recover", true}};
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    RecordAHold(HolderIs::kEnded);
    // The flag has to be set by hand, because this record was not made by a run that registered a
    // task. show and restore go by it; recover deletes the task whatever it says, which the row
    // with the cut record needs.
    fake.hold.ChangeRecord([](HoldRecord& record) { record.flags = kStartupTaskMayStand; });
    if (c.unreadable) fake.hold.CutShort();
    // With all six actions other than 0 the hold no longer holds anything, so a command that
    // merely looks at the record finds it spent and removes it. The scheme has to be set after the
    // hold is recorded, or it would read as the hold's zeros.
    if (!c.unreadable) fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};  // set back by hand
    fake.task.tasks[kTaskPath] = L"<Task/>";
    RunTyped(c.line);
    EXPECT_FALSE(fake.hold.Exists());
    EXPECT_TRUE(fake.task.tasks.empty());
  }
}

TEST_F(Command, RunCodesAboveNineComeBackWhole) {
  // The code in the message uses the letters up to F, and the values must come back from the saved
  // ones in full, with the command seeing zeros in between.
  fake.power.schemes["balanced"] = {10, 11, 12, 13, 14, 15};
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "buttonlid: the buttons and the lid do nothing until the command ends; they were 10, "
            "11, 12, 13, 14, 15 (settings code 00ABCDEF)\n"
            "buttonlid: the buttons and the lid are back: 10, 11, 12, 13, 14, 15\n");
  EXPECT_EQ(fake.child.schemeWhileItRan, (ActionValues{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{10, 11, 12, 13, 14, 15}));
}

// Each limit of the record is named as what is full: the runs, or the power schemes.
TEST_F(Command, RunRefusesToJoinAFullHold) {
  // Each row fills one limit and leaves room in the other. The schemes of the second row do not
  // include the active one, so joining would need one more place; a run on a scheme already held
  // would not. Neither refusal may write, or the zeros would have no saved values behind them.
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
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, r.err);
    EXPECT_TRUE(fake.child.commandLines.empty());
    EXPECT_EQ(Writes(), 0);
  }
}

// A close of the console waits for the write in progress: every write is made in a write phase.
TEST_F(Command, EveryWriteIsMadeInAWritePhase) {
  const struct {
    const wchar_t* line;
    bool orphaned;  // an ended run left a hold, which the verb puts back first
  } cases[] = {
      {L"block", false},         {L"block", true},   {L"restore 00331111", false},
      {L"run --quiet x", false}, {L"recover", true},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)) + (c.orphaned ? ", orphaned" : ""));
    Machine();
    if (c.orphaned) RecordAHold(HolderIs::kEnded);
    // A scheme made active while the command runs is followed, and written too.
    fake.child.whileItRuns = [] { fake.power.activeScheme = "presentation"; };
    // The depth must be exactly 1: 0 would let a close of the console cut a write short. The
    // lambda runs before each write, including the put-back of an old hold and the zeros for a
    // scheme that becomes active during the run.
    fake.power.beforeWrite = [] { EXPECT_EQ(fake.guard.phaseDepth, 1); };
    RunTyped(c.line);
    EXPECT_GT(Writes(), 0);
    if (!fake.child.commandLines.empty()) {
      // By the end presentation is back at its own values, which looks the same as never having
      // been touched. The search of the log for a zero written to it is what shows that the hold
      // followed the switch.
      EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 4, 4, 4, 4}));
      EXPECT_NE(std::find(fake.power.calls.begin(), fake.power.calls.end(),
                          "WriteAC presentation power 0"),
                fake.power.calls.end())
          << "the scheme followed into was written";
    }
  }
}

// When a zero cannot be written while another run holds the actions, they stay held by it.
TEST_F(Command, AFailedZeroWhileAnotherRunHoldsSaysWhoPutsBack) {
  RecordAHold(HolderIs::kRunning);
  fake.power.schemes["balanced"] = {0, 4, 0, 0, 0, 0};  // the power button on battery set meanwhile
  // Slot 1 reads 4, so the joining run has a zero to write there, and that is the one that fails.
  // It cannot put the actions back itself, as the other run still needs them at 0, so the message
  // names who will.
  fake.power.failures = {{"WriteDC balanced power 0", 5}};
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err,
            "buttonlid: could not set the actions to do nothing (status 5); another buttonlid run "
            "holds them and puts them back when it ends\n");
  EXPECT_TRUE(fake.hold.Exists());
}

// A record that can no longer be read when the command ends holds what nobody knows: nothing is
// written from it, neither for a scheme made active meanwhile nor at the put-back, and the code of
// the values from before the run is given.
TEST_F(Command, ARecordThatCannotBeReadAnyMoreIsNotWrittenFrom) {
  // Two things happen in the middle of the run: the record loses a byte, and another scheme
  // becomes active. From then on both schemes must stay as they are. The code 00331111 comes from
  // what the run itself remembers and not from the record.
  fake.child.whileItRuns = [] {
    fake.hold.CutShort();
    fake.power.activeScheme = "presentation";
  };
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err,
            "buttonlid: could not put the actions back: the record of the hold cannot be read any "
            "more; buttonlid recover removes it, and restore them with: buttonlid restore "
            "00331111\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 4, 4, 4, 4}));
  EXPECT_TRUE(fake.hold.Exists());
}

// The record went while the command ran, and a run of an earlier buttonlid made its own, which it
// still holds: this run writes nothing over it, and gives the code of the values from before it.
TEST_F(Command, ARecordOfAnEarlierRunThatStillHoldsIsNotWrittenOverAtTheEnd) {
  std::vector<unsigned char> earlier(kEarlierRecordSize);
  fake.child.whileItRuns = [&earlier] {
    // The head of the earlier layout is six numbers of four bytes, 24 in all: its mark, version
    // and size, one holder, one scheme and a last 0. The holders' places follow from byte 24, 424
    // bytes each, and the schemes after all kMaxHolders of them, which gives the offsets below.
    const std::uint32_t head[6] = {
        kHoldRecordMagic, kEarlierRecordVersion, kEarlierRecordSize, 1, 1, 0};
    const ProcessIdentity earlierRun{500, 0, 5000};
    const SchemeId balanced = FakeSchemeId("balanced");
    std::memcpy(earlier.data(), head, sizeof head);
    std::memcpy(earlier.data() + 24, &earlierRun, sizeof earlierRun);
    std::memcpy(earlier.data() + 24 + kMaxHolders * 424, &balanced, sizeof balanced);
    fake.hold.bytes = earlier;
    // The earlier run has to count as alive. That is what makes this run keep its hands off and
    // give the code for later, when the other has ended.
    fake.hold.running.push_back(earlierRun);
  };
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err,
            "buttonlid: could not put the actions back: a run of an earlier version of buttonlid "
            "holds them, whose record this version may not change; once it has ended, restore "
            "them with: buttonlid restore 00331111\n");
  EXPECT_EQ(fake.hold.bytes, earlier) << "not written over";
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
}

TEST_F(Command, ARecordThatCannotBeRemovedAfterThePutBackKeepsTheCommandsExitCode) {
  fake.child.outcome.exitCode = 7;
  // The values are back by the time the record is to be removed. A record that stays behind then
  // holds nothing that is still missing, so the command's 7 is passed on and the failure is only
  // told.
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
  fake.child.outcome.exitCode = 7;
  // Set during the run, as joining needs to write the record and would be refused otherwise. The
  // exit code is -1 here and not the command's 7, because the actions are not back and the record
  // still names a run that has ended.
  fake.child.whileItRuns = [] { fake.hold.storeStatus = 5; };
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, -1);
  // Skips the first line, which tells of the hold, and compares the rest.
  EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
            "buttonlid: could not write the record of the hold (status 5); the record stays; put "
            "them back with: buttonlid recover\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 0, 0, 0, 0}));
}

// The record deleted while the command runs: the run puts back what it held and says so, or, if
// it cannot, gives the code to restore them by hand. It never says that another run holds them.
TEST_F(Command, ARecordDeletedDuringTheRunIsNoReasonToLeaveTheButtonsDead) {
  const struct {
    const char* what;
    Failures failures;
    int exitCode;
    const char* err;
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
       -1,
       "buttonlid: could not put the actions back (status 6); the record of the hold had gone "
       "while the command ran; they were 3, 3, 1, 1, 1, 1: restore them with: buttonlid restore "
       "00331111\n",
       {3, 3, 0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.child.outcome.exitCode = 7;
    fake.child.whileItRuns = [&c] {
      // Emptying the bytes takes the record away under the running command. No record usually
      // means that there is nothing to put back, so the run has to go by its own memory of what it
      // held; otherwise the buttons would stay dead with nobody left to know their values.
      fake.hold.bytes.reset();
      fake.power.failures = c.failures;
    };
    const Outcome run = RunTyped(L"run --quiet x");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
  }
}

TEST_F(Command, RunFromActionsThatAlreadyDoNothingRunsTheCommand) {
  // With nothing to take away there is nothing to hold: no write, no record, and no word about it
  // with --quiet. It is not an error either, so the command runs and its 7 comes back.
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  fake.child.outcome.exitCode = 7;
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(fake.hold.Exists());
}

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
  // The usage is taken from the empty line, where it is an error, and must be the same text when
  // asked for. Only the stream and the exit code differ, so a script can tell a question from a
  // mistake.
  const std::string usage = RunTyped(L"").err;
  for (const char* word : {"run [--quiet] [--display] [--reason TEXT] [--for DURATION] [--pid PID]",
                           "block", "restore CODE", "show", "help", "--version", "Exit codes"}) {
    EXPECT_THAT(usage, testing::HasSubstr(word));
  }
  for (const wchar_t* word : {L"help", L"-h", L"--help", L"/?", L"-?"}) {
    const Outcome help = RunTyped(word);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
  }
  const Outcome version = RunTyped(L"--version");
  // The pattern has to match the whole output, so nothing may come before or after the three
  // numbers and the line break. The numbers themselves are left open, so that a new version needs
  // no change here.
  EXPECT_THAT(version.out, testing::MatchesRegex("buttonlid [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(fake.power.calls.empty());
}

}  // namespace
