#include "hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "rows.h"

namespace {

using Values = std::vector<std::uint32_t>;

const Values kBefore = {3, 3, 1, 1, 1, 1};
const Values kZeros = {0, 0, 0, 0, 0, 0};
const Values kPresentation = {4, 4, 4, 4, 4, 4};

// Several processes of one machine, each with its part in the hold.
class Hold : public FakeTest {
 protected:
  struct Process {
    ProcessIdentity identity;
    HoldMember member;
  };

  // A row of a table: the machine afresh, and no process ended yet.
  struct HoldRow : Row {
    HoldRow(Hold& test, const std::string& what) : Row(what) { test.endedIds.clear(); }
  };

  // Makes `process` the one that calls, with the others of `processes` running beside it.
  void As(Process& process) {
    fake.thisProcess = process.identity;
    fake.running.clear();
    for (Process* other : processes) {
      if (other != &process && !ended(*other)) fake.running.push_back(other->identity);
    }
  }
  bool ended(const Process& process) const {
    return std::find(endedIds.begin(), endedIds.end(), process.identity.processId) !=
           endedIds.end();
  }
  void End(Process& process) { endedIds.push_back(process.identity.processId); }

  Values Join(Process& process, HoldFailure expected = HoldFailure::kNone) {
    As(process);
    ActionValues before = {};
    EXPECT_EQ(JoinHold(process.member, L"x /y", before).failure, expected);
    return Values(before.begin(), before.end());
  }
  HoldOutcome Leave(Process& process) {
    As(process);
    return LeaveHold(process.member);
  }
  HoldFound Look() {
    Process show{{900, 0, 9000}, {}};
    As(show);
    return LookAtHold();
  }

  int Writes() const {
    return static_cast<int>(std::count_if(fake.calls.begin(), fake.calls.end(),
                                          [](auto& call) { return call.rfind("Write", 0) == 0; }));
  }

  Process a{{100, 0, 1000}, {}};
  Process b{{200, 0, 2000}, {}};
  Process c{{300, 0, 3000}, {}};
  std::vector<Process*> processes{&a, &b, &c};
  std::vector<std::uint32_t> endedIds;
};

TEST_F(Hold, JoinersTakeTheRecordedValuesAndTheLastOneOutPutsBack) {
  for (const char* order : {"abc", "cba", "bac"}) {
    const HoldRow row(*this, order);
    EXPECT_EQ(Join(a), kBefore);
    EXPECT_EQ(fake.schemes["balanced"], kZeros);
    EXPECT_EQ(Join(b), kBefore) << "not the held zeros";
    EXPECT_EQ(Join(c), kBefore);
    for (const char* name = order; *name != '\0'; ++name) {
      Process& process = *processes[static_cast<std::size_t>(*name - 'a')];
      const bool last = name[1] == '\0';
      const HoldOutcome left = Leave(process);
      EXPECT_EQ(left.failure, HoldFailure::kNone);
      EXPECT_EQ(left.lastOut, last) << *name;
      End(process);
      EXPECT_EQ(fake.schemes["balanced"], last ? kBefore : kZeros) << *name;
      EXPECT_EQ(fake.holdExists, !last);
    }
    EXPECT_EQ(fake.calls.back(), "SetActive balanced");
  }
}

TEST_F(Hold, TheRecordIsWrittenBeforeAnyZero) {
  fake.beforeWrite = [] {
    ASSERT_TRUE(fake.holdExists);
    ASSERT_EQ(fake.holdRecord.schemeCount, 1u);
    const ActionValues& saved = fake.holdRecord.schemes[0].saved;
    EXPECT_EQ(Values(saved.begin(), saved.end()), kBefore);
  };
  Join(a);
  EXPECT_EQ(Writes(), 6);
}

TEST_F(Hold, EachSchemeGetsItsOwnValuesBackAndAValueChangedMeanwhileIsKept) {
  Join(a);
  fake.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.schemes["presentation"], kZeros);
  fake.schemes["balanced"][2] = 2;  // the lid set to hibernate on mains meanwhile
  fake.calls.clear();
  EXPECT_EQ(Leave(a).failure, HoldFailure::kNone);
  EXPECT_EQ(fake.schemes["balanced"], (Values{3, 3, 2, 1, 1, 1}));
  EXPECT_EQ(fake.schemes["presentation"], kPresentation);
  EXPECT_EQ(Writes(), 11) << "the changed value is not written";
  EXPECT_EQ(fake.calls.back(), "SetActive presentation") << "the active scheme, re-applied";
  EXPECT_FALSE(fake.holdExists);

  fake = FakePlatform{};
  Join(a);
  FollowActiveScheme(a.member);
  fake.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0) << "a scheme already held is not written again";
}

TEST_F(Hold, AnOrphanedHoldIsAdoptedByTheNextRun) {
  Join(a);
  End(a);                           // killed: it never left
  fake.schemes["balanced"][3] = 2;  // set since

  EXPECT_EQ(Look(), HoldFound::kOrphaned);
  EXPECT_EQ(fake.holdRecord.holderCount, 0u) << "the ended holder is dropped";

  EXPECT_EQ(Join(b), (Values{3, 3, 1, 2, 1, 1}));
  EXPECT_EQ(fake.schemes["balanced"], kZeros);
  EXPECT_EQ(Leave(b).failure, HoldFailure::kNone);
  EXPECT_EQ(fake.schemes["balanced"], (Values{3, 3, 1, 2, 1, 1}));
  EXPECT_FALSE(fake.holdExists);
}

TEST_F(Hold, WhatOthersFindInTheRecord) {
  EXPECT_EQ(Look(), HoldFound::kNone);
  Join(a);
  EXPECT_EQ(Look(), HoldFound::kLive);
  End(a);
  EXPECT_EQ(Look(), HoldFound::kOrphaned);
  fake.schemes["balanced"] = kBefore;  // a restore by hand
  EXPECT_EQ(Look(), HoldFound::kNone);
  EXPECT_FALSE(fake.holdExists) << "a record that holds nothing is removed";

  fake = FakePlatform{};
  endedIds.clear();
  Join(a);
  a.identity.startTime = 1001;  // the id now belongs to another process
  EXPECT_EQ(Look(), HoldFound::kOrphaned);
}

TEST_F(Hold, FailuresChangeNothingOrLeaveARecordToRecoverFrom) {
  const struct {
    const char* what;
    DWORD lockStatus;
    DWORD loadStatus;
    DWORD storeStatus;
    std::map<std::string, DWORD> failures;
    HoldFailure failure;
    Values scheme;  // afterwards
    bool recorded;
  } cases[] = {
      {"no lock", 258, 0, 0, {}, HoldFailure::kLock, kBefore, false},
      {"no record to read", 0, 5, 0, {}, HoldFailure::kRecordRead, kBefore, false},
      {"no record written", 0, 0, 5, {}, HoldFailure::kRecordWrite, kBefore, false},
      {"a read", 0, 0, 0, {{"ReadDC balanced lid", 21}}, HoldFailure::kRead, kBefore, false},
      {"the lid's zero",
       0,
       0,
       0,
       {{"WriteAC balanced lid 0", 5}},
       HoldFailure::kZero,
       kBefore,
       false},
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    fake.lockStatus = row.lockStatus;
    fake.loadStatus = row.loadStatus;
    fake.storeStatus = row.storeStatus;
    fake.failures = row.failures;
    Join(a, row.failure);
    EXPECT_EQ(fake.schemes["balanced"], row.scheme);
    EXPECT_EQ(fake.holdExists, row.recorded);
    EXPECT_EQ(Leave(a).failure, HoldFailure::kNone) << "nothing left to leave";
  }
}

TEST_F(Hold, AFailedPutBackKeepsTheRecordForTheNextRun) {
  Join(a);
  fake.failures = {{"WriteDC balanced power 3", 6}};  // the second value written back
  const HoldOutcome outcome = Leave(a);
  EXPECT_EQ(outcome.failure, HoldFailure::kPutBack);
  EXPECT_EQ(outcome.status, 6u);
  EXPECT_EQ(fake.schemes["balanced"], (Values{3, 0, 1, 1, 1, 1})) << "the others are written";
  ASSERT_TRUE(fake.holdExists);
  EXPECT_EQ(fake.holdRecord.holderCount, 0u);

  End(a);
  fake.failures.clear();
  EXPECT_EQ(Join(b), kBefore);
  const HoldOutcome last = Leave(b);
  EXPECT_EQ(last.failure, HoldFailure::kNone);
  EXPECT_TRUE(last.lastOut);
  EXPECT_EQ(fake.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.holdExists);
}

TEST_F(Hold, AValueAboveFifteenIsNeverHeldAndAllSixAreReadFirst) {
  fake.schemes["balanced"] = {3, 16, 1, 1, 1, 1};
  EXPECT_EQ(Join(a, HoldFailure::kTooLarge), (Values{3, 16, 1, 1, 1, 1}));
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(fake.holdExists);
}

}  // namespace

namespace {

TEST_F(Hold, FollowingTellsEachHeldSettingSetMeanwhileOnce) {
  fake.schemes["balanced"] = {3, 0, 1, 1, 1, 1};  // the power button on battery did nothing before
  Join(a);
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 0u) << "nothing set yet";
  fake.schemes["balanced"][2] = 2;
  fake.schemes["balanced"][1] = 4;  // not held: it did nothing before the run
  const SetMeanwhile set = FollowActiveScheme(a.member);
  EXPECT_EQ(set.slots, 1u << 2);
  EXPECT_EQ(set.values[2], 2u);
  fake.schemes["balanced"][2] = 3;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 0u) << "told once";
  EXPECT_EQ(Writes(), 5) << "the user's choice stands: nothing is written meanwhile";

  fake.activeScheme = "presentation";
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 0u);
  fake.schemes["presentation"][0] = 1;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 1u) << "the new scheme's own";
  fake.schemes["presentation"][2] = 1;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 1u << 2) << "told in the other scheme, not in this";
}

TEST_F(Hold, RecoveringPutsBackWhatAnEndedRunLeftAndLeavesALiveHoldAlone) {
  const struct {
    const char* what;
    bool ended;
    bool setByHand;  // all six set back by hand meanwhile
    std::map<std::string, DWORD> failures;
    HoldFound found;
    HoldFailure failure;
    Values scheme;  // afterwards
    bool recorded;
  } cases[] = {
      {"a live run", false, false, {}, HoldFound::kLive, HoldFailure::kNone, kZeros, true},
      {"an ended run", true, false, {}, HoldFound::kOrphaned, HoldFailure::kNone, kBefore, false},
      {"nothing held any more",
       true,
       true,
       {},
       HoldFound::kNone,
       HoldFailure::kNone,
       kBefore,
       false},
      {"a failed put-back",
       true,
       false,
       {{"WriteAC balanced lid 1", 6}},
       HoldFound::kOrphaned,
       HoldFailure::kPutBack,
       (Values{3, 3, 0, 1, 1, 1}),
       true},
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    Join(a);
    if (row.ended) End(a);
    if (row.setByHand) fake.schemes["balanced"] = kBefore;
    fake.failures = row.failures;
    Process recover{{700, 0, 7000}, {}};
    As(recover);
    HoldFound found = HoldFound::kNone;
    EXPECT_EQ(RecoverHold(&found, true).failure, row.failure);
    EXPECT_EQ(found, row.found);
    EXPECT_EQ(fake.schemes["balanced"], row.scheme);
    EXPECT_EQ(fake.holdExists, row.recorded);
  }
  fake = FakePlatform{};
  HoldFound found = HoldFound::kLive;
  EXPECT_EQ(RecoverHold(&found, true).failure, HoldFailure::kNone);
  EXPECT_EQ(found, HoldFound::kNone) << "no record";
}

}  // namespace

namespace {

// Whether an ended run's record still holds anything decides whether it is kept for a later run.
TEST_F(Hold, AnEndedRunsRecordIsKeptOnlyWhileItHoldsSomething) {
  const struct {
    const char* what;
    Values saved;  // what the record says comes back
    Values now;    // what the scheme reads
    std::map<std::string, DWORD> failures;
    bool gone;
    HoldFound found;
  } cases[] = {
      {"still zero", kBefore, kZeros, {}, false, HoldFound::kOrphaned},
      {"a zero from before", kZeros, kZeros, {}, false, HoldFound::kNone},
      {"set by hand since", kBefore, (Values{2, 3, 1, 1, 1, 1}), {}, false, HoldFound::kNone},
      {"one still zero", kBefore, (Values{2, 3, 1, 0, 1, 1}), {}, false, HoldFound::kOrphaned},
      {"a read that fails",
       kBefore,
       kZeros,
       {{"ReadAC balanced power", 21}},
       false,
       HoldFound::kOrphaned},
      {"a scheme that is gone", kBefore, kZeros, {}, true, HoldFound::kNone},
      {"a read that fails, and the list of schemes too",
       kBefore,
       kZeros,
       {{"ReadAC balanced power", 21}, {"Enumerate", 21}},
       false,
       HoldFound::kOrphaned},
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    Join(a);
    End(a);
    std::copy(row.saved.begin(), row.saved.end(), fake.holdRecord.schemes[0].saved.begin());
    fake.schemes["balanced"] = row.now;
    fake.failures = row.failures;
    if (row.gone) fake.deleted.insert("balanced");
    EXPECT_EQ(Look(), row.found);
    EXPECT_EQ(fake.holdExists, row.found == HoldFound::kOrphaned);
  }
}

// A held scheme that is gone has nothing to put back; one that cannot be read for a while keeps
// the record, with its values, for a later run or recover.
TEST_F(Hold, AHeldSchemeThatIsGoneIsNoFailureButOneThatCannotBeReadIs) {
  for (bool gone : {true, false}) {
    const HoldRow scope(*this, gone ? "gone" : "a passing error");
    Join(a);
    fake.activeScheme = "presentation";
    FollowActiveScheme(a.member);
    fake.activeScheme = "balanced";
    if (gone) {
      fake.deleted.insert("presentation");
    } else {
      fake.failures = {{"ReadDC presentation sleep", 21}};
    }
    fake.calls.clear();
    const HoldOutcome left = Leave(a);
    EXPECT_EQ(left.failure, gone ? HoldFailure::kNone : HoldFailure::kPutBack);
    EXPECT_EQ(fake.schemes["balanced"], kBefore) << "the scheme that is there comes back";
    EXPECT_EQ(fake.holdExists, !gone);
    if (!gone) {
      ASSERT_EQ(fake.holdRecord.schemeCount, 2u);
      EXPECT_EQ(fake.holdRecord.schemes[1].scheme, FakeSchemeId("presentation"));
    }
    for (const std::string& call : fake.calls) {
      if (gone) {
        EXPECT_NE(call.rfind("Write", 0) == 0 && call.find("presentation") != std::string::npos,
                  true)
            << "a scheme that is gone is never written: " << call;
      }
    }
  }
}

TEST_F(Hold, AFollowedSchemeIsHeldWhateverItsValuesAndOnlyOnce) {
  fake.schemes["presentation"] = {4, 16, 4, 0xFFFFFFFF, 4, 4};
  Join(a);
  fake.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.schemes["presentation"], kZeros);
  fake.schemes["presentation"][0] = 0;
  fake.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0) << "remembered as held: not written again";
  Leave(a);
  EXPECT_EQ(fake.schemes["presentation"], (Values{4, 16, 4, 0xFFFFFFFF, 4, 4}));
}

TEST_F(Hold, EachHolderIsRecordedWithItsCommandAndSince) {
  Join(a);
  ASSERT_EQ(fake.holdRecord.holderCount, 1u);
  const Holder& holder = fake.holdRecord.holders[0];
  EXPECT_EQ(holder.process.processId, 100u);
  EXPECT_EQ(holder.since, fake.now);
  EXPECT_EQ(std::u16string(holder.command), u"x /y");
  EXPECT_TRUE(IsReadable(fake.holdRecord));

  HoldMember member;
  ActionValues before;
  As(b);
  EXPECT_EQ(JoinHold(member, std::wstring(300, L'c'), before).failure, HoldFailure::kNone);
  const char16_t* command = fake.holdRecord.holders[1].command;
  EXPECT_EQ(std::u16string(command), std::u16string(kCommandChars - 1, u'c')) << "cut short";
  EXPECT_TRUE(IsReadable(fake.holdRecord)) << "a command cut short keeps the record readable";
}

}  // namespace

namespace {

TEST_F(Hold, AFollowedSchemeIsHeldOnceAndAValueSetInItMeanwhileStays) {
  Join(a);
  fake.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.schemes["presentation"], kZeros);
  fake.schemes["presentation"][2] = 2;  // the lid set to hibernate on mains meanwhile
  fake.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.schemes["presentation"], (Values{0, 0, 2, 0, 0, 0}));
}

TEST_F(Hold, AFullRecordTakesNoOneMoreAndNothingIsWritten) {
  const struct {
    const char* what;
    std::uint32_t holders;  // live runs in the record
    std::uint32_t schemes;  // schemes it holds, none of them the active one
  } rows[] = {
      {"every holder's place taken", kMaxHolders, 1},
      {"every scheme's place taken", 1, kMaxHeldSchemes},
  };
  for (const auto& r : rows) {
    const HoldRow row(*this, r.what);
    fake.holdExists = true;
    fake.holdRecord.holderCount = r.holders;
    for (std::uint32_t i = 0; i < r.holders; ++i) {
      fake.holdRecord.holders[i].process = {1000 + i, 0, 10000 + i};
      fake.running.push_back(fake.holdRecord.holders[i].process);
    }
    fake.holdRecord.schemeCount = r.schemes;
    for (std::uint32_t i = 0; i < r.schemes; ++i) {
      SchemeId other{};
      other.bytes[15] = static_cast<std::uint8_t>(0x80 + i);
      fake.holdRecord.schemes[i] = {other, {1, 1, 1, 1, 1, 1}};
    }
    const HoldRecord recorded = fake.holdRecord;
    HoldMember member;
    ActionValues before{};
    EXPECT_EQ(JoinHold(member, L"x", before).failure, HoldFailure::kTooMany);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(fake.schemes["balanced"], kBefore);
    EXPECT_EQ(fake.holdRecord.holderCount, recorded.holderCount);
    EXPECT_EQ(fake.holdRecord.schemeCount, recorded.schemeCount);
    EXPECT_EQ(LeaveHold(member).failure, HoldFailure::kNone) << "nothing left to leave";
  }
}

}  // namespace

namespace {

// Back to a scheme held before: what someone set in it meanwhile stands, and is not told again.
TEST_F(Hold, ASchemeMadeActiveAgainIsNotZeroedAgain) {
  Join(a);
  fake.schemes["balanced"][2] = 2;  // the lid set to hibernate on mains
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 1u << 2);
  fake.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  fake.activeScheme = "balanced";
  fake.calls.clear();
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 0u);
  EXPECT_EQ(FollowActiveScheme(a.member).slots, 0u);
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.schemes["balanced"], (Values{0, 0, 2, 0, 0, 0}));
  Leave(a);
  EXPECT_EQ(fake.schemes["balanced"], (Values{3, 3, 2, 1, 1, 1}));
}

}  // namespace
