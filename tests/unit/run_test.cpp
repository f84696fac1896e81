// Through the front end, as typed: run: its command line, its command or process or time, the
// machine kept awake, its deadline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "awake_platform.h"
#include "fixtures.h"
#include "leave_outcomes.h"
#include "process_wait.h"

namespace {

using Failures = std::map<std::string, DWORD>;

TEST_F(Command, RunHoldsTheButtonsWhileTheCommandRunsAndPassesOnItsExitCode) {
  for (std::uint32_t exitCode : {0u, 7u, 0xC000013Au}) {
    for (bool quiet : {false, true}) {
      const Row row(std::to_string(exitCode) + (quiet ? " quiet" : ""));
      Machine();
      fake.child.outcome = ChildOutcome(exitCode);
      const Outcome run =
          RunTyped(quiet ? L"run --quiet setup.exe /quiet" : L"run setup.exe /quiet");
      EXPECT_EQ(run.exitCode, static_cast<int>(exitCode));
      EXPECT_EQ(run.out, "") << "standard output is the command's";
      EXPECT_EQ(run.err, quiet ? "" : std::string(kHeldLine) + kBackLine);
      EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{L"setup.exe /quiet"});
      EXPECT_EQ(fake.child.programs, std::vector<std::wstring>{kSystem32 + L"setup.exe"});
      EXPECT_EQ(fake.child.jobNames, std::vector<std::wstring>{L"Global\\buttonlid-job-100-1000"})
          << "named after this run, so that others see the command work after the run ends";
      EXPECT_EQ(fake.child.schemeWhileItRan, (ActionValues{0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    }
  }
}

// What the command gets is the tail of the typed text itself. A line joined again from parsed
// arguments would lose the doubled quotes, the tabs and the blanks at the end, all of which are
// expected back here. From "run   x   a\t\tb  " just run and the blanks before x go.
TEST_F(Command, RunHandsOnTheCommandLineExactlyAsTyped) {
  // Options are run's own up to the first word that is not one, or up to --, which is dropped: in
  // "run --quiet -- x --quiet" the first --quiet is taken by run and the second handed on. In the
  // same way the /? in "run x /?" is the command's and does not ask for run's help.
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
    // The row "run -- --x" is looked up as --x.exe in the system folder, so a program of that name
    // has to be there; without it the row would end in a refusal and never come to the command
    // line.
    fake.files.byPath[kSystem32 + L"--x.exe"] = kProgram;
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Comparing the whole list, not its first entry, also proves that the command was started
    // exactly once.
    EXPECT_EQ(fake.child.commandLines, std::vector<std::wstring>{c.command});
  }
}

// What cannot be run is refused before anything is blocked, with the line that would run it.
TEST_F(Command, RunRefusesWhatItCannotRunBeforeBlocking) {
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
      // What the refusal gives back of the line stays one line that nothing in it can forge or
      // colour: a line break or an escape in an argument is shown, as in a reason.
      {L"run C:\\x\\show-arg.bat \"a\nbuttonlid: b\"",
       "buttonlid: C:\\x\\show-arg.bat is a batch file, whose arguments cmd would read again as "
       "commands; run it through cmd yourself: buttonlid run cmd /c \"C:\\x\\show-arg.bat "
       "\"a\\x0abuttonlid: b\"\"; nothing was changed\n"},
      {L"run tool \x1b[31m",
       "buttonlid: tool is not a program in the folders of PATH; the one in the current folder "
       "runs only when named so: buttonlid run .\\tool \\x1b[31m; nothing was changed\n"},
      {L"run C:\\Tools\\My Apps\\x.exe \"a\rb\"",
       "buttonlid: \"C:\\Tools\\My Apps\\x.exe\" is one path with spaces; put it in quotes: "
       "buttonlid run \"C:\\Tools\\My Apps\\x.exe\" \"a\\x0db\"; nothing was changed\n"},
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
       "buttonlid: run has no option --quite; did you mean --quiet? nothing was changed\n"},
      // A --reason without quotes that took the program: the command begins at a switch, or
      // the reason is a program itself. Otherwise, what was not found is all that is said.
      {L"run --reason cmd /c exit 0",
       "buttonlid: could not find the program /c; --reason took cmd as its text; put the reason "
       "in quotes; nothing was changed\n"},
      {L"run --reason nightly /s x",
       "buttonlid: could not find the program /s; --reason took nightly as its text; put the "
       "reason in quotes; nothing was changed\n"},
      {L"run --reason setup notes.txt",
       "buttonlid: could not find the program notes.txt; --reason took setup as its text; put "
       "the reason in quotes; nothing was changed\n"},
      {L"run --reason nightly robocoy a b",
       "buttonlid: could not find the program robocoy; nothing was changed\n"},
      {L"run --reason nightly /Tools/gone.exe",
       "buttonlid: could not find the program /Tools/gone.exe; nothing was changed\n"},
      {L"run --reason \"cmd /c\" /c",
       "buttonlid: could not find the program /c; nothing was changed\n"},
      {L"run /c exit 0", "buttonlid: could not find the program /c; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.files.byPath[L"tool.exe"] = kProgram;
    fake.files.byPath[L"x.msi"] = "\xD0\xCF\x11\xE0";
    fake.files.byPath[L"C:\\x\\show-arg.bat"] = "@echo [%1]";
    fake.files.byPath[L"C:\\my jobs\\job.ps1"] = "Get-Date";
    fake.files.byPath[L"C:\\x\\notes.exe"] = "hello";
    fake.files.byPath[L"C:\\Tools\\My Apps\\x.exe"] = kProgram;
    fake.files.byPath[L"C:\\Tools\\My.exe"] = kProgram;
    // What Windows answers for a device's name in any folder, and a pipe planted as a program.
    for (const wchar_t* device : {L"COM1.exe", L"con.exe", L"NUL.exe"}) {
      fake.files.byPath[kSystem32 + device] = kProgram;
      fake.files.devices.insert(kSystem32 + device);
    }
    fake.files.byPath[L"C:\\Windows\\NUL.exe"] = kProgram;
    fake.files.devices.insert(L"C:\\Windows\\NUL.exe");
    fake.files.byPath[L"C:\\x\\pipe.exe"] = kProgram;
    fake.files.devices.insert(L"C:\\x\\pipe.exe");
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake.power.calls.empty()) << testing::PrintToString(fake.power.calls);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

TEST_F(Command, RunHelpAndUsage) {
  for (const wchar_t* line : {L"run /?", L"run -?", L"run -h", L"run --help", L"run --quiet /?"}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    const Outcome help = RunTyped(line);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, testing::StartsWith("usage: buttonlid run [--quiet] [--display] [--what "
                                              "LIST] [--on SOURCE] [--reason TEXT]"));
    for (const char* part : {"--quiet", "--display", "--what", "--reason", "--for", "--pid", "PATH",
                             ".\\NAME", "cmd /c", "msiexec /i", "powershell -File", "Exit code"}) {
      EXPECT_THAT(help.out, testing::HasSubstr(part));
    }
    // The codes that the outcomes' table gives, which deployment tools map by number.
    for (const int code : {kExitNothingRan, kExitNotAllPutBack}) {
      EXPECT_THAT(help.out, testing::HasSubstr(" " + std::to_string(code) + " where"));
    }
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(fake.power.calls.empty());
  }
  for (const wchar_t* line : {L"run", L"run --quiet", L"run -- "}) {
    const Row row(testing::PrintToString(std::wstring(line)));
    const Outcome usage = RunTyped(line);
    EXPECT_EQ(usage.exitCode, kExitNothingRan);
    EXPECT_EQ(usage.out, "");
    EXPECT_THAT(usage.err, testing::StartsWith("usage: buttonlid run"));
    EXPECT_TRUE(fake.power.calls.empty());
  }
}

TEST_F(Command, RunFailuresAfterTheHoldWasJoined) {
  const struct {
    const char* what;
    DWORD lockStatus;
    DWORD storeStatus;
    Failures failures;
    bool started;
    const char* err;
    bool childCalled;
    ActionValues scheme;  // afterwards
    int exitCode;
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
       {3, 3, 1, 1, 1, 1},
       kExitNothingRan},
      {"no record",
       0,
       5,
       {},
       true,
       "buttonlid: could not write the record of the hold (status 5); nothing was changed\n",
       false,
       {3, 3, 1, 1, 1, 1},
       kExitNothingRan},
      {"not started",
       0,
       0,
       {},
       false,
       "buttonlid: could not start C:\\Windows\\system32\\missing.exe (status 2)\n",
       true,
       {3, 3, 1, 1, 1, 1},
       kExitNothingRan},
      {"put back fails",
       0,
       0,
       {{"WriteAC balanced lid 1", 6}},
       true,
       "buttonlid: could not put the actions back (status 6); the record stays; put them back "
       "with: buttonlid recover\n"
       "buttonlid: the command's exit code was 0; run exits 17101, as what it held could not all "
       "be put back\n",
       true,
       {3, 3, 0, 1, 1, 1},
       kExitNotAllPutBack},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.hold.lockStatus = c.lockStatus;
    fake.hold.storeStatus = c.storeStatus;
    fake.power.failures = c.failures;
    fake.child.outcome = c.started ? ChildOutcome(0u) : Fail(2u);
    const Outcome run = RunTyped(L"run --quiet missing.exe");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fake.child.commandLines.empty(), !c.childCalled);
    EXPECT_EQ(fake.power.schemes["balanced"], c.scheme);
  }
}

// run's exit code says who failed: the command's own wherever what was held came back, even a
// command's -1; run's code of nothing ran for every refusal and for a command that never started,
// whatever its put-back came to; and its code of not all put back where the work went on.
TEST_F(Command, RunsExitCodeSaysWhoFailed) {
  const Failures putBackFails{{"WriteAC balanced lid 1", 6}};
  const struct {
    const char* what;
    const wchar_t* line;
    std::function<void()> arrange;
    int exitCode;
  } cases[] = {
      {"no command", L"run --quiet", [] {}, kExitNothingRan},
      {"an option that run has not", L"run --quiet --bogus x", [] {}, kExitNothingRan},
      {"--for with --until", L"run --for 1h --until 17:00 x", [] {}, kExitNothingRan},
      {"a program not found", L"run nosuch", [] {}, kExitNothingRan},
      {"a policy", L"run x", [] { fake.power.runPolicies[L"RequireReason"] = 1; }, kExitNothingRan},
      {"--strict before the join", L"run --strict x",
       [] {
         fake.power.policies = {{2, 1}};
       },
       kExitNothingRan},
      {"--strict after the join", L"run --strict x", [] { fake.task.status = 0x80041315; },
       kExitNothingRan},
      {"--strict after the join, whose put-back fails", L"run --strict x",
       [&] {
         fake.task.status = 0x80041315;
         fake.power.failures = putBackFails;
       },
       kExitNothingRan},
      {"a join that fails", L"run x", [] { fake.hold.lockStatus = 258; }, kExitNothingRan},
      {"a command that cannot start", L"run x", [] { fake.child.outcome = Fail(193u); },
       kExitNothingRan},
      {"a command that cannot start, whose put-back fails", L"run x",
       [&] {
         fake.child.outcome = Fail(193u);
         fake.power.failures = putBackFails;
       },
       kExitNothingRan},
      {"the command's own -1", L"run --quiet x",
       [] { fake.child.outcome = ChildOutcome(0xFFFFFFFFu); }, -1},
      {"the command's own -1, beside another run", L"run --quiet x",
       [] {
         RecordAHold(HolderIs::kRunning);
         fake.child.outcome = ChildOutcome(0xFFFFFFFFu);
       },
       -1},
      {"the command's own -1, whose put-back fails", L"run --quiet x",
       [&] {
         fake.child.outcome = ChildOutcome(0xFFFFFFFFu);
         fake.child.whileItRuns = [&] { fake.power.failures = putBackFails; };
       },
       kExitNotAllPutBack},
      {"a time alone, whose put-back fails", L"run --quiet --for 2s",
       [&] { fake.waited.whileWaiting = [&] { fake.power.failures = putBackFails; }; },
       kExitNotAllPutBack},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    c.arrange();
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.empty(), c.exitCode == -1) << "a failure is told; the command's is not";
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
  const struct {
    const wchar_t* line;
    bool modernStandby;
    DWORD policy;
    std::string err;
    std::vector<std::string> events;
  } cases[] = {
      {L"run x", true, 900, kHeldLine + told + kBackLine, {"100 i", "103 i", "201 w", "101 i"}},
      {L"run --quiet x", true, 900, told, {"100 i", "103 i", "201 w", "101 i"}},
      {L"run x",
       true,
       0,
       std::string(kHeldLine) +
           "buttonlid: a policy sets the sleep timeout on battery to never; Windows follows the "
           "policy rather than the scheme\n" +
           kBackLine,
       {"100 i", "103 i", "201 w", "101 i"}},
      {L"run x", false, 900, std::string(kHeldLine) + kBackLine, {"100 i", "101 i"}},
      // Not held where idle is not: the timeout keeps its value, and its policy changes nothing.
      {L"run --quiet --what lid x", true, 900, "", {"100 i", "101 i"}},
      {L"show", true, 900, "", {}},
      {L"block", true, 900, "", {"105 i"}},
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
      EXPECT_EQ(EventLines(event),
                Lines{L"A policy sets the sleep timeout on battery to " +
                      std::wstring(c.policy == 0 ? L"never" : L"900 s") +
                      L"; Windows follows the policy rather than the scheme" +
                      (c.policy == 0 ? L""
                                     : L", so that on battery this machine, which has "
                                       L"Modern Standby, may still go into standby "
                                       L"when idle") +
                      L"."});
    }
  }
}

TEST_F(Command, RunKeepsTheMachineAwakeForTheLifeOfItsHold) {
  // The power request is tried first. If it fails, here with status 120, the thread's state is set
  // in its place and no warning is given. Should that fail too, run warns with the request's
  // status, yet runs the command and exits with 0: a machine that may sleep does not stop the run.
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
    // The command writes into the same log as the calls that keep the machine awake, so that one
    // list shows which came before it and which after.
    fake.child.whileItRuns = [] { fake.awake.log.push_back("child"); };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.warning);
    std::vector<std::string> expected = c.awake;
    // The command's place depends on how many calls came before it. A request that succeeds is one
    // entry, so "child" goes to index 1, between request and end. A failed request and the
    // thread's state are two, so it goes to index 2; where both fail that is the end of the list,
    // as nothing was obtained that must be ended.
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
  // The last row left its entries in the log, so they are removed before block is shown to add
  // none.
  fake.awake.log.clear();
  RunTyped(L"block");
  EXPECT_TRUE(fake.awake.log.empty()) << "block keeps nothing awake";
}

// A handle is let go of once, whichever owner it was moved to: one moved over at once, the one
// moved when its last owner ends.
TEST(OwnedHandles, AreLetGoOfOnceWhereverTheyWereMoved) {
  ResetFake();
  const auto ended = [] {
    return std::count(fake.awake.log.begin(), fake.awake.log.end(), "end request");
  };
  {
    PowerRequest first = std::move(MakePowerRequest(L"first", false).value());
    PowerRequest second = std::move(MakePowerRequest(L"second", false).value());
    second = std::move(first);
    EXPECT_EQ(ended(), 1) << "the request moved over ends at once";
    const PowerRequest last(std::move(second));
    EXPECT_EQ(ended(), 1);
  }
  EXPECT_EQ(ended(), 2);

  fake.waited.processes = {{1, L"C:\\one.exe"}, {2, L"C:\\two.exe"}};
  {
    WaitedProcess first = std::move(OpenProcessToWait(1).value());
    WaitedProcess second = std::move(OpenProcessToWait(2).value());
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
  fake.child.outcome = ChildOutcome(7);
  const Outcome run = RunTyped(L"run --for 2s x");
  EXPECT_EQ(run.exitCode, 7);
  const ActionValues zeros{}, back{3, 3, 1, 1, 1, 1};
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
  EXPECT_EQ(fake.guard.ctrlC, CtrlC::kTheCommand) << "Ctrl+C stays the command's";
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"})) << "the deadline's leave";
}

// A put-back that fails at the deadline of --for is run's failure, whatever the command's exit
// code, with a command or without; the command's code is told once it has ended.
TEST_F(Command, AFailedPutBackAtTheDeadlineIsNotAllPutBack) {
  const std::string failed =
      "buttonlid: could not put the actions back (status 6); the record stays; put them back "
      "with: buttonlid recover\n";
  const struct {
    const wchar_t* line;
    std::string err;
  } cases[] = {
      {L"run --quiet --for 2s x",
       failed + "buttonlid: the command's exit code was 7; run exits 17101, as what it held could "
                "not all be put back\n"},
      {L"run --quiet --for 2s", failed},
  };
  for (const auto& c : cases) {
    const Row row(Narrow(c.line));
    Machine();
    fake.child.seconds = 5;
    fake.child.outcome = ChildOutcome(7);
    fake.power.failures = {{"WriteAC balanced lid 1", 6}};
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, kExitNotAllPutBack);
    EXPECT_EQ(run.err, c.err);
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
    // The deadline of 2 s falls on second 1, which is when the lock starts to be refused, so the
    // first try to leave fails. With lockedUntil 3, seconds 1 and 2 are refused and second 3
    // succeeds.
    fake.child.beforeEachSecond = [lockedUntil](int second) {
      fake.hold.lockStatus = second >= 1 && second < lockedUntil ? 258 : 0;
    };
    // For the row with 5 the lock is refused through the last look and no later second would free
    // it. This frees it, so that the leave at the end can put the actions back.
    fake.child.once = [] { fake.hold.lockStatus = 0; };
    const Outcome run = RunTyped(L"run --quiet --for 2s x");
    EXPECT_EQ(run.exitCode, 0);
    const ActionValues zeros{}, back{3, 3, 1, 1, 1, 1};
    // It starts as held throughout and is then filled with the old values from the second that the
    // lock is free: three zeros and two back for 3. For 5 the loop does nothing, and the actions
    // come back after the last look.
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
    // The change comes in the second wait of three, when the hold has long set its zeros and there
    // is still time left to notice it. Index 2 is the lid on mains, as the message says.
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
  // heldMs is the time that must pass on the fake clock. A process that ends after 2500 ms ends
  // the wait in the middle of a second, so 2500 is expected and not 3000. Durations are told in
  // their largest units, whatever was typed: 60s as 1m, 61m as 1h1m, 25h as 1d1h.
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
      {L"run --for 25h", 0, false, 90000000, "for 1d1h"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.waited.processes[4321] = L"C:\\Windows\\setup.exe";
    const std::uint64_t start = fake.waited.clockMs;
    if (c.endsAfterMs != 0) fake.waited.endsAtMs = start + c.endsAfterMs;
    Holder entry{};
    // It begins as the value that is not expected, so that the check after the run fails if the
    // wait was never reached.
    CtrlC ctrlC = CtrlC::kTheCommand;
    fake.waited.whileWaiting = [&] {
      // The entry and the Ctrl+C setting are copied during the wait, as the hold is over by the
      // time RunTyped returns.
      entry = fake.hold.Record().holders[0];
      ctrlC = fake.guard.ctrlC;
      EXPECT_EQ(fake.power.schemes["balanced"], ActionValues{}) << "held while it waits";
      fake.guard.ctrlCCame = c.ctrlC;
    };
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "buttonlid: the buttons and the lid do nothing " + std::string(c.until) +
                           "; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n" + kBackLine);
    EXPECT_EQ(fake.waited.clockMs - start, c.heldMs);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    EXPECT_TRUE(fake.child.programs.empty()) << "no command is started";
    EXPECT_EQ(ctrlC, CtrlC::kThisProcess) << "Ctrl+C ends the hold";
    const bool waits = std::wstring(c.line).find(L"--pid") != std::wstring::npos;
    // A process waited for is recorded by its id, with its program's path where a command would
    // stand. A hold for a time alone leaves both empty, and has no process handle to close.
    EXPECT_EQ(entry.waitedFor, waits ? 4321u : 0u);
    EXPECT_EQ(std::u16string(entry.command), waits ? u"C:\\Windows\\setup.exe" : u"");
    EXPECT_EQ(fake.waited.closed, waits ? 1 : 0);
    EXPECT_EQ(fake.awake.reason,
              waits ? L"buttonlid holds the power button, lid and sleep button while process 4321 "
                      L"runs: C:\\Windows\\setup.exe"
                    : L"buttonlid holds the power button, lid and sleep button for a time");
  }
}

// --until ends the hold when the wall clock shows the time, looked at each second: a clock set
// forward meanwhile ends it at once, as the clock then shows the time. Here local time is UTC+1.
TEST_F(Command, RunUntilATimeEndsTheHoldWhenTheClockShowsIt) {
  constexpr std::uint64_t kNoon = 134423280000000000;  // 2026-12-21 12:00:00 UTC: 13:00 there
  constexpr std::uint64_t kSecond = 10000000;
  const struct {
    const wchar_t* line;
    std::uint64_t jumpAtSecond;  // the clock is set an hour forward then; 0: never
    int heldSeconds;             // the deadline's
    int heldLooks;               // the looks at each second while the hold stands
  } cases[] = {
      {L"run --until 13:00:02 x", 0, 2, 1},
      {L"run --until 2026-12-21T13:00:03 x", 0, 3, 2},
      {L"run --until 13:30 x", 1, 1800, 0},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.zone.offsetMinutes = 60;
    fake.hold.now = kNoon;
    fake.child.seconds = 5;
    fake.child.outcome = ChildOutcome(7);
    Holder entry{};
    fake.child.beforeEachSecond = [&](int second) {
      if (second == 0) entry = fake.hold.Record().holders[0];
      fake.hold.now += kSecond + (second + 1u == c.jumpAtSecond ? 3600 * kSecond : 0);
    };
    const std::wstring until = std::wstring(c.line).substr(12, std::wstring(c.line).size() - 14);
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, 7) << "the command's";
    const ActionValues zeros{}, back{3, 3, 1, 1, 1, 1};
    std::vector<ActionValues> expected(5, back);
    for (int second = 0; second < c.heldLooks; ++second) expected[second] = zeros;
    EXPECT_EQ(fake.child.eachSecond, expected);
    EXPECT_EQ(run.err, "buttonlid: the buttons and the lid do nothing until the command ends or " +
                           Narrow(until.c_str()) +
                           " at the latest; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n"
                           "buttonlid: the time given with --until is up: the buttons and the lid "
                           "are back while the command goes on: 3, 3, 1, 1, 1, 1\n");
    EXPECT_EQ(entry.until - entry.since, c.heldSeconds * kSecond) << "status shows the deadline";
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Without a command, --until holds until the clock shows the time.
TEST_F(Command, RunUntilATimeWithoutACommandHoldsUntilThen) {
  constexpr std::uint64_t kNoon = 134423280000000000;  // 2026-12-21 12:00:00 UTC
  Machine();
  fake.hold.now = kNoon;
  const std::uint64_t start = fake.waited.clockMs;
  // The wall clock as it is once the wait of a second that begins here has passed.
  fake.waited.whileWaiting = [start] {
    // A millisecond is 10000 units of 100 ns. The first wait begins at start and sets the clock to
    // 12:00:01, the third begins 2000 ms later and sets it to 12:00:03, at which the hold ends;
    // hence the 3000 ms below.
    fake.hold.now = kNoon + (fake.waited.clockMs + 1000 - start) * 10000;
  };
  const Outcome run = RunTyped(L"run --until 12:00:03");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "buttonlid: the buttons and the lid do nothing until 12:00:03; they were 3, 3, 1, 1, "
            "1, 1 (settings code 00331111)\n" +
                std::string(kBackLine));
  EXPECT_EQ(fake.waited.clockMs - start, 3000u);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

// The held line, and event 100 in the same words, tell only the deadline that ends the hold first,
// as the times make it, with what it cuts short of what was asked; a time of day that has come
// today already is tomorrow's, by the local day; and the display where it is kept on. With
// --quiet, only the cut of what was asked is told.
TEST_F(Command, TheHeldLineTellsTheDeadlineThatEndsTheHoldOnce) {
  // 2026-12-21 15:28:00 UTC.
  constexpr std::uint64_t kAt1528 = 134423280000000000 + (3 * 3600 + 28 * 60) * 10000000ull;
  const std::string capped =
      "until the command ends, for 2h at most, as the policy MaxHoldMinutes sets";
  const std::string cut = "buttonlid: the policy MaxHoldMinutes ends this hold after 2h";
  const struct {
    const wchar_t* line;
    std::int32_t offsetMinutes;  // of the local time
    bool capped;                 // MaxHoldMinutes 120
    std::string until;           // what the held line says after "do nothing "
    std::string quiet;           // all that --quiet says
  } cases[] = {
      {L"run --until 23:59 x", 0, true, capped + ", not until 23:59 as --until asks",
       cut + ", not until 23:59 as --until asks\n"},
      {L"run --until 16:00 x", 0, true, "until the command ends or 16:00 at the latest", ""},
      // Both at once: --until's, as it was typed.
      {L"run --until 17:28 x", 0, true, "until the command ends or 17:28 at the latest", ""},
      {L"run --for 3h x", 0, true, capped + ", not 3h as --for asks",
       cut + ", not 3h as --for asks\n"},
      {L"run x", 0, true, capped, ""},
      {L"run --until 07:05 x", 0, false, "until the command ends or 07:05 tomorrow at the latest",
       ""},
      {L"run --until 15:28:01 x", 0, false, "until the command ends or 15:28:01 at the latest", ""},
      {L"run --until 15:28 x", 0, false, "until the command ends or 15:28 tomorrow at the latest",
       ""},
      {L"run --until 07:05 x", 0, true, capped + ", not until 07:05 tomorrow as --until asks",
       cut + ", not until 07:05 tomorrow as --until asks\n"},
      // 01:28 on the 22nd there: 23:00 is today's, though it is the 22nd in UTC and now the 21st.
      {L"run --until 23:00 x", 600, false, "until the command ends or 23:00 at the latest", ""},
      // 23:28 on the 21st there: 00:30 is tomorrow's, the 22nd, though it is still the 21st in
      // UTC.
      {L"run --until 00:30 x", 480, false, "until the command ends or 00:30 tomorrow at the latest",
       ""},
      // A date says its day.
      {L"run --until 2026-12-22T07:05 x", 0, false,
       "until the command ends or 2026-12-22T07:05 at the latest", ""},
      {L"run --display x", 0, false, "until the command ends, with the display kept on", ""},
      {L"run --display --until 07:05 x", 0, true,
       capped + ", not until 07:05 tomorrow as --until asks, with the display kept on",
       cut + ", not until 07:05 tomorrow as --until asks\n"},
  };
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      const Row row(Narrow(c.line) + " at offset " + std::to_string(c.offsetMinutes) +
                    (c.capped ? ", capped" : "") + (quiet ? ", quiet" : ""));
      Machine();
      fake.hold.now = kAt1528;
      fake.zone.offsetMinutes = c.offsetMinutes;
      if (c.capped) fake.power.runPolicies[L"MaxHoldMinutes"] = 120;
      std::wstring line = c.line;
      if (quiet) line.insert(4, L"--quiet ");
      const Outcome run = RunTyped(line);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      if (quiet) {
        EXPECT_EQ(run.err, c.quiet);
      } else {
        EXPECT_EQ(run.err, "buttonlid: the buttons and the lid do nothing " + c.until +
                               "; they were 3, 3, 1, 1, 1, 1 (settings code 00331111)\n" +
                               kBackLine);
      }
      ASSERT_FALSE(fake.events.empty());
      EXPECT_EQ(Narrow(fake.events[0].strings[0]),
                "The power button, the lid and the sleep button do nothing " + c.until + ".");
    }
  }
}

// A time that --until cannot come to is refused before anything is written.
TEST_F(Command, RunUntilATimeThatCannotComeIsRefused) {
  const struct {
    const wchar_t* line;
    std::optional<std::int32_t> zone;
    const char* err;
  } cases[] = {
      {L"run --until 2020-01-01T00:00 x", 0,
       "buttonlid: 2020-01-01T00:00 has passed; nothing was changed\n"},
      {L"run --until 2026-12-21T12:00", 0,
       "buttonlid: 2026-12-21T12:00 has passed; nothing was changed\n"},
      {L"run --until 2030-01-01T00:00", 0,
       "buttonlid: 2030-01-01T00:00 is more than a year ahead, and a hold lasts a year at most; "
       "nothing was changed\n"},
      {L"run --until 25:00", 0,
       "buttonlid: --until takes a local time such as 14:30, 14:30:15 or 2026-12-24T14:30, not "
       "25:00; nothing was changed\n"},
      {L"run --until 14:00 --for 1h x", 0,
       "buttonlid: --for and --until both give the end of the hold; give one of them; nothing was "
       "changed\n"},
      {L"run --until 14:00", std::nullopt,
       "buttonlid: the local time zone cannot be read; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.line)));
    Machine();
    fake.hold.now = 134423280000000000;  // 2026-12-21 12:00:00 UTC
    fake.zone.offsetMinutes = c.zone;
    const Outcome run = RunTyped(c.line);
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake.power.calls.empty());
    EXPECT_FALSE(fake.hold.Exists());
    EXPECT_TRUE(fake.events.empty());
  }
}

// A process that --pid cannot wait for is refused before anything is blocked.
TEST_F(Command, RunRefusesAProcessThatItCannotWaitFor) {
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
    EXPECT_EQ(run.exitCode, kExitNothingRan);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake.power.calls.empty());
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A command that works outside its job is told of, also when quiet, on standard error and in the
// trail, and the run's entry says that it holds while it runs only.
TEST_F(Command, ARunWhoseCommandWorksOutsideItsJobSaysSo) {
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
    fake.child.whileItRuns = [&] { flags = fake.hold.Record().holders[0].flags; };
    const Outcome run = RunTyped(L"run --quiet x");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(flags & kHolderOutsideJob, c.said != nullptr ? kHolderOutsideJob : 0u);
    if (c.said == nullptr) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}));
      continue;
    }
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - consequence.size()), consequence) << run.err;
    ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "202 w", "101 i"}));
    EXPECT_EQ(EventLines(fake.events[1]),
              (Lines{L"A run's command works outside its job: the run holds while it runs only.",
                     L"run: the run of process 100 (MACHINE\\admin, session 1)",
                     L"why: " + std::wstring(run.err.begin() + 11,
                                             run.err.begin() + run.err.find("; the hold")),
                     L"if it is ended: the actions come back while its command may work on"}));
  }
}

// A command too long for the record is cut between characters: a surrogate pair that ends at the
// cut is kept whole, and one that the cut would split is left out whole.
TEST_F(Command, RunCutsALongCommandBetweenCharacters) {
  const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
  // With N for kCommandChars, at most N - 1 units are recorded. A pair that begins at N - 3 fills
  // the last two of them and is kept. One that begins at N - 2 would have its second half beyond
  // the cut, so N - 2 units remain and the entry is one shorter than it could be.
  const struct {
    const char* what;
    std::size_t before;  // the units of the command before the pair
    std::size_t recorded;
  } cases[] = {
      {"a pair that ends at the cut", kCommandChars - 3, kCommandChars - 1},
      {"a pair across the cut", kCommandChars - 2, kCommandChars - 2},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    // The "x " at the front is two of the units counted by before, hence the - 2. The y behind the
    // pair makes the first command N units long, one too many, so that both rows are really cut
    // and carry the flag.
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
    // The whole reason is compared, which also proves that /password secret is not in it and that
    // the quotes around the given text were taken off.
    EXPECT_EQ(fake.awake.reason,
              c.requested +
                  L" - buttonlid holds the power button, lid and sleep button while this runs: " +
                  kSystem32 + L"x.exe");
  }
}

TEST_F(Command, RunTellsOfAHeldActionSetMeanwhileOnceAndKeepsIt) {
  // Three seconds give run more than one look at the changed lid, so a message repeated at each
  // look would show.
  fake.child.seconds = 3;
  fake.child.whileItRuns = [] { fake.power.schemes["balanced"][2] = 2; };
  const Outcome run = RunTyped(L"run x");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, std::string(kHeldLine) +
                         "buttonlid: the lid on mains was set to 2 (hibernate) while the command "
                         "runs; it keeps that value\n"
                         "buttonlid: the buttons and the lid are back: 3, 3, 2, 1, 1, 1\n");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}));
}

// The end of the session is listened for while the command runs; at that end the put-back waits
// less for the lock, since Windows ends the process about 5 s after a close.
TEST_F(Command, RunAtTheEndOfTheSessionWaitsLessForTheLock) {
  for (bool sessionEnds : {false, true}) {
    const Row row(sessionEnds ? "the session ends" : "the command ends");
    Machine();
    // The session ends from inside the running command, so the put-back happens there. Once the
    // command returns, run finds the hold already left and must not tell of it again. The shorter
    // wait for the lock is 3 s in place of the usual 10.
    fake.child.whileItRuns = [sessionEnds] {
      EXPECT_TRUE(fake.guard.sessionEnd) << "the end of the session is listened for";
      if (sessionEnds) EndTheSession();
    };
    RunTyped(L"run --quiet x");
    EXPECT_EQ(fake.hold.lastLockWaitMs, sessionEnds ? 3000u : 10000u);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
    EXPECT_EQ(EventIds(), (std::vector<std::string>{"100 i", "101 i"}))
        << "the end's own leave is told, once";
    if (sessionEnds) --fake.guard.phaseDepth;  // kept by the end: the process would end
  }
}

// The settings code gives each action one hexadecimal digit behind two zeros, so 10 to 15 become A
// to F. Written in decimal they would take two digits each and could not be told apart again.
TEST_F(Command, RunCodesAboveNineComeBackWhole) {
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

// The line that says they are back tells what each held scheme reads after the put-back: a scheme
// made active meanwhile is told by name with its own (an action set meanwhile, with its new value,
// in RunTellsOfAHeldActionSetMeanwhileOnceAndKeepsIt).
TEST_F(Command, RunSaysWhatEachHeldSchemeReadsOnceTheyAreBack) {
  const std::string both =
      "3, 3, 1, 1, 1, 1 in Balanced (5c4e0000-fa4e-0000-0000-000000000000); "
      "4, 4, 4, 4, 4, 4 in " +
      Narrow(SchemeIdText(FakeSchemeId("presentation")));
  const auto switched = [] { fake.power.activeScheme = "presentation"; };
  const struct {
    const char* what;
    const wchar_t* line;
    std::function<void()> meanwhile;
    std::string lastLine;
    std::function<void()> before = nullptr;
  } cases[] = {
      {"nothing changed", L"run x", nullptr, kBackLine},
      // Its sleep timeout comes back too, but the line tells the actions' values alone.
      {"a scheme that an ended run held idle alone in, adopted", L"run x", nullptr, kBackLine,
       [] {
         RecordAHold(HolderIs::kEnded);
         fake.hold.ChangeRecord([](HoldRecord& record) {
           record.holders[0].what = Holds(What::kIdle);
           record.schemes[0] = {
               FakeSchemeId("presentation"), {4, 4, 4, 4, 4, 4}, 600, Holds(What::kIdle)};
         });
         fake.power.schemes["balanced"] = {3, 3, 1, 1, 1, 1};
         fake.power.modernStandby = true;
         fake.power.sleepAfter["presentation"] = 0;
       }},
      {"a scheme made active", L"run x", switched,
       "buttonlid: the buttons and the lid are back: " + both + "\n"},
      {"a scheme made active, to the deadline", L"run --for 3s x", switched,
       "buttonlid: the time given with --for is up: the buttons and the lid are back while the "
       "command goes on: " +
           both + "\n"},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    Machine();
    fake.child.seconds = 5;
    fake.child.whileItRuns = c.meanwhile;
    if (c.before) c.before();
    const std::string err = RunTyped(c.line).err;
    EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), c.lastLine);
  }
}

TEST_F(Command, RunFromActionsThatAlreadyDoNothingRunsTheCommand) {
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  fake.child.outcome = ChildOutcome(7);
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(fake.hold.Exists());
}

}  // namespace
