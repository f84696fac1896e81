// Through the front end, as typed: What holds for every verb: refusals, help, policies, the write
// phases and the start-up task.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "leave_outcomes.h"
#include "run_line.h"

namespace {

using Failures = std::map<std::string, DWORD>;

// The failures that block and run share: each says what could not be done, with its status, and
// leaves the scheme as it was. Run prints nothing on standard output.
TEST_F(Command, BlockAndRunFailAlikeAndLeaveTheSchemeAsItWas) {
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
    for (const wchar_t* verb : {L"block", L"run x"}) {
      const Row row(std::string(c.what) + ", " + testing::PrintToString(std::wstring(verb)));
      Machine();
      fake.power.failures = c.failures;
      fake.power.schemes["balanced"] = c.scheme;
      const Outcome outcome = RunTyped(verb);
      const bool block = verb == std::wstring(L"block");
      EXPECT_EQ(outcome.exitCode, block ? -1 : kExitNothingRan);
      EXPECT_EQ(outcome.out, block ? std::string("block\n0\n") + c.blockOut : "");
      EXPECT_EQ(outcome.err, c.err);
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
    fake.power.failures = {{"WriteDC balanced power 0", 5}, {"WriteAC balanced power 3", 6}};
    const Outcome outcome = RunTyped(verb);
    EXPECT_EQ(outcome.exitCode, verb == std::wstring(L"block") ? -1 : kExitNothingRan);
    EXPECT_EQ(outcome.err,
              "buttonlid: could not set the actions to do nothing (status 5); nor put them back "
              "(status 6); restore them with: buttonlid restore 00331111\n");
  }
}

// Refusals print at most the echo line, exit with -1 (run with its code of nothing ran) and never
// reach the power scheme.
TEST_F(Command, RefusalsLeaveThePowerSchemeAlone) {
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
      {L"recvoer", "recvoer\n", "buttonlid: recvoer is not a command; did you mean recover?"},
      {L"shwo", "shwo\n", "buttonlid: shwo is not a command; did you mean show?"},
      {L"rnu", "rnu\n", "buttonlid: rnu is not a command; did you mean run?"},
      {L"stat", "stat\n", "buttonlid: stat is not a command; did you mean status?"},
      {L"rest", "rest\n", "buttonlid: rest is not a command; did you mean restore?"},
      {L"REC", "REC\n", "buttonlid: REC is not a command; did you mean recover?"},
      {L"re", "re\n", "buttonlid: re is not a command; the commands are run,"},  // restore, recover
      {L"s", "s\n", "buttonlid: s is not a command; the commands are run,"},     // show, status
      {L"hold", "hold\n", "buttonlid: hold is not a command; the commands are run,"},
      // A word too many, or an option that the verb does not have, is one line, as a word that
      // is no command is.
      {L"status extra", "",
       "buttonlid: status takes no words but --json; extra is a word too "
       "many\n"},
      {L"status --jsno", "", "buttonlid: status has no option --jsno; did you mean --json?\n"},
      {L"status --JSON", "", "buttonlid: status has no option --JSON; did you mean --json?\n"},
      {L"status -x", "", "buttonlid: status has no option -x; it takes no words but --json\n"},
      {L"status --json --json", "",
       "buttonlid: status takes no words but --json; --json is a word too many\n"},
      {L"show extra", "show\n", "buttonlid: show takes no words; extra is a word too many\n"},
      {L"show --json", "show\n", "buttonlid: show takes no words; --json is a word too many\n"},
      {L"--version x", "", "buttonlid: --version takes no words; x is a word too many\n"},
      {L"help stat", "", "buttonlid: stat is not a command; did you mean status?"},
      {L"help hold", "", "buttonlid: hold is not a command; the commands are run,"},
      {L"help run status", "",
       "buttonlid: help takes one command at most; status is a word too many\n"},
      {L"-? run status", "",
       "buttonlid: help takes one command at most; status is a word too many\n"},
      {L"run --for 2h --for 3h x", "", "buttonlid: --for is given twice; give it once;"},
      {L"\"\"", "\n", "buttonlid:  is not a command; the commands are run, block, restore, "},
      {L"restore", "restore\n", "usage: buttonlid restore CODE\n\n"},
      {L"restore 00331111 more", "restore\n",
       "buttonlid: restore takes one settings code; more is a word too many\n"},
      {L"restore 3346705", "restore\n", "buttonlid: a settings code is"},
      {L"restore 00-31111", "restore\n", "buttonlid: a settings code is"},
      {L"restore \"\"", "restore\n", "buttonlid: a settings code is"},
      {L"restore 003311112", "restore\n", "buttonlid: a settings code is"},
      {L"restore 00331111junk", "restore\n", "buttonlid: a settings code is"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.exitCode, std::wstring(c.line).rfind(L"run ", 0) == 0 ? kExitNothingRan : -1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_THAT(outcome.err, testing::StartsWith(c.err));
    if (std::string(c.err).rfind("buttonlid: ", 0) == 0) {
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "one line";
    }
    EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
  }
}

// A verb used wrongly prints its own usage, never the whole of them: the few lines that would
// have helped, where the top usage's twenty would hide them.
TEST_F(Command, AVerbUsedWronglyPrintsItsOwnUsageOnly) {
  const struct {
    const wchar_t* line;
    const wchar_t* usage;  // the help whose usage it prints, or null for run's short one
  } cases[] = {
      {L"restore", L"help restore"},
      {L"run", nullptr},
      {L"run --quiet --what lid", nullptr},
      {L"run -- ", nullptr},
  };
  const std::string shortUsage =
      "usage: buttonlid run [OPTIONS] [--] COMMAND [ARGUMENTS...]\n"
      "       buttonlid run [OPTIONS] --for DURATION | --until TIME | --pid PID\n"
      "(buttonlid help run tells the options and what each does)\n";
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    const std::string usage = c.usage != nullptr ? RunTyped(c.usage).out : shortUsage;
    const Outcome outcome = RunTyped(c.line);
    // run's own code for nothing ran; the other verbs' -1.
    EXPECT_EQ(outcome.exitCode, c.usage != nullptr ? -1 : kExitNothingRan);
    EXPECT_EQ(outcome.err, usage);
    EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 6) << "a few lines";
    EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
  }
}

// A word that a refusal quotes back is cut to fit a line, between characters: 40,000 of them
// would be a screenful, and half of a pair is no character.
TEST_F(Command, ARefusalQuotesATypedWordBackInOneLine) {
  const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  const std::string notACommand = " is not a command; the commands are run,";
  const struct {
    std::wstring line;
    std::string err;
  } cases[] = {
      {L"help " + std::wstring(40000, L'x'),
       "buttonlid: " + std::string(60, 'x') + "..." + notACommand},
      {L"help " + std::wstring(60, L'x'), "buttonlid: " + std::string(60, 'x') + notACommand},
      {L"help " + std::wstring(59, L'x') + pair,
       "buttonlid: " + std::string(59, 'x') + "..." + notACommand},
      {L"help " + std::wstring(58, L'x') + pair + L"x",
       "buttonlid: " + std::string(58, 'x') + "??..." + notACommand},
      {L"show " + std::wstring(61, L'y'),
       "buttonlid: show takes no words; " + std::string(60, 'y') + "... is a word too many\n"},
      {L"run --what " + std::wstring(5000, L'z') + L" x",
       "buttonlid: --what takes lid, power-button, sleep-button, idle or display, or several of "
       "them joined by commas, each once, such as lid,idle; not " +
           std::string(60, 'z') + "...; nothing was changed\n"},
      {L"run " + std::wstring(5000, L'w'), "buttonlid: could not find the program " +
                                               std::string(60, 'w') + "...; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.err.substr(0, 80));
    Machine();
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.exitCode, c.line.rfind(L"run ", 0) == 0 ? kExitNothingRan : -1);
    EXPECT_THAT(outcome.err, testing::StartsWith(c.err));
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "one line";
  }
}

// Help after any verb, or help before it, is that verb's help, on standard output, and changes
// nothing: a block /? that took the buttons away would be a trap.
TEST_F(Command, HelpAfterAnyVerbIsThatVerbsHelpAndChangesNothing) {
  for (const wchar_t* verb : {L"block", L"restore", L"show", L"status", L"recover", L"run"}) {
    const std::string usage = RunTyped(std::wstring(verb) + L" /?").out;
    EXPECT_THAT(usage, testing::StartsWith("usage: buttonlid " + Narrow(verb)));
    const std::wstring word = verb;
    for (const std::wstring& line : {word + L" -?", word + L" -h", word + L" --help",
                                     L"help " + word, L"--help " + word, L"/? " + word}) {
      const Row row(testing::PrintToString(line));
      Machine();
      const Outcome help = RunTyped(line);
      EXPECT_EQ(help.exitCode, 0);
      EXPECT_EQ(help.out, usage);
      EXPECT_EQ(help.err, "");
      EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
      EXPECT_FALSE(fake.hold.Exists());
    }
  }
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
  const char* const lidLine =
      "buttonlid: a policy sets the lid on battery to 1 (sleep); Windows follows the policy rather "
      "than the scheme, so that action still happens\n";
  // A run that leaves an action alone is told nothing of a policy over it.
  const struct {
    const wchar_t* line;
    std::string out;
    int exitCode;
    std::string err;
    std::vector<std::wstring> events;
  } cases[] = {
      {L"show", "show\n3, 3, 1, 1, 1, 1\n00331111\n", 3346705, lines, {}},
      {L"block", "block\n0\n1\n2\n3, 3, 1, 1, 1, 1\n00331111\n", 3346705, lines, {}},
      {L"run x", "", 0, std::string(kHeldLine) + lines + kBackLine, events},
      {L"run --quiet --what lid x", "", 0, lidLine, {events[0]}},
      {L"run --quiet --what power-button,idle x", "", 0, "", {}},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.power.policies = {{3, 1}, {4, 0}, {5, 3}};
    const Outcome outcome = RunTyped(c.line);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, c.err);
    std::vector<std::wstring> policyEvents;
    for (const FakeEvent& event : fake.events) {
      // Its first line is all of it: 201 has no fields.
      if (event.id == 201) policyEvents.push_back(event.strings.at(0));
    }
    EXPECT_EQ(policyEvents, c.events);
  }
}

TEST_F(Command, ALockThatIsNotOursIsRefusedAtOnce) {
  fake.hold.lockStatus = 5;
  fake.hold.lockNotOurs = true;
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, kExitNothingRan);
  EXPECT_EQ(run.err,
            "buttonlid: the lock that runs share is taken by something that is not buttonlid's; "
            "nothing was changed\n");
  EXPECT_EQ(Writes(), 0);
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
    fake.hold.ChangeRecord([](HoldRecord& record) { record.flags = kStartupTaskMayStand; });
    if (c.unreadable) fake.hold.CutShort();
    if (!c.unreadable) fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};  // set back by hand
    fake.task.tasks[kTaskPath] = L"<Task/>";
    RunTyped(c.line);
    EXPECT_FALSE(fake.hold.Exists());
    EXPECT_TRUE(fake.task.tasks.empty());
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
    fake.power.beforeWrite = [] { EXPECT_EQ(fake.guard.phaseDepth, 1); };
    RunTyped(c.line);
    EXPECT_GT(Writes(), 0);
    if (!fake.child.commandLines.empty()) {
      EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 4, 4, 4, 4}));
      EXPECT_NE(std::find(fake.power.calls.begin(), fake.power.calls.end(),
                          "WriteAC presentation power 0"),
                fake.power.calls.end())
          << "the scheme followed into was written";
    }
  }
}

// Every option that run takes is named, with what it takes, in the top usage, in run's own usage
// and help, and in the list of the verbs in docs/using.md: none drifts out of them.
TEST_F(Command, EveryRunOptionIsInTheUsageTheHelpAndTheDocs) {
  const std::string usage = RunTyped(L"help").out;
  const std::string help = RunTyped(L"run --help").out;
  std::string verbList;
  if (*BUTTONLID_USING_MD != '\0') {
    std::ifstream file(BUTTONLID_USING_MD);
    ASSERT_TRUE(file) << BUTTONLID_USING_MD;
    std::getline(file, verbList, '\0');
    const std::size_t verbs = verbList.find("\n## The verbs\n");
    ASSERT_NE(verbs, std::string::npos);
    verbList = verbList.substr(verbs, verbList.find("\n## ", verbs + 1) - verbs);
  }
  for (const RunOption& option : RunOptionsTable()) {
    const std::string named =
        Narrow(option.name) + (option.value != nullptr ? " " + Narrow(option.value) : "");
    EXPECT_THAT(usage, testing::HasSubstr(named)) << "the top usage";
    EXPECT_THAT(help, testing::HasSubstr(named)) << "run's usage";
    EXPECT_THAT(help, testing::HasSubstr("\n  " + Narrow(option.name) + " ")) << "run's help";
    if (!verbList.empty()) {
      EXPECT_THAT(verbList, testing::HasSubstr(named)) << "docs/using.md";
    }
  }
}

// The words of `text` that begin with --, such as "--quiet", and "--" alone.
std::vector<std::string> DashWords(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// And the other way: what run's usages and help name as its options, each one described once, is
// an option that its table has, so that none stays named once it has gone.
TEST_F(Command, RunsUsagesNameNoOptionButThoseThatItTakes) {
  std::vector<std::string> names = {"--"};
  for (const RunOption& option : RunOptionsTable()) names.push_back(Narrow(option.name));
  const std::string top = RunTyped(L"help").out;
  const std::string help = RunTyped(L"help run").out;
  for (const std::string& text :
       {top.substr(0, top.find("buttonlid block")), help, RunTyped(L"run").err}) {
    for (const std::string& word : DashWords(text)) {
      EXPECT_TRUE(std::find(names.begin(), names.end(), word) != names.end()) << word << " in\n"
                                                                              << text;
    }
  }
  for (const std::string& name : names) {
    std::size_t described = 0;
    for (std::size_t at = help.find("\n  " + name + " "); at != std::string::npos;
         at = help.find("\n  " + name + " ", at + 1)) {
      ++described;
    }
    EXPECT_EQ(described, 1u) << name;
  }
}

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
  const std::string usage = RunTyped(L"").err;
  for (const char* word :
       {"run [--quiet] [--display] [--what LIST] [--on SOURCE] [--reason TEXT] [--strict]",
        "[--for DURATION | --until TIME | --pid PID]", "block", "restore CODE", "show", "help",
        "--version", "Exit codes"}) {
    EXPECT_THAT(usage, testing::HasSubstr(word));
  }
  for (const wchar_t* word : {L"help", L"-h", L"--help", L"/?", L"-?", L"help /?"}) {
    const Outcome help = RunTyped(word);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
  }
  const Outcome version = RunTyped(L"--version");
  const std::string name = "buttonlid ";
  EXPECT_EQ(version.out.substr(0, name.size()), name);
  EXPECT_TRUE(version.out.size() > name.size() && version.out.back() == '\n' &&
              IsVersion(version.out.substr(name.size(), version.out.size() - name.size() - 1)))
      << version.out;
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(fake.power.calls.empty());
}

}  // namespace
