// Through the front end, as typed: show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "fixtures.h"

namespace {

TEST_F(Command, ShowReadsAndChangesNothing) {
  const Outcome show = RunTyped(L"show");
  EXPECT_EQ(show.out, "show\n3, 3, 1, 1, 1, 1\n00331111\n");
  EXPECT_EQ(show.exitCode, 3346705);
  EXPECT_EQ(show.err, "");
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
  fake.power.failures = {{"ReadAC balanced power", 5}};
  const Outcome failed = RunTyped(L"show");
  EXPECT_EQ(failed.out, "show\n");
  EXPECT_EQ(failed.exitCode, -1);
  EXPECT_EQ(failed.err, "buttonlid: could not read the button and lid actions (status 5)\n");
}

TEST_F(Command, ShowSaysWhatHoldItFindsAndKeepsItsOutput) {
  for (bool runStillRuns : {true, false}) {
    const Row row(runStillRuns ? "live" : "orphaned");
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

// Values that are not the hold's zeros, restored or set meanwhile, are not told as its zeros; the
// output and the exit code are the values and their code all the same.
TEST_F(Command, ShowDuringAHoldTellsValuesThatAreNotItsZerosForWhatTheyAre) {
  const std::string notZeros =
      "buttonlid: a buttonlid run holds the actions, but the values read are not all its zeros: "
      "those other than 0 were set or restored meanwhile, and keep their values when it ends\n";
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    std::string out;
    int exitCode;
  } cases[] = {
      {"restored", [] { RunTyped(L"restore 00331111"); }, "3, 3, 1, 1, 1, 1\n00331111\n", 3346705},
      {"one set", [] { fake.power.schemes["balanced"][2] = 2; }, "0, 0, 2, 0, 0, 0\n00002000\n",
       0x2000},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    RecordAHold(HolderIs::kRunning);
    c.meanwhile();
    const Outcome show = RunTyped(L"show");
    EXPECT_EQ(show.out, "show\n" + c.out);
    EXPECT_EQ(show.exitCode, c.exitCode);
    EXPECT_EQ(show.err, notZeros);
  }
}

}  // namespace
