// The end of a run's part in the hold: what each way of leaving writes in the event log, wherever
// the leave happens, and whatever the command's exit code.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fixtures.h"

namespace {

const std::wstring kProgramPath = L"C:\\Windows\\system32\\x.exe";

std::vector<std::wstring> EventTexts() {
  std::vector<std::wstring> texts;
  for (const FakeEvent& event : fake.events) texts.push_back(event.text);
  return texts;
}

// The failure that an event 300 tells, as standard error said it after "buttonlid: ".
std::wstring FailureOf(const FakeEvent& event) {
  const std::wstring field = L"\nfailure: ";
  const std::size_t at = event.text.find(field);
  return at == std::wstring::npos ? L"" : event.text.substr(at + field.size());
}

// Where a leave happens: when the command has ended, at the deadline of --for while it goes on,
// or when the console or the session ends while it runs, or as it starts, before run has told of
// the hold in the log.
enum class At { kTheEnd, kTheDeadline, kAnEarlyEnd, kAnEarlyEndAtTheStart };

// Each way of leaving writes the same events wherever it happens and whatever the command
// returned; and run exits -1 for those that are its failure, whatever the command returned.
TEST(Leave, WritesTheSameEventsWhateverTheCommandsExitCode) {
  const struct {
    const char* what;
    std::function<void()> before;     // arranged before the run joins
    std::function<void()> meanwhile;  // while the command runs, before the leave
    std::vector<std::string> events;  // the leave's, after event 100
    bool fails;                       // run exits -1
  } cases[] = {
      {"back", [] {}, [] {}, {"101 i"}, false},
      {"another run holds", [] { RecordAHold(HolderIs::kRunning); }, [] {}, {"102 i"}, false},
      {"back but the record stays",
       [] { fake.hold.removeStatus = 5; },
       [] {},
       {"101 i", "300 e"},
       false},
      {"the put-back fails",
       [] {},
       [] {
         fake.power.failures = {{"WriteAC balanced lid 1", 6}};
       },
       {"300 e"},
       true},
      {"not begun: the lock cannot be had",
       [] {},
       [] { fake.hold.lockStatus = 258; },
       {"300 e"},
       true},
      {"the record can no longer be read", [] {}, [] { fake.hold.CutShort(); }, {"300 e"}, true},
      {"the record had gone", [] {}, [] { fake.hold.bytes.reset(); }, {"101 i"}, false},
      {"the record had gone and the put-back fails",
       [] {},
       [] {
         fake.hold.bytes.reset();
         fake.power.failures = {{"WriteAC balanced lid 1", 6}};
       },
       {"300 e"},
       true},
      {"the record had gone and is written again for another run",
       [] { RecordAHold(HolderIs::kRunning); },
       [] { fake.hold.bytes.reset(); },
       {"102 i"},
       false},
      {"the record had gone and cannot be written again for another run",
       [] { RecordAHold(HolderIs::kRunning); },
       [] {
         fake.hold.bytes.reset();
         fake.hold.storeStatus = 5;
       },
       {"300 e"},
       true},
  };
  const struct {
    const char* where;
    At at;
    int exitCode;
  } places[] = {
      {"at the end, exit 0", At::kTheEnd, 0},
      {"at the end, exit 4", At::kTheEnd, 4},
      {"at the end, exit -1", At::kTheEnd, -1},
      {"at the deadline, exit 0", At::kTheDeadline, 0},
      {"at the deadline, exit 4", At::kTheDeadline, 4},
      {"at the deadline, exit -1", At::kTheDeadline, -1},
      {"at an early end", At::kAnEarlyEnd, 0},
      {"at an early end as the command starts", At::kAnEarlyEndAtTheStart, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> first;  // the events of the first place
    for (const auto& place : places) {
      const Row row(std::string(c.what) + ", " + place.where);
      fake.files.byPath[kProgramPath] = kProgram;
      c.before();
      fake.child.outcome.exitCode = static_cast<std::uint32_t>(place.exitCode);
      fake.child.seconds = place.at == At::kTheDeadline ? 3 : 1;
      fake.child.atItsStart = [&c, &place] {
        if (place.at != At::kAnEarlyEndAtTheStart) return;
        c.meanwhile();
        EndTheSession();
      };
      fake.child.whileItRuns = [&c, &place] {
        if (place.at == At::kAnEarlyEndAtTheStart) return;
        c.meanwhile();
        if (place.at == At::kAnEarlyEnd) EndTheSession();
      };
      const Outcome run = RunTyped(L"run --quiet --for 2s x");
      std::vector<std::string> expected{"100 i"};
      expected.insert(expected.end(), c.events.begin(), c.events.end());
      EXPECT_EQ(EventIds(), expected);
      if (first.empty()) first = EventTexts();
      EXPECT_EQ(EventTexts(), first) << "the same words as " << places[0].where;
      if (place.at == At::kAnEarlyEnd || place.at == At::kAnEarlyEndAtTheStart) {
        --fake.guard.phaseDepth;  // kept by the end: the process would end
        continue;
      }
      EXPECT_EQ(run.exitCode, c.fails ? -1 : place.exitCode);
      for (const FakeEvent& event : fake.events) {
        if (event.id != kEventFailed) continue;
        EXPECT_NE(run.err.find("buttonlid: " + Narrow(FailureOf(event)) + "\n"), std::string::npos)
            << "the words that standard error got: " << run.err;
      }
    }
  }
}

// A command that cannot be started after the hold was taken is run's failure, told in event 300
// in the words that standard error got; the hold is left and the values come back all the same.
TEST(Leave, ACommandThatCannotStartIsAFailureAndTheValuesComeBack) {
  const Row row("not started");
  fake.files.byPath[kProgramPath] = kProgram;
  fake.child.outcome = {false, 0, 193};
  const Outcome run = RunTyped(L"run --quiet x");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.err, "buttonlid: could not start C:\\Windows\\system32\\x.exe (status 193)\n");
  ASSERT_EQ(EventIds(), (std::vector<std::string>{"100 i", "300 e", "101 i"}));
  EXPECT_EQ(fake.events[1].text,
            L"buttonlid failed.\n"
            L"by: buttonlid run, the run of process 100 (MACHINE\\admin, session 1)\n"
            L"failure: could not start C:\\Windows\\system32\\x.exe (status 193)");
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

}  // namespace
