// How often the verbs read what they need of the machine, counted through the fakes: the policies,
// the record of the hold, the security of the exe and its folders, and the six actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_platform.h"
#include "fixtures.h"

namespace {

// The reads of the six actions, one setting on one power source each; not the battery's sleep
// timeout.
int SixActionReads() {
  return static_cast<int>(
      std::count_if(fake.power.calls.begin(), fake.power.calls.end(), [](const std::string& call) {
        return call.rfind("Read", 0) == 0 && call.find("sleepafter") == std::string::npos;
      }));
}

int PolicyEvents() {
  return static_cast<int>(std::count_if(fake.events.begin(), fake.events.end(),
                                        [](const FakeEvent& event) { return event.id == 201; }));
}

// One run, its command running for a number of seconds, with a policy over the lid on battery
// and one over the battery's sleep timeout, on a machine with Modern Standby, its exe under
// Program Files. It reads the policies once, six and one, for both what it says and what it
// logs; it takes the lock and loads the record at the join, at each follow step and at the leave;
// it judges the start-up task once, over the exe and its three folders, when it makes the
// record; and it reads the six at the join, at each follow step (once a second) and, as the last
// one out, at the put-back, to see which still read 0. No identifier is converted from its text.
TEST(Reads, OneRunReadsEachThingOnceAndTheSixAsOftenAsTheWorkNeeds) {
  const struct {
    const char* what;
    bool anotherRunHolds;
    int seconds;
    int sixActionReads;
    int recordLoads;
    int securityReads;
  } rows[] = {
      {"alone, for no second", false, 0, 6 + 6, 2, 4},
      {"alone, for a second", false, 1, 6 + 6 + 6, 3, 4},
      {"alone, for three seconds", false, 3, 6 + 3 * 6 + 6, 5, 4},
      // It neither makes the record nor puts back.
      {"beside another run, for three seconds", true, 3, 6 + 3 * 6, 5, 0},
  };
  for (const auto& r : rows) {
    const Row row(r.what);
    fake.files.byPath[L"C:\\Windows\\system32\\x.exe"] = kProgram;
    fake.power.policies = {{3, 1}};
    fake.power.sleepAfterPolicy = 900;
    fake.power.modernStandby = true;
    fake.child.seconds = r.seconds;
    if (r.anotherRunHolds) RecordAHold(HolderIs::kRunning);
    fake.power.calls.clear();
    const Outcome run = RunTyped(L"run x");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fake.power.policyReads, 6 + 1);
    EXPECT_EQ(fake.power.runPolicyReads, 5)
        << "MaxHoldMinutes, RequireReason, AllowedWhat, MainsOnly, MinBatteryPercent";
    EXPECT_NE(run.err.find("a policy sets the lid on battery"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a policy sets the sleep timeout on battery"), std::string::npos)
        << run.err;
    EXPECT_EQ(PolicyEvents(), 2) << "the same read, in the event log";
    EXPECT_EQ(fake.hold.loads, r.recordLoads);
    EXPECT_EQ(fake.hold.locksTaken, r.recordLoads) << "the lock once for each load";
    EXPECT_EQ(fake.task.securityReads, r.securityReads);
    EXPECT_EQ(SixActionReads(), r.sixActionReads);
    EXPECT_EQ(std::count(fake.power.calls.begin(), fake.power.calls.end(), "Convert"), 0);
  }
}

// The other verbs that tell of the policies read them once too: show and block the six, status
// the six and, with Modern Standby, the battery's sleep timeout. Status alone asks for the
// battery's state, once: one call of the power library.
TEST(Reads, ShowBlockAndStatusReadThePoliciesOnce) {
  const struct {
    const wchar_t* line;
    int policyReads;
    int batteryReads;
  } rows[] = {{L"show", 6, 0}, {L"block", 6, 0}, {L"status", 6 + 1, 1}, {L"status --json", 7, 1}};
  for (const auto& r : rows) {
    const Row row(testing::PrintToString(std::wstring(r.line)));
    fake.power.policies = {{3, 1}};
    fake.power.modernStandby = true;
    RunTyped(r.line);
    EXPECT_EQ(fake.power.policyReads, r.policyReads);
    EXPECT_EQ(fake.power.batteryReads, r.batteryReads);
  }
}

}  // namespace
