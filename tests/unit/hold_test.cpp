#include "hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "file_time.h"
#include "fixtures.h"
#include "record_turn.h"

namespace {

const ActionValues kBefore = {3, 3, 1, 1, 1, 1};
const ActionValues kZeros = {0, 0, 0, 0, 0, 0};
const ActionValues kPresentation = {4, 4, 4, 4, 4, 4};

// What failed, or nothing.
std::optional<HoldFailure> FailureOf(const HoldStatus& status) {
  if (status.ok()) return std::nullopt;
  return status.error().failure;
}

// Several processes of one machine, each with its part in the hold.
class Hold : public FakeTest {
 protected:
  struct Process {
    ProcessIdentity identity;
    HoldMember member;
    bool ended = false;
  };

  // A row of a table: the machine afresh, and no process ended yet.
  struct HoldRow : Row {
    HoldRow(Hold& test, const std::string& what) : Row(what) {
      for (Process* process : test.processes) process->ended = false;
    }
  };

  // Makes `process` the one that calls, with the others of `processes` running beside it.
  void As(Process& process) {
    fake.self.process = process.identity;
    fake.hold.running.clear();
    for (Process* other : processes) {
      if (other != &process && !other->ended) fake.hold.running.push_back(other->identity);
    }
  }
  void End(Process& process) { process.ended = true; }

  ActionValues Join(Process& process, std::optional<HoldFailure> expected = std::nullopt) {
    As(process);
    const JoinResult joined = JoinHold(process.member, {L"x /y"});
    EXPECT_EQ(FailureOf(joined.status), expected);
    return joined.before;
  }
  // Joins for `what` alone.
  void JoinHolding(Process& process, std::uint32_t what) {
    As(process);
    HolderDetails details{L"x"};
    details.what = What::Of(what);
    EXPECT_TRUE(JoinHold(process.member, details).status.ok());
  }
  LeaveResult Leave(Process& process) {
    As(process);
    return LeaveHold(process.member);
  }
  HoldFound Look() {
    Process show{{900, 0, 9000}, {}};
    As(show);
    return TidyHold().found;
  }
  // What a look by another process finds, changing nothing: the caller, and who runs, are as
  // they were after it.
  LookResult Seen() {
    const ProcessIdentity caller = fake.self.process;
    const std::vector<ProcessIdentity> running = fake.hold.running;
    Process show{{900, 0, 9000}, {}};
    As(show);
    const LookResult look = LookAtHold();
    fake.self.process = caller;
    fake.hold.running = running;
    return look;
  }

  Process a{{100, 0, 1000}, {}};
  Process b{{200, 0, 2000}, {}};
  Process c{{300, 0, 3000}, {}};
  std::vector<Process*> processes{&a, &b, &c};
};

TEST_F(Hold, JoinersTakeTheRecordedValuesAndTheLastOneOutPutsBack) {
  for (const char* order : {"abc", "cba", "bac"}) {
    const HoldRow row(*this, order);
    EXPECT_EQ(Join(a), kBefore);
    EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
    EXPECT_EQ(Join(b), kBefore) << "not the held zeros";
    EXPECT_EQ(Join(c), kBefore);
    for (const char* name = order; *name != '\0'; ++name) {
      Process& process = *processes[static_cast<std::size_t>(*name - 'a')];
      const bool last = name[1] == '\0';
      const LeaveResult left = Leave(process);
      EXPECT_TRUE(left.status.ok());
      EXPECT_EQ(left.lastOut, last) << *name;
      End(process);
      EXPECT_EQ(fake.power.schemes["balanced"], last ? kBefore : kZeros) << *name;
      EXPECT_EQ(fake.hold.Exists(), !last);
    }
    EXPECT_EQ(fake.power.calls.back(), "SetActive balanced");
  }
}

TEST_F(Hold, TheRecordIsWrittenBeforeAnyZero) {
  fake.power.beforeWrite = [] {
    ASSERT_TRUE(fake.hold.Exists());
    const LookResult look = LookAtHold();
    ASSERT_EQ(HeldSchemes(look), SchemeNames{"balanced"});
    EXPECT_EQ(HeldOf(look, "balanced")->saved, kBefore);
  };
  Join(a);
  EXPECT_EQ(Writes(), 6);
  EXPECT_EQ(fake.power.calls.back(), "SetActive balanced") << "the zeros, put into effect";
}

TEST_F(Hold, EachSchemeGetsItsOwnValuesBackAndAValueChangedMeanwhileIsKept) {
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], kZeros);
  fake.power.schemes["balanced"][2] = 2;  // the lid set to hibernate on mains meanwhile
  fake.power.calls.clear();
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}));
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_EQ(Writes(), 11) << "the changed value is not written";
  EXPECT_EQ(fake.power.calls.back(), "SetActive presentation") << "the active scheme, re-applied";
  EXPECT_FALSE(fake.hold.Exists());
}

// A run is one entry in the record however many schemes it follows, and one whose entry was lost
// meanwhile (dropped by a process that could not see it run) is back at the next scheme it
// follows. The follow waits for the lock a second at most, not to hold the command's wait up.
TEST_F(Hold, FollowingKeepsThisRunInTheRecordOnce) {
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.hold.lastLockWaitMs, kFollowLockWaitMs);
  EXPECT_EQ(HoldersPids(Seen()), Pids{100}) << "not recorded twice";

  fake.hold.ChangeRecord([](HoldRecord& record) { record.holderCount = 0; });
  fake.power.activeScheme = "balanced";  // held already
  FollowActiveScheme(a.member);
  EXPECT_EQ(HoldersPids(Seen()), Pids{100});
}

TEST_F(Hold, ASchemeAlreadyHeldIsNotWrittenAgain) {
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  fake.power.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0) << "a scheme already held is not written again";
}

TEST_F(Hold, AnOrphanedHoldIsAdoptedByTheNextRun) {
  Join(a);
  End(a);                                 // killed: it never left
  fake.power.schemes["balanced"][3] = 2;  // set since

  EXPECT_EQ(Look(), HoldFound::kOrphaned);
  EXPECT_EQ(HoldersPids(Seen()), Pids{100}) << "the ended holder stays named until put back";

  EXPECT_EQ(Join(b), (ActionValues{3, 3, 1, 2, 1, 1}));
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
  EXPECT_TRUE(Leave(b).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 2, 1, 1}));
  EXPECT_FALSE(fake.hold.Exists());
}

TEST_F(Hold, WhatOthersFindInTheRecord) {
  EXPECT_EQ(Look(), HoldFound::kNone);
  Join(a);
  EXPECT_EQ(Look(), HoldFound::kLive);
  End(a);
  EXPECT_EQ(Look(), HoldFound::kOrphaned);
  fake.power.schemes["balanced"] = kBefore;  // a restore by hand
  EXPECT_EQ(Look(), HoldFound::kNone);
  EXPECT_FALSE(fake.hold.Exists()) << "a record that holds nothing is removed";
}

TEST_F(Hold, AHolderWhoseProcessIdNowNamesAnotherProcessHasEnded) {
  Join(a);
  a.identity.startTime = 1001;  // the id now belongs to another process
  EXPECT_EQ(Look(), HoldFound::kOrphaned);
}

// This run has the process id of an ended holder: its entry takes this run's start time and
// command, so that the others see the hold as live, and put nothing back under it.
TEST_F(Hold, ARunWithTheProcessIdOfAnEndedHolderIsRecordedAsItself) {
  Join(a);
  End(a);
  fake.hold.ChangeRecord([](HoldRecord& record) { record.holders[0].command[0] = u'y'; });
  Process later{{100, 0, 1001}, {}};
  processes.push_back(&later);
  EXPECT_EQ(Join(later), kBefore);
  const LookResult look = Seen();
  EXPECT_EQ(look.found, HoldFound::kLive);
  ASSERT_EQ(HoldersPids(look), Pids{100});
  EXPECT_EQ(HolderOf(look, 100)->process.startTime, 1001u);
  EXPECT_EQ(std::u16string(HolderOf(look, 100)->command), u"x /y");
  EXPECT_EQ(HoldersPids(fake.hold.Record()), Pids{100}) << "the ended holder's entry is not kept";

  Process recover{{700, 0, 7000}, {}};
  As(recover);
  fake.power.calls.clear();
  EXPECT_EQ(RecoverHold().found, HoldFound::kLive);
  EXPECT_EQ(PutBackOrphanedHold().found, HoldFound::kLive);
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
}

TEST_F(Hold, AJoinThatFailsChangesNothing) {
  const struct {
    const char* what;
    DWORD lockStatus;
    DWORD loadStatus;
    DWORD storeStatus;
    std::map<std::string, DWORD> failures;
    HoldFailure failure;
  } cases[] = {
      {"no lock", 258, 0, 0, {}, HoldFailure::kLock},
      {"no record to read", 0, 5, 0, {}, HoldFailure::kRecordRead},
      {"no record written", 0, 0, 5, {}, HoldFailure::kRecordWrite},
      {"a read", 0, 0, 0, {{"ReadDC balanced lid", 21}}, HoldFailure::kRead},
      {"the lid's zero", 0, 0, 0, {{"WriteAC balanced lid 0", 5}}, HoldFailure::kZero},
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    fake.hold.lockStatus = row.lockStatus;
    fake.hold.loadStatus = row.loadStatus;
    fake.hold.storeStatus = row.storeStatus;
    fake.power.failures = row.failures;
    Join(a, row.failure);
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

TEST_F(Hold, AFailedPutBackKeepsTheRecordForTheNextRun) {
  Join(a);
  fake.power.failures = {{"WriteDC balanced power 3", 6}};  // the second value written back
  const LeaveResult left = Leave(a);
  ASSERT_EQ(FailureOf(left.status), HoldFailure::kPutBack);
  EXPECT_EQ(left.status.error().status, 6u);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 0, 1, 1, 1, 1}))
      << "the others are written";
  ASSERT_TRUE(fake.hold.Exists());
  EXPECT_EQ(HoldersPids(fake.hold.Record()), Pids{});

  End(a);
  fake.power.failures.clear();
  EXPECT_EQ(Join(b), kBefore);
  const LeaveResult last = Leave(b);
  EXPECT_TRUE(last.status.ok());
  EXPECT_TRUE(last.lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.hold.Exists());
}

TEST_F(Hold, AnActiveSchemeThatCannotBeHadIsAFailedReadAndChangesNothing) {
  const struct {
    const char* what;
    bool functionMissing;  // otherwise the call succeeds and hands out no scheme
    std::uint32_t status;
  } cases[] = {
      {"PowerGetActiveScheme is missing", true, kProcNotFound},
      {"no scheme handed out", false, 13},  // ERROR_INVALID_DATA
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    if (row.functionMissing) {
      fake.power.missingFunction = "PowerGetActiveScheme";
    } else {
      fake.power.noActiveScheme = true;
    }
    HoldMember member;
    const JoinResult joined = JoinHold(member, {L"x"});
    ASSERT_EQ(FailureOf(joined.status), HoldFailure::kRead);
    EXPECT_EQ(joined.status.error().status, row.status);
    EXPECT_EQ(Writes(), 0);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Without the lock, a leave changes nothing: another run may be joining meanwhile.
TEST_F(Hold, ALeaveThatCannotHaveTheLockChangesNothing) {
  Join(a);
  fake.hold.lockStatus = 258;
  const LeaveResult left = Leave(a);
  EXPECT_EQ(FailureOf(left.status), HoldFailure::kLock);
  EXPECT_FALSE(left.lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
  ASSERT_TRUE(fake.hold.Exists());
  fake.hold.lockStatus = 0;
  EXPECT_EQ(HoldersPids(Seen()), Pids{100});
}

TEST_F(Hold, AValueAboveFifteenIsNeverHeldAndAllSixAreReadFirst) {
  fake.power.schemes["balanced"] = {3, 16, 1, 1, 1, 1};
  EXPECT_EQ(Join(a, HoldFailure::kTooLarge), (ActionValues{3, 16, 1, 1, 1, 1}));
  EXPECT_EQ(Writes(), 0);
  EXPECT_FALSE(fake.hold.Exists());
}

}  // namespace

namespace {

TEST_F(Hold, FollowingTellsEachHeldSettingSetMeanwhileOnce) {
  fake.power.schemes["balanced"] = {3, 0, 1,
                                    1, 1, 1};  // the power button on battery did nothing before
  Join(a);
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet()) << "nothing set yet";
  fake.power.schemes["balanced"][2] = 2;
  fake.power.schemes["balanced"][1] = 4;  // not held: it did nothing before the run
  const SlotValues set = FollowActiveScheme(a.member);
  EXPECT_EQ(set.slots, SlotSet::Of({2}));
  EXPECT_EQ(set.values[2], 2u);
  fake.power.schemes["balanced"][2] = 3;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet()) << "told once";
  EXPECT_EQ(Writes(), 5) << "the user's choice stands: nothing is written meanwhile";

  fake.power.activeScheme = "presentation";
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet());
  fake.power.schemes["presentation"][0] = 1;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet::Of({0})) << "the new scheme's own";
  fake.power.schemes["presentation"][2] = 1;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet::Of({2}))
      << "told in the other scheme, not in this";
}

TEST_F(Hold, RecoveringPutsBackWhatAnEndedRunLeftAndLeavesALiveHoldAlone) {
  const struct {
    const char* what;
    bool ended;
    bool setByHand;  // all six set back by hand meanwhile
    std::map<std::string, DWORD> failures;
    HoldFound found;
    std::optional<HoldFailure> failure;
    ActionValues scheme;  // afterwards
    bool recorded;
  } cases[] = {
      {"a live run", false, false, {}, HoldFound::kLive, std::nullopt, kZeros, true},
      {"an ended run", true, false, {}, HoldFound::kOrphaned, std::nullopt, kBefore, false},
      {"nothing held any more", true, true, {}, HoldFound::kNone, std::nullopt, kBefore, false},
      {"a failed put-back",
       true,
       false,
       {{"WriteAC balanced lid 1", 6}},
       HoldFound::kOrphaned,
       HoldFailure::kPutBack,
       (ActionValues{3, 3, 0, 1, 1, 1}),
       true},
  };
  for (const auto& row : cases) {
    const HoldRow scope(*this, row.what);
    Join(a);
    if (row.ended) End(a);
    if (row.setByHand) fake.power.schemes["balanced"] = kBefore;
    fake.power.failures = row.failures;
    Process recover{{700, 0, 7000}, {}};
    As(recover);
    const RecoverResult recovered = RecoverHold();
    EXPECT_EQ(FailureOf(recovered.status), row.failure);
    EXPECT_EQ(recovered.found, row.found);
    EXPECT_EQ(fake.power.schemes["balanced"], row.scheme);
    EXPECT_EQ(fake.hold.Exists(), row.recorded);
  }
}

TEST_F(Hold, RecoveringWithoutARecordFindsNothing) {
  const RecoverResult recovered = RecoverHold();
  EXPECT_TRUE(recovered.status.ok());
  EXPECT_EQ(recovered.found, HoldFound::kNone);
  EXPECT_EQ(Writes(), 0);
}

}  // namespace

namespace {

// Whether an ended run's record still holds anything decides whether it is kept for a later run.
TEST_F(Hold, AnEndedRunsRecordIsKeptOnlyWhileItHoldsSomething) {
  const struct {
    const char* what;
    ActionValues saved;  // what the record says comes back
    ActionValues now;    // what the scheme reads
    std::map<std::string, DWORD> failures;
    bool gone;
    HoldFound found;
  } cases[] = {
      {"still zero", kBefore, kZeros, {}, false, HoldFound::kOrphaned},
      {"a zero from before", kZeros, kZeros, {}, false, HoldFound::kNone},
      {"set by hand since", kBefore, (ActionValues{2, 3, 1, 1, 1, 1}), {}, false, HoldFound::kNone},
      {"one still zero",
       kBefore,
       (ActionValues{2, 3, 1, 0, 1, 1}),
       {},
       false,
       HoldFound::kOrphaned},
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
    fake.hold.ChangeRecord([&row](HoldRecord& record) { record.schemes[0].saved = row.saved; });
    fake.power.schemes["balanced"] = row.now;
    fake.power.failures = row.failures;
    if (row.gone) fake.power.deleted.insert("balanced");
    EXPECT_EQ(Look(), row.found);
    EXPECT_EQ(fake.hold.Exists(), row.found == HoldFound::kOrphaned);
  }
}

// A held scheme that is gone has nothing to put back; one that cannot be read for a while keeps
// the record, with its values, for a later run or recover, and the record keeps no more than that.
TEST_F(Hold, AHeldSchemeThatIsGoneIsNoFailureButOneThatCannotBeReadIs) {
  for (bool gone : {true, false}) {
    const HoldRow scope(*this, gone ? "gone" : "a passing error");
    Join(a);
    fake.power.activeScheme = "presentation";
    FollowActiveScheme(a.member);
    fake.power.activeScheme = "balanced";
    if (gone) {
      fake.power.deleted.insert("presentation");
    } else {
      fake.power.failures = {{"ReadDC presentation sleep", 21}};
    }
    fake.power.calls.clear();
    const LeaveResult left = Leave(a);
    EXPECT_EQ(FailureOf(left.status), gone ? std::nullopt : std::optional(HoldFailure::kPutBack));
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore) << "the scheme that is there comes back";
    EXPECT_EQ(fake.hold.Exists(), !gone);
    if (!gone) {
      // As stored: a look would drop what the leave left of balanced, which reads as set since.
      EXPECT_EQ(HeldSchemes(fake.hold.Record()), SchemeNames{"presentation"});
    }
    for (const std::string& call : fake.power.calls) {
      if (gone) {
        EXPECT_NE(call.rfind("Write", 0) == 0 && call.find("presentation") != std::string::npos,
                  true)
            << "a scheme that is gone is never written: " << call;
      }
    }
  }
}

TEST_F(Hold, AFollowedSchemeIsHeldWhateverItsValuesAndOnlyOnce) {
  fake.power.schemes["presentation"] = {4, 16, 4, 0xFFFFFFFF, 4, 4};
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], kZeros);
  fake.power.schemes["presentation"][0] = 0;
  fake.power.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0) << "remembered as held: not written again";
  Leave(a);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 16, 4, 0xFFFFFFFF, 4, 4}));
}

TEST_F(Hold, EachHolderIsRecordedWithWhatItHoldsForAndWho) {
  fake.self.userName = L"CONTOSO\\ana";
  fake.self.session = 3;
  EXPECT_TRUE(JoinHold(a.member, {L"x /y", L"nightly backup", true, 90, 4321}).status.ok());
  ASSERT_EQ(HoldersPids(LookAtHold()), Pids{100});
  const Holder holder = *HolderOf(LookAtHold(), 100);
  EXPECT_EQ(holder.since, fake.hold.now);
  EXPECT_EQ(holder.until, fake.hold.now + 90 * 10000000ull);
  EXPECT_EQ(std::u16string(holder.command), u"x /y");
  EXPECT_EQ(std::u16string(holder.user), u"CONTOSO\\ana");
  EXPECT_EQ(std::u16string(holder.reason), u"nightly backup");
  EXPECT_EQ(holder.session, 3u);
  EXPECT_EQ(holder.waitedFor, 4321u);
  EXPECT_EQ(holder.flags, kHolderDisplay) << "displayed, and not cut";
  EXPECT_TRUE(IsReadable(fake.hold.Record()));

  HoldMember member;
  As(b);
  EXPECT_TRUE(JoinHold(member, {std::wstring(300, L'c')}).status.ok());
  ASSERT_EQ(HoldersPids(LookAtHold()), (Pids{100, 200}));
  const Holder cut = *HolderOf(LookAtHold(), 200);
  EXPECT_EQ(std::u16string(cut.command), std::u16string(kCommandChars - 1, u'c')) << "cut short";
  EXPECT_EQ(cut.flags, kHolderCommandCut);
  EXPECT_EQ(cut.until, 0u) << "no deadline";
  EXPECT_TRUE(IsReadable(fake.hold.Record())) << "a command cut short keeps the record readable";

  // Cut between characters, never inside a surrogate pair.
  std::wstring paired(kCommandChars - 2, L'c');
  paired += {wchar_t(0xD83D), wchar_t(0xDE00), L'x'};
  As(c);
  HoldMember third;
  EXPECT_TRUE(JoinHold(third, {paired}).status.ok());
  ASSERT_NE(HolderOf(LookAtHold(), 300), nullptr);
  EXPECT_EQ(std::u16string(HolderOf(LookAtHold(), 300)->command),
            std::u16string(kCommandChars - 2, u'c'));
}

}  // namespace

namespace {

TEST_F(Hold, AFollowedSchemeIsHeldOnceAndAValueSetInItMeanwhileStays) {
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], kZeros);
  fake.power.schemes["presentation"][2] = 2;  // the lid set to hibernate on mains meanwhile
  fake.power.calls.clear();
  FollowActiveScheme(a.member);
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{0, 0, 2, 0, 0, 0}));
}

TEST_F(Hold, AFullRecordTakesNoOneMoreAndNothingIsWritten) {
  const struct {
    const char* what;
    std::uint32_t holders;  // live runs in the record
    std::uint32_t schemes;  // schemes it holds, none of them the active one
    HoldFailure failure;
  } rows[] = {
      {"every holder's place taken", kMaxHolders, 1, HoldFailure::kTooManyHolders},
      {"every scheme's place taken", 1, kMaxHeldSchemes, HoldFailure::kTooManySchemes},
  };
  for (const auto& r : rows) {
    const HoldRow row(*this, r.what);
    RecordAFullHold(r.holders, r.schemes);
    const LookResult recorded = LookAtHold();
    HoldMember member;
    EXPECT_EQ(FailureOf(JoinHold(member, {L"x"}).status), r.failure);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
    const LookResult after = LookAtHold();
    EXPECT_EQ(HoldersPids(after), HoldersPids(recorded));
    EXPECT_EQ(HeldSchemes(after), HeldSchemes(recorded));
  }
}

}  // namespace

namespace {

// Back to a scheme held before: what someone set in it meanwhile stands, and is not told again.
TEST_F(Hold, ASchemeMadeActiveAgainIsNotZeroedAgain) {
  Join(a);
  fake.power.schemes["balanced"][2] = 2;  // the lid set to hibernate on mains
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet::Of({2}));
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  fake.power.activeScheme = "balanced";
  fake.power.calls.clear();
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet());
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet());
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 2, 0, 0, 0}));
  Leave(a);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}));
}

}  // namespace

namespace {

// A record deleted while runs hold (a cleanup script, a policy's registry item): the last run out
// still knows what it held, in every scheme, and puts that back.
TEST_F(Hold, ARecordThatGoesWhileARunHoldsIsPutBackFromWhatTheRunRemembers) {
  Join(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  fake.hold.bytes.reset();
  fake.power.schemes["balanced"][2] = 2;  // set meanwhile: it stays
  const LeaveResult left = Leave(a);
  EXPECT_TRUE(left.status.ok());
  EXPECT_TRUE(left.lastOut);
  EXPECT_TRUE(left.recordGone);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 2, 1, 1, 1}));
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_FALSE(fake.hold.Exists()) << "no record is made again";
}

// The record went, and a run that joined since recorded the zeros as what comes back: what the
// first run held goes into the record, so that whoever leaves last puts the values back.
TEST_F(Hold, ARecordMadeAgainAfterOneWentGetsWhatTheEarlierRunHeld) {
  for (const char* order : {"ab", "ba"}) {
    const HoldRow row(*this, order);
    Join(a);
    fake.hold.bytes.reset();
    EXPECT_EQ(Join(b), kZeros) << "the values read are a's zeros";
    Process& first = order[0] == 'a' ? a : b;
    Process& second = order[0] == 'a' ? b : a;
    EXPECT_TRUE(Leave(first).status.ok());
    End(first);
    EXPECT_EQ(fake.power.schemes["balanced"], kZeros) << "the other run still holds";
    const LeaveResult last = Leave(second);
    EXPECT_TRUE(last.status.ok());
    EXPECT_TRUE(last.lastOut);
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// What the earlier run held fills only what the record made again lacks: a value that the later
// run read as set (someone set it between the two) stays what comes back, and a scheme that only
// the earlier run held is added.
TEST_F(Hold, WhatTheEarlierRunHeldFillsOnlyWhatTheRecordMadeAgainLacks) {
  const struct {
    const char* what;
    bool setBetween;       // the lid on mains set to hibernate after the record went
    bool otherSchemeLast;  // the earlier run followed the presentation scheme, active since
    ActionValues balanced;
  } rows[] = {
      {"a value set between the two", true, false, {3, 3, 2, 1, 1, 1}},
      {"a scheme the record made again lacks", false, true, kBefore},
  };
  for (const auto& r : rows) {
    const HoldRow row(*this, r.what);
    Join(a);
    if (r.otherSchemeLast) {
      fake.power.activeScheme = "presentation";
      FollowActiveScheme(a.member);
    }
    fake.hold.bytes.reset();
    if (r.setBetween) fake.power.schemes["balanced"][2] = 2;
    Join(b);
    EXPECT_TRUE(Leave(a).status.ok());
    End(a);
    const LeaveResult last = Leave(b);
    EXPECT_TRUE(last.status.ok());
    EXPECT_TRUE(last.lastOut);
    EXPECT_EQ(fake.power.schemes["balanced"], r.balanced);
    EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A scheme that another run held first is remembered by a run that follows into it too: when that
// other run was ended and the record goes, this one puts that scheme back as well.
TEST_F(Hold, ARunRemembersASchemeThatAnotherRunHeldFirst) {
  Join(a);
  Join(b);
  fake.power.activeScheme = "presentation";
  As(b);
  FollowActiveScheme(b.member);
  As(a);
  FollowActiveScheme(a.member);
  End(b);
  fake.hold.bytes.reset();
  const LeaveResult left = Leave(a);
  EXPECT_TRUE(left.status.ok());
  EXPECT_TRUE(left.recordGone);
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

}  // namespace

namespace {

// A run ended from outside while its command works holds on: nothing is put back under the
// command, by a look, by recover, by block or by another run's end, until the command ends too.
TEST_F(Hold, ARunEndedWhileItsCommandWorksHoldsUntilTheCommandEnds) {
  Join(a);
  End(a);
  fake.hold.working = {a.identity};
  EXPECT_EQ(Look(), HoldFound::kLive);
  Process other{{700, 0, 7000}, {}};
  As(other);
  EXPECT_EQ(RecoverHold().found, HoldFound::kLive);
  EXPECT_EQ(PutBackOrphanedHold().found, HoldFound::kLive);
  EXPECT_EQ(Join(b), kBefore) << "b joins a live hold";
  EXPECT_FALSE(Leave(b).lastOut) << "a's command still holds";
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros);

  fake.hold.working.clear();  // the command has ended
  As(other);
  const RecoverResult recovered = RecoverHold();
  EXPECT_EQ(recovered.found, HoldFound::kOrphaned);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.hold.Exists());
}

// A run whose command works outside its job holds while it runs only: a job under its name that
// works, someone else's, holds nothing for it.
TEST_F(Hold, ARunWhoseCommandWorksOutsideItsJobHoldsWhileItRunsOnly) {
  Join(a);
  Join(b);
  As(a);
  EXPECT_TRUE(HoldWhileItRunsOnly(a.member).ok());
  const LookResult both = Seen();
  ASSERT_EQ(HoldersPids(both), (Pids{100, 200}));
  EXPECT_EQ(HolderOf(both, 100)->flags & kHolderOutsideJob, kHolderOutsideJob);
  EXPECT_EQ(HolderOf(both, 200)->flags & kHolderOutsideJob, 0u) << "b's entry is b's";
  fake.hold.working = {a.identity, b.identity};
  EXPECT_TRUE(LifeOf(*HolderOf(both, 200)).working);
  EXPECT_FALSE(LifeOf(*HolderOf(both, 100)).working);
  End(a);
  End(b);
  EXPECT_EQ(Look(), HoldFound::kLive) << "b's command works on";
  EXPECT_EQ(HoldersPids(fake.hold.Record()), Pids{b.identity.processId}) << "a was dropped";

  // The record went meanwhile, and another run made it anew: the entry that a follow brings into
  // it says so too.
  fake.hold.working.clear();
  Join(c);
  As(c);
  EXPECT_TRUE(HoldWhileItRunsOnly(c.member).ok());
  fake.hold.bytes.reset();
  a.ended = false;
  Join(a);
  As(c);
  FollowActiveScheme(c.member);
  const LookResult anew = Seen();
  ASSERT_EQ(HoldersPids(anew), (Pids{a.identity.processId, c.identity.processId}));
  EXPECT_EQ(HolderOf(anew, a.identity.processId)->flags & kHolderOutsideJob, 0u);
  EXPECT_EQ(HolderOf(anew, c.identity.processId)->flags & kHolderOutsideJob, kHolderOutsideJob);
  Leave(c);
  Leave(a);
}

TEST_F(Hold, EachRunsCommandWorksInAJobNamedAfterTheRun) {
  EXPECT_EQ(JobNameOf({100, 0, 1000}), L"Global\\buttonlid-job-100-1000");
  EXPECT_EQ(JobNameOf({4294967295u, 0, 18446744073709551615ull}),
            L"Global\\buttonlid-job-4294967295-18446744073709551615");
  fake.self.process = {42, 0, 133000000000000000};
  EXPECT_EQ(ThisRunsJobName(), L"Global\\buttonlid-job-42-133000000000000000");
}

}  // namespace

namespace {

// The record went while two runs held: the first out writes it again for the other, which puts
// back at its end; the start-up task goes with the last one out.
TEST_F(Hold, ARecordThatGoesIsWrittenAgainForTheRunsThatStillHold) {
  Join(a);
  Join(b);
  As(a);
  FollowActiveScheme(a.member);  // within a second, a sees b in the record
  fake.hold.bytes.reset();
  fake.task.tasks[kTaskPath] = L"<Task/>";
  const LeaveResult first = Leave(a);
  EXPECT_TRUE(first.status.ok());
  EXPECT_FALSE(first.lastOut);
  EXPECT_TRUE(first.recordGone);
  End(a);
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros) << "b still holds";
  EXPECT_TRUE(fake.hold.Exists());
  const LeaveResult last = Leave(b);
  EXPECT_TRUE(last.lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.hold.Exists());
  EXPECT_TRUE(fake.task.tasks.empty());
}

// A run that follows a scheme into a record made anew brings what it held into it first.
TEST_F(Hold, AFollowIntoARecordMadeAnewBringsWhatTheRunHeld) {
  Join(a);
  fake.hold.bytes.reset();
  EXPECT_EQ(Join(b), kZeros);
  As(a);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  Leave(a);
  End(a);
  EXPECT_TRUE(Leave(b).lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
}

// The last run out, the record gone, deletes the task too: nothing else would.
TEST_F(Hold, TheLastRunOutOfARecordThatWentDeletesTheTask) {
  Join(a);
  fake.hold.bytes.reset();
  fake.task.tasks[kTaskPath] = L"<Task/>";
  EXPECT_TRUE(Leave(a).lastOut);
  EXPECT_TRUE(fake.task.tasks.empty());
}

}  // namespace

namespace {

// The record went and another run made it anew; the earlier run, still on the same scheme, brings
// what it held into it within a second, so that it comes back even if that run is then killed.
TEST_F(Hold, ARunOnTheSameSchemeBringsWhatItHeldIntoARecordMadeAnew) {
  Join(a);
  fake.hold.bytes.reset();
  EXPECT_EQ(Join(b), kZeros);
  As(a);
  FollowActiveScheme(a.member);
  End(a);  // killed: it never leaves
  EXPECT_TRUE(Leave(b).lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

}  // namespace

namespace {

// With Modern Standby, the battery's sleep timeout is held at never beside the six, under their
// rules; without it, it is never touched.
TEST_F(Hold, WithModernStandbyTheBatterySleepTimeoutIsHeldUnderTheRulesOfTheSix) {
  const struct {
    const char* what;
    bool modernStandby;
    DWORD presentation;  // its timeout before the hold
    DWORD setMeanwhile;  // balanced's, set during the hold; 0 for none
    DWORD balancedAtTheEnd;
  } cases[] = {
      {"held and put back", true, 300, 0, 600},
      {"set meanwhile", true, 300, 900, 900},
      {"never where it was never", true, 0, 0, 600},
      {"no Modern Standby", false, 300, 0, 600},
  };
  for (const auto& t : cases) {
    const HoldRow row(*this, t.what);
    fake.power.modernStandby = t.modernStandby;
    fake.power.sleepAfter["presentation"] = t.presentation;
    Join(a);
    EXPECT_EQ(fake.power.sleepAfter["balanced"], t.modernStandby ? 0u : 600u);
    fake.power.activeScheme = "presentation";
    FollowActiveScheme(a.member);
    EXPECT_EQ(fake.power.sleepAfter["presentation"], t.modernStandby ? 0u : t.presentation)
        << "followed into a scheme made active";
    ASSERT_NE(HeldOf(Seen(), "balanced"), nullptr);
    EXPECT_EQ(HeldOf(Seen(), "balanced")->sleepAfter, t.modernStandby ? 600u : 0u);
    if (t.setMeanwhile != 0) fake.power.sleepAfter["balanced"] = t.setMeanwhile;
    const LeaveResult left = Leave(a);
    EXPECT_TRUE(left.lastOut);
    ASSERT_NE(CameBackInto(left.cameBack, "balanced"), nullptr);
    EXPECT_EQ(CameBackInto(left.cameBack, "balanced")->sleepAfter,
              t.modernStandby ? t.balancedAtTheEnd : 0u)
        << "what came back, as read";
    EXPECT_EQ(fake.power.sleepAfter["balanced"], t.balancedAtTheEnd);
    EXPECT_EQ(fake.power.sleepAfter["presentation"], t.presentation);
    const bool touched = std::any_of(
        fake.power.calls.begin(), fake.power.calls.end(),
        [](const std::string& call) { return call.find("sleepafter") != std::string::npos; });
    EXPECT_EQ(touched, t.modernStandby) << "never read nor written without Modern Standby";
  }
}

// A killed run's timeout is put back by whoever puts back an orphaned hold: recover, or the run
// that adopts it; a hold that holds only the timeout is still orphaned.
TEST_F(Hold, AnOrphanedHoldGivesTheSleepTimeoutBack) {
  for (const char* by : {"recover", "an adopting run"}) {
    const HoldRow row(*this, by);
    fake.power.modernStandby = true;
    Join(a);
    End(a);
    fake.power.schemes["balanced"] = kBefore;  // the six set back by hand
    EXPECT_EQ(Look(), HoldFound::kOrphaned) << "the timeout is still held";
    if (std::string(by) == "recover") {
      EXPECT_TRUE(RecoverHold().status.ok());
    } else {
      Join(b);
      EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u);
      Leave(b);
    }
    EXPECT_EQ(fake.power.sleepAfter["balanced"], 600u);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

}  // namespace

namespace {

// The check value of the IEEE CRC-32, as zip and Ethernet give it: a wrong table or polynomial
// would still round-trip, and no other buttonlid could read the record.
TEST(Crc32, GivesTheCheckValueOfTheIeeePolynomial) {
  const std::string check = "123456789";
  const auto* data = reinterpret_cast<const unsigned char*>(check.data());
  EXPECT_EQ(Crc32(data, check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(data + 4, check.size() - 4, Crc32(data, 4)), 0xCBF43926u) << "carried on";
  EXPECT_EQ(Crc32(data, 0), 0u);
}

// A small record whose every field holds a value of its own, so that a field read from another
// one's place shows.
HoldRecord SmallRecord() {
  HoldRecord record;
  record.holderCount = 1;
  record.schemeCount = 1;
  record.flags = kStartupTaskMayStand;
  Holder& holder = record.holders[0];
  holder.process = {500, 0, 5000};
  holder.since = 0x0102030405060708ull;
  holder.until = 0x1112131415161718ull;
  holder.session = 2;
  holder.flags = kHolderDisplay | kHolderLetGo;
  holder.waitedFor = 700;
  holder.what = Holds(What::kLid);
  holder.batteryFloor = 20;
  std::copy_n(u"ab", 3, holder.command);
  std::copy_n(u"D\\u", 4, holder.user);
  std::copy_n(u"r", 2, holder.reason);
  HeldScheme& held = record.schemes[0];
  for (std::uint8_t i = 0; i < 16; ++i) held.scheme.bytes[i] = static_cast<std::uint8_t>(i + 1);
  held.saved = kBefore;
  held.sleepAfter = 600;
  held.taken = Holds(What::kLid, On::kMains);
  return record;
}

// The bytes as another buttonlid reads them, whatever this compiler makes of the struct.
TEST(HoldRecordBytes, KeepEachFieldLittleEndianAtItsPlace) {
  const struct {
    std::size_t at;
    std::vector<unsigned char> bytes;
  } fields[] = {
      {0, {0x42, 0x4C, 0x48, 0x52}},                           // "BLHR"
      {4, {4, 0, 0, 0}},                                       // the version
      {8, {0x0C, 0x04, 0, 0}},                                 // 1036 bytes: the head, one of each
      {12, {0xB9, 0x08, 0x1F, 0x4C}},                          // the CRC
      {16, {1, 0, 0, 0}},                                      // holders
      {20, {1, 0, 0, 0}},                                      // schemes
      {24, {1, 0, 0, 0}},                                      // a start-up task may stand
      {28, {0xF4, 0x01, 0, 0}},                                // process 500
      {32, {0x88, 0x13, 0, 0, 0, 0, 0, 0}},                    // started at 5000
      {40, {8, 7, 6, 5, 4, 3, 2, 1}},                          // since
      {48, {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}},  // until
      {56, {2, 0, 0, 0}},                                      // session
      {60, {9, 0, 0, 0}},                                      // the display too, and let go
      {64, {0xBC, 0x02, 0, 0}},                                // waits for 700
      {68, {0x0C, 0, 0, 0}},                                   // holds the lid, on both
      {72, {20, 0, 0, 0}},                                     // its battery floor, 20%
      {76, {'a', 0, 'b', 0}},                                  // command
      {476, {'D', 0, '\\', 0, 'u', 0}},                        // user
      {732, {'r', 0}},                                         // reason
      {988, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},  // the scheme
      {1004, {3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},  // saved
      {1028, {0x58, 0x02, 0, 0}},  // sleep after 600 s
      {1032, {4, 0, 0, 0}},        // took the lid on mains
  };
  std::vector<unsigned char> expected(1036);
  for (const auto& field : fields)
    std::copy(field.bytes.begin(), field.bytes.end(),
              expected.begin() + static_cast<long>(field.at));
  EXPECT_EQ(HoldRecordBytes(SmallRecord()), expected);
  EXPECT_EQ(HoldRecordBytes(HoldRecord{}).size(), RecordLayout::kHeadSize) << "holds nothing";
}

void ExpectSameRecord(const HoldRecord& made, const HoldRecord& record) {
  ASSERT_EQ(made.holderCount, record.holderCount);
  ASSERT_EQ(made.schemeCount, record.schemeCount);
  EXPECT_EQ(made.flags, record.flags);
  for (std::uint32_t i = 0; i < record.holderCount; ++i) {
    const Holder& a = made.holders[i];
    const Holder& b = record.holders[i];
    EXPECT_TRUE(SameProcess(a.process, b.process)) << i;
    EXPECT_EQ((std::vector<std::uint64_t>{a.since, a.until, a.session, a.flags, a.waitedFor,
                                          a.what.bits(), a.batteryFloor}),
              (std::vector<std::uint64_t>{b.since, b.until, b.session, b.flags, b.waitedFor,
                                          b.what.bits(), b.batteryFloor}))
        << i;
    EXPECT_TRUE(std::equal(std::begin(a.command), std::end(a.command), b.command)) << i;
    EXPECT_TRUE(std::equal(std::begin(a.user), std::end(a.user), b.user)) << i;
    EXPECT_TRUE(std::equal(std::begin(a.reason), std::end(a.reason), b.reason)) << i;
  }
  for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
    const HeldScheme& a = made.schemes[i];
    const HeldScheme& b = record.schemes[i];
    EXPECT_EQ(a.scheme, b.scheme) << i;
    EXPECT_EQ(a.saved, b.saved) << i;
    EXPECT_EQ((std::vector<std::uint32_t>{a.sleepAfter, a.taken.bits()}),
              (std::vector<std::uint32_t>{b.sleepAfter, b.taken.bits()}))
        << i;
  }
}

// Every place taken, each holder and scheme with values of its own, its texts to their last unit.
HoldRecord FullRecord() {
  HoldRecord full;
  full.holderCount = kMaxHolders;
  full.schemeCount = kMaxHeldSchemes;
  full.flags = kStartupTaskMayStand;
  for (std::uint32_t i = 0; i < kMaxHolders; ++i) {
    Holder& holder = full.holders[i];
    holder.process = {1000 + i, 0, 0xF0E0D0C0B0A09080ull + i};
    holder.since = 134107728600000000ull + i;
    holder.until = i % 2 == 0 ? 0 : 134107728700000000ull + i;
    holder.session = i;
    holder.flags = i % 8;
    holder.waitedFor = 9000 + i;
    holder.what = HeldSlots::Stored(1 + i % HeldSlots::kAllBits);
    holder.batteryFloor = i * 3 % (kMostBatteryFloor + 1);
    std::fill(std::begin(holder.command), std::end(holder.command) - 1,
              static_cast<char16_t>(0xD800 + i));
    std::fill(std::begin(holder.user), std::end(holder.user) - 1, static_cast<char16_t>(u'a' + i));
    std::fill(std::begin(holder.reason), std::end(holder.reason) - 1,
              static_cast<char16_t>(0xFFFF - i));
  }
  for (std::uint32_t i = 0; i < kMaxHeldSchemes; ++i) {
    HeldScheme& held = full.schemes[i];
    for (std::uint8_t b = 0; b < 16; ++b)
      held.scheme.bytes[b] = static_cast<std::uint8_t>(16 * i + b);
    for (int slot = 0; slot < kSlotCount; ++slot) held.saved[slot] = 0xFFFFFFF0u - i * 8 - slot;
    held.sleepAfter = 60 * i;
    held.taken = HeldSlots::Stored(i * 5 % (HeldSlots::kAllBits + 1));
  }
  return full;
}

TEST(HoldRecordBytes, ReadBackAsTheRecordThatTheyStore) {
  const struct {
    const char* what;
    HoldRecord record;
    std::size_t size;
  } rows[] = {
      {"empty", HoldRecord{}, 28},
      {"small", SmallRecord(), 1036},
      {"full", FullRecord(), 28 + 32 * 960 + 16 * 48},
  };
  for (const auto& row : rows) {
    const std::vector<unsigned char> bytes = HoldRecordBytes(row.record);
    EXPECT_EQ(bytes.size(), row.size) << row.what;
    const ParsedRecord parsed = ParseHoldRecord(bytes);
    EXPECT_EQ(parsed.kind, RecordKind::kThis) << row.what;
    EXPECT_TRUE(IsReadable(parsed.record)) << row.what;
    SCOPED_TRACE(row.what);
    ExpectSameRecord(parsed.record, row.record);
  }
}

// A bit flipped anywhere, a record cut short or longer, or bytes of a layout that no buttonlid
// writes are damaged; a later version's whole record is a newer buttonlid's, which this one leaves.
TEST(HoldRecordBytes, AreReadAsThisLayoutANewerOneOrDamaged) {
  const std::vector<unsigned char> stored = HoldRecordBytes(SmallRecord());
  const auto flipped = [&stored](std::size_t at) {
    std::vector<unsigned char> bytes = stored;
    bytes[at] ^= 0x04;
    return bytes;
  };
  const auto sealed = [](std::vector<unsigned char> bytes) {
    SealRecord(bytes);
    return bytes;
  };
  const auto withVersion = [&stored, &sealed](unsigned char version) {
    std::vector<unsigned char> bytes = stored;
    bytes[RecordLayout::kVersionAt] = version;
    return sealed(bytes);
  };
  std::vector<unsigned char> longer = stored;
  longer.push_back(0);
  std::vector<unsigned char> newerDamaged = NewerRecordBytes();
  newerDamaged.back() ^= 1;
  // Sealed, but its counts claim more than its bytes hold.
  std::vector<unsigned char> countsBeyond = stored;
  countsBeyond[RecordLayout::kSchemeCountAt] = 2;
  HoldRecord holdsNothing = SmallRecord();
  holdsNothing.holders[0].what = HeldSlots();
  HoldRecord holdsMore = SmallRecord();
  holdsMore.holders[0].what = HeldSlots::Stored(HeldSlots::kAllBits + 1);
  HoldRecord idleOnMains = SmallRecord();
  idleOnMains.holders[0].what = HeldSlots::IdleOnMains();
  idleOnMains.schemes[0].taken = HeldSlots::Stored(0x84);
  // A floor that no run takes (1 to 99): the holder was not written by a run.
  HoldRecord floorAbove = SmallRecord();
  floorAbove.holders[0].batteryFloor = kMostBatteryFloor + 1;
  HoldRecord floorAtMost = SmallRecord();
  floorAtMost.holders[0].batteryFloor = kMostBatteryFloor;
  HoldRecord tookMore = SmallRecord();
  tookMore.schemes[0].taken = HeldSlots::Stored(4 | (HeldSlots::kAllBits + 1));
  HoldRecord holderMore = FullRecord();
  holderMore.holderCount = kMaxHolders + 1;
  HoldRecord schemeMore = FullRecord();
  schemeMore.schemeCount = kMaxHeldSchemes + 1;
  using K = RecordKind;
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    RecordKind kind;
    bool readable;
  } rows[] = {
      {"as this version stores it", stored, K::kThis, true},
      {"a bit of the magic flipped", flipped(RecordLayout::kMagicAt), K::kNotARecord, false},
      {"a bit of the version flipped", flipped(RecordLayout::kVersionAt), K::kNotARecord, false},
      {"a bit of the length flipped", flipped(RecordLayout::kLengthAt), K::kNotARecord, false},
      {"a bit of the CRC flipped", flipped(RecordLayout::kCrcAt + 3), K::kNotARecord, false},
      {"a bit of the holders' count flipped", flipped(RecordLayout::kHolderCountAt), K::kNotARecord,
       false},
      {"the schemes' count set to 0",
       [&stored] {
         std::vector<unsigned char> bytes = stored;
         bytes[RecordLayout::kSchemeCountAt] = 0;
         return bytes;
       }(),
       K::kNotARecord, false},
      {"a bit of the flags flipped", flipped(RecordLayout::kFlagsAt), K::kNotARecord, false},
      {"a bit of a process id flipped", flipped(28 + RecordLayout::kProcessIdAt), K::kNotARecord,
       false},
      {"a bit of a start time flipped", flipped(28 + RecordLayout::kStartTimeAt + 7),
       K::kNotARecord, false},
      {"a bit of since flipped", flipped(28 + RecordLayout::kSinceAt), K::kNotARecord, false},
      {"a bit of until flipped", flipped(28 + RecordLayout::kUntilAt), K::kNotARecord, false},
      {"a bit of the session flipped", flipped(28 + RecordLayout::kSessionAt), K::kNotARecord,
       false},
      {"a bit of a holder's flags flipped", flipped(28 + RecordLayout::kHolderFlagsAt),
       K::kNotARecord, false},
      {"a bit of waited for flipped", flipped(28 + RecordLayout::kWaitedForAt), K::kNotARecord,
       false},
      {"a bit of what a holder holds flipped", flipped(28 + RecordLayout::kWhatAt), K::kNotARecord,
       false},
      {"a bit of the command flipped", flipped(28 + RecordLayout::kCommandAt), K::kNotARecord,
       false},
      {"a bit of the user flipped", flipped(28 + RecordLayout::kUserAt + 4), K::kNotARecord, false},
      {"a bit of the reason flipped", flipped(28 + RecordLayout::kReasonAt), K::kNotARecord, false},
      {"a bit of a scheme's id flipped", flipped(984 + RecordLayout::kSchemeIdAt + 15),
       K::kNotARecord, false},
      {"a saved lid 1 read as 5", flipped(984 + RecordLayout::kSavedAt + 8), K::kNotARecord, false},
      {"a bit of sleep after flipped", flipped(984 + RecordLayout::kSleepAfterAt), K::kNotARecord,
       false},
      {"a bit of what a scheme took flipped", flipped(984 + RecordLayout::kTakenAt), K::kNotARecord,
       false},
      {"a byte short", std::vector<unsigned char>(stored.begin(), stored.end() - 1), K::kNotARecord,
       false},
      {"a byte longer", longer, K::kNotARecord, false},
      {"a byte longer, sealed", sealed(longer), K::kNotARecord, false},
      {"sealed, its counts beyond its bytes", sealed(countsBeyond), K::kNotARecord, false},
      {"shorter than the head", std::vector<unsigned char>(stored.begin(), stored.begin() + 15),
       K::kNotARecord, false},
      {"nothing", {}, K::kNotARecord, false},
      {"zeros of this size", std::vector<unsigned char>(stored.size()), K::kNotARecord, false},
      {"of a layout that no buttonlid wrote", withVersion(3), K::kNotARecord, false},
      {"of the next version", withVersion(RecordLayout::kVersion + 1), K::kNewer, false},
      {"of a later version and length", NewerRecordBytes(20000), K::kNewer, false},
      {"of a later version, damaged", newerDamaged, K::kNotARecord, false},
      {"a holder that keeps the machine awake on mains alone", HoldRecordBytes(idleOnMains),
       K::kThis, true},
      {"a holder that holds nothing", HoldRecordBytes(holdsNothing), K::kThis, false},
      {"a holder that holds what there is not", HoldRecordBytes(holdsMore), K::kThis, false},
      {"a holder's battery floor above 99", HoldRecordBytes(floorAbove), K::kThis, false},
      {"a holder's battery floor of 99", HoldRecordBytes(floorAtMost), K::kThis, true},
      {"a scheme that took what there is not", HoldRecordBytes(tookMore), K::kThis, false},
      {"full, claiming a holder more", HoldRecordBytes(holderMore), K::kNotARecord, false},
      {"full, claiming a scheme more", HoldRecordBytes(schemeMore), K::kNotARecord, false},
  };
  for (const auto& row : rows) {
    const ParsedRecord parsed = ParseHoldRecord(row.bytes);
    EXPECT_EQ(parsed.kind, row.kind) << row.what;
    EXPECT_EQ(parsed.kind == K::kThis && IsReadable(parsed.record), row.readable) << row.what;
  }
}

// A damaged record whose head still reads tells what can be made out of it; one whose head does
// not, and a newer one, tell nothing.
TEST(HoldRecordBytes, ADamagedRecordIsSalvagedAsFarAsItsHeadReads) {
  std::vector<unsigned char> flipped = HoldRecordBytes(SmallRecord());
  flipped[988 + RecordLayout::kSavedAt + 8] ^= 0x04;
  const Salvaged made = Salvage(ParseHoldRecord(flipped).record);
  EXPECT_EQ(made.commands, std::vector<std::u16string>{u"ab"});
  ASSERT_EQ(made.schemes.size(), 1u);
  EXPECT_EQ(made.schemes[0].saved, (ActionValues{3, 3, 5, 1, 1, 1})) << "as the bytes say";

  std::vector<unsigned char> cut = HoldRecordBytes(SmallRecord());
  cut.pop_back();
  for (const std::vector<unsigned char>& bytes : {cut, NewerRecordBytes()}) {
    const Salvaged none = Salvage(ParseHoldRecord(bytes).record);
    EXPECT_TRUE(none.commands.empty() && none.schemes.empty());
  }
}

// This build cannot tell what a later buttonlid's record holds, nor whether its runs still hold:
// no operation writes over it or removes it, sets it aside, nor zeros or puts back anything;
// also after this version's record went while a run of it held, and the newer one made its own.
TEST_F(Hold, NoOperationWritesOverOrRemovesANewerRecord) {
  const struct {
    const char* what;
    bool joinedBefore;  // a joined while this version's record stood
    std::function<void()> operation;
  } rows[] = {
      {"join", false, [this] { Join(a, HoldFailure::kNewerRecord); }},
      {"follow the same scheme", true, [this] { FollowActiveScheme(a.member); }},
      {"follow another scheme", true,
       [this] {
         fake.power.activeScheme = "presentation";
         FollowActiveScheme(a.member);
       }},
      {"leave", true,
       [this] {
         const LeaveResult left = Leave(a);
         EXPECT_EQ(FailureOf(left.status), HoldFailure::kNewerRecord);
         EXPECT_EQ(OutcomeOf(left), LeaveOutcome::kNewerRecord);
       }},
      {"hold while it runs only", true,
       [this] {
         As(a);
         EXPECT_TRUE(HoldWhileItRunsOnly(a.member).ok());
       }},
      {"a look", false, [] { EXPECT_EQ(LookAtHold().found, HoldFound::kNewer); }},
      {"a tidying look", false, [] { EXPECT_EQ(TidyHold().found, HoldFound::kNewer); }},
      {"recover", false,
       [this] {
         As(c);
         const RecoverResult recovered = RecoverHold();
         EXPECT_EQ(recovered.found, HoldFound::kNewer);
         EXPECT_TRUE(recovered.status.ok());
       }},
      {"block's put-back", false,
       [this] {
         As(c);
         EXPECT_EQ(PutBackOrphanedHold().found, HoldFound::kNewer);
       }},
  };
  for (const auto& row : rows) {
    const HoldRow hold(*this, row.what);
    if (row.joinedBefore) Join(a);
    const std::vector<unsigned char> stored = NewerRecordBytes();
    fake.hold.bytes = stored;
    const auto schemes = fake.power.schemes;
    fake.power.calls.clear();
    row.operation();
    EXPECT_EQ(fake.hold.bytes, stored) << "not written over";
    EXPECT_FALSE(fake.hold.damaged) << "not set aside as a damaged record";
    EXPECT_EQ(fake.task.deletes, 0) << "its start-up task is left";
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(fake.power.schemes, schemes);
  }
}

}  // namespace

namespace {

// A run's --for ends its hold at the deadline also when the run was ended from outside and its
// command works on: the hold is then orphaned, and put back.
TEST_F(Hold, AHolderPastItsDeadlineHoldsNoMore) {
  As(a);
  EXPECT_TRUE(JoinHold(a.member, {L"x", L"", false, 60, 0}).status.ok());
  End(a);
  fake.hold.working = {a.identity};
  EXPECT_EQ(Look(), HoldFound::kLive) << "its command works, before the deadline";
  fake.hold.now += 61 * 10000000ull;
  EXPECT_EQ(Look(), HoldFound::kOrphaned);
  As(b);
  EXPECT_EQ(RecoverHold().found, HoldFound::kOrphaned);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

}  // namespace

namespace {

// A timeout that Windows refuses to take back is told, like a refused action, and dropped.
TEST_F(Hold, ARefusedSleepTimeoutIsToldAndDropped) {
  fake.power.modernStandby = true;
  Join(a);
  fake.power.failures = {{"WriteDC balanced sleepafter 600", 87}};
  const LeaveResult left = Leave(a);
  EXPECT_TRUE(left.status.ok());
  ASSERT_EQ(left.refused.size(), 1u);
  EXPECT_EQ((std::vector<std::uint32_t>{static_cast<std::uint32_t>(left.refused[0].slot),
                                        left.refused[0].value}),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(kSleepAfterSlot), 600}));
  EXPECT_FALSE(fake.hold.Exists());
}

}  // namespace

namespace {

// A timeout written alone, the six already doing nothing, is put into effect too.
TEST_F(Hold, ATimeoutWrittenAloneIsPutIntoEffect) {
  fake.power.modernStandby = true;
  fake.power.schemes["balanced"] = kZeros;
  Join(a);
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u);
  EXPECT_EQ(fake.power.calls.back(), "SetActive balanced");
}

}  // namespace

namespace {

// A switch of the active scheme made while the hold writes stands: what the writes put into
// effect is the scheme active when they end, not the one they began in.
TEST_F(Hold, ASchemeSwitchMadeDuringTheWritesStands) {
  const struct {
    const char* what;
    bool joinedBefore;  // the switch comes in the last run's put-back, not in the join's zeros
  } rows[] = {
      {"the join's zeros", false},
      {"the put-back of the last run out", true},
  };
  for (const auto& r : rows) {
    const HoldRow row(*this, r.what);
    if (r.joinedBefore) Join(a);
    int writes = 0;
    fake.power.beforeWrite = [&writes] {
      if (++writes == 2) fake.power.activeScheme = "presentation";
    };
    if (r.joinedBefore) {
      EXPECT_TRUE(Leave(a).lastOut);
      EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
    } else {
      Join(a);
      EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
    }
    EXPECT_EQ(fake.power.activeScheme, "presentation");
    EXPECT_EQ(fake.power.calls.back(), "SetActive presentation");
    if (!r.joinedBefore) Leave(a);
  }
}

// A join that cannot have the active scheme after its zeros puts the scheme that it held into
// effect, so that the zeros take effect all the same.
TEST_F(Hold, AJoinWhoseActiveSchemeCannotBeHadAfterItsZerosPutsItsSchemeIntoEffect) {
  fake.power.beforeWrite = [] { fake.power.noActiveScheme = true; };
  Join(a);
  EXPECT_EQ(fake.power.schemes["balanced"], kZeros);
  EXPECT_EQ(fake.power.calls.back(), "SetActive balanced");
  fake.power.noActiveScheme = false;
  fake.power.beforeWrite = nullptr;
  Leave(a);
}

}  // namespace

namespace {

// The settings that the store wrote, as "power", "lid", "sleep" and "sleepafter", once each.
std::set<std::string> Written() {
  std::set<std::string> written;
  for (const std::string& call : fake.power.calls) {
    if (call.rfind("Write", 0) != 0) continue;
    const std::size_t name = call.find(' ', call.find(' ') + 1) + 1;
    written.insert(call.substr(name, call.find(' ', name) - name));
  }
  return written;
}

constexpr std::uint32_t kLid = What::kLid;
constexpr std::uint32_t kPower = What::kPowerButton;
constexpr std::uint32_t kSleep = What::kSleepButton;
constexpr std::uint32_t kIdle = What::kIdle;
constexpr std::uint32_t kAll = What::kAllBits;

// Who holds what, who leaves, and what comes back: each holder takes only what it holds, and a
// slot (an action on one power source) comes back when the last holder that holds it has gone,
// whoever else still holds.
TEST_F(Hold, EachActionIsHeldWhileAnyOfItsHoldersHoldsAndComesBackWhenTheLastGoes) {
  enum Op { kJoin, kLeave, kKilled, kRecover, kFollow, kRecordGone, kByHand };
  struct Step {
    Op op;
    char process;        // a, b or c; none for kRecover, kRecordGone and kByHand
    std::uint32_t what;  // for kJoin
    ActionValues after;  // what the balanced scheme reads after the step; for kByHand, what is set
    On on = On::kBoth;   // for kJoin
  };
  const ActionValues lidOnMains = {3, 3, 0, 1, 1, 1};
  const ActionValues lidOnBattery = {3, 3, 1, 0, 1, 1};
  const ActionValues lidHeld = {3, 3, 0, 0, 1, 1};
  const ActionValues powerHeld = {0, 0, 1, 1, 1, 1};
  const ActionValues lidAndPower = {0, 0, 0, 0, 1, 1};
  const struct {
    const char* what;
    std::vector<Step> steps;
  } rows[] = {
      {"the lid alone", {{kJoin, 'a', kLid, lidHeld}, {kLeave, 'a', 0, kBefore}}},
      {"idle alone writes nothing", {{kJoin, 'a', kIdle, kBefore}, {kLeave, 'a', 0, kBefore}}},
      {"the lid, then the power button beside it; the first out first",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kLeave, 'a', 0, powerHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"the same; the last in first out",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kLeave, 'b', 0, lidHeld},
        {kLeave, 'a', 0, kBefore}}},
      {"two hold the lid: it stays until both have gone",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kLid | kIdle, lidHeld},
        {kLeave, 'a', 0, lidHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"all four, and the lid beside them",
       {{kJoin, 'a', kAll, kZeros},
        {kJoin, 'b', kLid, kZeros},
        {kLeave, 'a', 0, lidHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"an orphaned lid is put back by a run that holds the power button",
       {{kJoin, 'a', kLid, lidHeld},
        {kKilled, 'a', 0, lidHeld},
        {kJoin, 'b', kPower, powerHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"an orphaned lid is adopted by a run that holds the lid",
       {{kJoin, 'a', kLid, lidHeld},
        {kKilled, 'a', 0, lidHeld},
        {kJoin, 'b', kLid, lidHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"an ended holder's lid goes back while another holds the power button",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kKilled, 'a', 0, lidAndPower},
        {kJoin, 'c', kSleep, {0, 0, 1, 1, 0, 0}},
        {kLeave, 'b', 0, {3, 3, 1, 1, 0, 0}},
        {kLeave, 'c', 0, kBefore}}},
      {"recover puts back what only an ended holder held, and leaves a live one's",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kKilled, 'a', 0, lidAndPower},
        {kRecover, 0, 0, powerHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"recover of an orphaned lid",
       {{kJoin, 'a', kLid, lidHeld}, {kKilled, 'a', 0, lidHeld}, {kRecover, 0, 0, kBefore}}},
      {"a killed run's lid goes back within a second beside a run that holds only idle",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kIdle, lidHeld},
        {kKilled, 'a', 0, lidHeld},
        {kFollow, 'b', 0, kBefore},
        {kLeave, 'b', 0, kBefore}}},
      {"the record goes: the first out writes it again with what the other took",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kFollow, 'a', 0, lidAndPower},
        {kRecordGone, 0, 0, lidAndPower},
        {kLeave, 'a', 0, powerHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"the record goes and a run that holds something else makes it anew: the lid comes into it",
       {{kJoin, 'a', kLid, lidHeld},
        {kRecordGone, 0, 0, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kFollow, 'a', 0, lidAndPower},
        {kLeave, 'a', 0, powerHeld},
        {kLeave, 'b', 0, kBefore}}},
      {"the lid on mains and on battery, by two runs; the mains half first out",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kLeave, 'a', 0, lidOnBattery},
        {kLeave, 'b', 0, kBefore}}},
      {"the same; the battery half first out",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kLeave, 'b', 0, lidOnMains},
        {kLeave, 'a', 0, kBefore}}},
      {"all on battery, then the lid on mains beside it",
       {{kJoin, 'a', kAll, {3, 0, 1, 0, 1, 0}, On::kBattery},
        {kJoin, 'b', kLid, {3, 0, 0, 0, 1, 0}, On::kMains},
        {kLeave, 'a', 0, lidOnMains},
        {kLeave, 'b', 0, kBefore}}},
      {"the lid on both, and on mains beside it: the battery half comes back with the first out",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kLid, lidHeld, On::kMains},
        {kLeave, 'a', 0, lidOnMains},
        {kLeave, 'b', 0, kBefore}}},
      {"a killed run's mains half is recovered alone; the battery half stays held",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kKilled, 'a', 0, lidHeld},
        {kRecover, 0, 0, lidOnBattery},
        {kLeave, 'b', 0, kBefore}}},
      {"a killed run's mains half goes back within a second beside the battery half",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kKilled, 'a', 0, lidHeld},
        {kFollow, 'b', 0, lidOnBattery},
        {kLeave, 'b', 0, kBefore}}},
      {"an orphaned mains half is put back by a run that holds the battery half",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kKilled, 'a', 0, lidOnMains},
        {kJoin, 'b', kLid, lidOnBattery, On::kBattery},
        {kLeave, 'b', 0, kBefore}}},
      {"a live run's half set meanwhile keeps its value; the other half comes back",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kByHand, 0, 0, {3, 3, 0, 2, 1, 1}},
        {kLeave, 'a', 0, {3, 3, 1, 2, 1, 1}},
        {kLeave, 'b', 0, {3, 3, 1, 2, 1, 1}}}},
      {"a killed run's half set since is dropped; the live run's half still comes back",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kKilled, 'a', 0, lidHeld},
        {kByHand, 0, 0, {3, 3, 2, 0, 1, 1}},
        {kFollow, 'b', 0, {3, 3, 2, 0, 1, 1}},
        {kByHand, 0, 0, {3, 3, 0, 0, 1, 1}},
        {kLeave, 'b', 0, {3, 3, 0, 1, 1, 1}}}},
      {"the record goes: the mains half writes it again with the battery half",
       {{kJoin, 'a', kLid, lidOnMains, On::kMains},
        {kJoin, 'b', kLid, lidHeld, On::kBattery},
        {kFollow, 'a', 0, lidHeld},
        {kRecordGone, 0, 0, lidHeld},
        {kLeave, 'a', 0, lidOnBattery},
        {kLeave, 'b', 0, kBefore}}},
      {"the record goes and the other is killed: the last out puts back what it took too",
       {{kJoin, 'a', kLid, lidHeld},
        {kJoin, 'b', kPower, lidAndPower},
        {kFollow, 'a', 0, lidAndPower},
        {kRecordGone, 0, 0, lidAndPower},
        {kKilled, 'b', 0, lidAndPower},
        {kLeave, 'a', 0, kBefore}}},
  };
  for (const auto& row : rows) {
    const HoldRow scope(*this, row.what);
    int number = 0;
    for (const Step& step : row.steps) {
      SCOPED_TRACE(testing::Message() << "step " << ++number);
      Process* process = step.process != 0 ? processes[step.process - 'a'] : nullptr;
      switch (step.op) {
        case kJoin: {
          As(*process);
          HolderDetails details{L"x"};
          details.what = What::Of(step.what);
          details.on = step.on;
          EXPECT_TRUE(JoinHold(process->member, details).status.ok());
          break;
        }
        case kByHand:
          fake.power.schemes["balanced"] = step.after;
          break;
        case kLeave:
          EXPECT_TRUE(Leave(*process).status.ok());
          End(*process);
          break;
        case kKilled:
          End(*process);
          break;
        case kRecover: {
          Process recover{{900, 0, 9000}, {}};
          As(recover);
          EXPECT_TRUE(RecoverHold().status.ok());
          break;
        }
        case kFollow:
          As(*process);
          FollowActiveScheme(process->member);
          break;
        case kRecordGone:
          fake.hold.bytes.reset();
          break;
      }
      EXPECT_EQ(fake.power.schemes["balanced"], step.after);
    }
    EXPECT_FALSE(fake.hold.Exists()) << "all gone, all back";
  }
}

// A run that writes the record again after it went does so with what each run recorded as it
// stands now: what went back since it joined, and was taken again by another, comes back as that
// other recorded it.
TEST_F(Hold, ARecordWrittenAgainKeepsWhatEachRunRecorded) {
  JoinHolding(a, kAll);
  JoinHolding(b, kLid);
  EXPECT_TRUE(Leave(a).status.ok());
  End(a);
  fake.power.schemes["balanced"][0] = 2;  // the power button on mains set to hibernate since
  JoinHolding(c, kPower);
  As(b);
  FollowActiveScheme(b.member);  // within a second, b sees c in the record
  fake.hold.bytes.reset();
  EXPECT_TRUE(Leave(b).status.ok());
  End(b);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(Leave(c).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{2, 3, 1, 1, 1, 1}))
      << "as c recorded it, not as b remembered it from before";
  EXPECT_FALSE(fake.hold.Exists());
}

// The battery's sleep timeout is idle's: it stays at never while any run holds idle, and a run
// that takes idle again records it as it reads then.
TEST_F(Hold, TheSleepTimeoutIsHeldWhileARunHoldsIdle) {
  fake.power.modernStandby = true;
  JoinHolding(a, kIdle);
  JoinHolding(b, kLid);
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u);
  EXPECT_TRUE(Leave(b).status.ok());
  End(b);
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u) << "a still holds idle";
  JoinHolding(c, kLid);
  EXPECT_TRUE(Leave(a).status.ok());
  End(a);
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 600u);
  fake.power.sleepAfter["balanced"] = 0;  // set to never since
  Process d{{400, 0, 4000}, {}};
  processes.push_back(&d);
  JoinHolding(d, kIdle);
  EXPECT_TRUE(Leave(d).status.ok());
  End(d);
  EXPECT_TRUE(Leave(c).status.ok());
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u) << "never, as it read when d took it";
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.hold.Exists());
}

// A sleep timeout that cannot be written back stays in the record, for recover to put back.
TEST_F(Hold, ASleepTimeoutThatCannotBeWrittenBackStaysHeld) {
  fake.power.modernStandby = true;
  JoinHolding(a, kIdle | kLid);
  fake.power.failures = {{"WriteDC balanced sleepafter 600", 5}};
  EXPECT_EQ(FailureOf(Leave(a).status), HoldFailure::kPutBack);
  End(a);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u);
  fake.power.failures.clear();
  Process recover{{900, 0, 9000}, {}};
  As(recover);
  EXPECT_TRUE(RecoverHold().status.ok());
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 600u);
  EXPECT_FALSE(fake.hold.Exists());
}

// A run tells as set meanwhile only a setting that it holds, in the scheme that it joined and in
// one that it follows into.
TEST_F(Hold, ARunTellsOnlyWhatItHoldsAsSetMeanwhile) {
  JoinHolding(a, kLid);
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet()) << "the buttons were never held";
  fake.power.schemes["balanced"][3] = 2;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet::Of({3}));
  fake.power.activeScheme = "presentation";
  JoinHolding(b, kPower);
  As(a);
  FollowActiveScheme(a.member);
  fake.power.schemes["presentation"][0] = 2;  // held by b, not by a
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet());
  fake.power.schemes["presentation"][2] = 1;
  EXPECT_EQ(FollowActiveScheme(a.member).slots, SlotSet::Of({2}));
}

// A run that follows into a scheme where another run holds part of what it holds takes the rest,
// and what someone set in that part since stands.
TEST_F(Hold, AFollowTakesWhatNoOtherRunHoldsThereAndLeavesWhatWasSetSince) {
  JoinHolding(a, kLid | kPower);
  fake.power.activeScheme = "presentation";
  JoinHolding(b, kPower);
  fake.power.schemes["presentation"][0] = 2;  // the power button on mains set to hibernate
  As(a);
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{2, 0, 0, 0, 4, 4}));
  EXPECT_TRUE(Leave(b).status.ok());
  End(b);
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{2, 4, 4, 4, 4, 4}));
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

// Recover beside a live run puts back what only an ended one held, for good: what is set since
// stands; and says so where it could not.
TEST_F(Hold, WhatRecoverPutsBackBesideALiveRunIsBackForGood) {
  for (bool fails : {false, true}) {
    const HoldRow row(*this, fails ? "a write that fails" : "back");
    JoinHolding(a, kLid);
    JoinHolding(b, kPower);
    End(a);
    if (fails) fake.power.failures = {{"WriteAC balanced lid 1", 5}};
    Process recover{{900, 0, 9000}, {}};
    As(recover);
    EXPECT_EQ(FailureOf(RecoverHold().status),
              fails ? std::optional(HoldFailure::kPutBack) : std::nullopt);
    fake.power.failures.clear();
    if (!fails) {
      EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
      fake.power.schemes["balanced"][2] = 0;  // the lid on mains set to do nothing since
    }
    EXPECT_TRUE(Leave(b).status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], fails ? kBefore : (ActionValues{3, 3, 0, 1, 1, 1}));
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A leave says whether what it held went back, or another run holds it all.
TEST_F(Hold, ALeaveSaysWhetherWhatItHeldWentBack) {
  JoinHolding(a, kLid);
  JoinHolding(b, kLid | kPower);
  JoinHolding(c, kPower);
  EXPECT_EQ(OutcomeOf(Leave(a)), LeaveOutcome::kOthersHold);
  End(a);
  const LeaveResult left = Leave(b);
  EXPECT_EQ(OutcomeOf(left), LeaveOutcome::kBackOthersHold);
  ASSERT_EQ(left.cameBack.size(), 1u);
  ASSERT_NE(CameBackInto(left.cameBack, "balanced"), nullptr);
  EXPECT_EQ(CameBackInto(left.cameBack, "balanced")->saved, (ActionValues{0, 0, 1, 1, 1, 1}))
      << "what the scheme reads after it: the power button still held by c";
  End(b);
  EXPECT_EQ(OutcomeOf(Leave(c)), LeaveOutcome::kBack);
}

// A scheme held after another left the record takes nothing of that one: an action that no run
// took in it is never written.
TEST_F(Hold, ASchemeHeldAfterAnotherLeftTheRecordTakesOnlyItsOwn) {
  fake.power.schemes["third"] = {1, 1, 0, 0, 1, 1};  // its lid did nothing before
  JoinHolding(a, kPower);
  fake.power.activeScheme = "presentation";
  JoinHolding(b, kLid);
  EXPECT_TRUE(Leave(a).status.ok());  // balanced leaves the record
  End(a);
  fake.power.activeScheme = "third";
  JoinHolding(c, kPower);
  EXPECT_TRUE(Leave(c).status.ok());
  End(c);
  EXPECT_TRUE(Leave(b).status.ok());
  EXPECT_EQ(fake.power.schemes["third"], (ActionValues{1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_FALSE(fake.hold.Exists());
}

// Only what a run holds must fit a settings code.
TEST_F(Hold, AValueAboveFifteenInWhatARunDoesNotHoldIsNoHindrance) {
  fake.power.schemes["balanced"] = {3, 16, 1, 1, 1, 1};
  JoinHolding(a, kLid);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 16, 0, 0, 1, 1}));
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 16, 1, 1, 1, 1}));
  // Nor in what a run holds of less than all six, which gives no settings code: only a run that
  // holds all six gives one, and needs its values to fit.
  JoinHolding(b, kPower);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(Leave(b).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 16, 1, 1, 1, 1}));
  As(c);
  EXPECT_EQ(FailureOf(JoinHold(c.member, {L"z"}).status), HoldFailure::kTooLarge);
}

// A zero that fails as a run follows into a scheme is tried again at the next follow: the run
// holds what it holds there too.
TEST_F(Hold, AZeroThatFailsAsARunFollowsIsTriedAgain) {
  JoinHolding(a, kLid);
  fake.power.activeScheme = "presentation";
  fake.power.failures = {{"WriteDC presentation lid 0#1", 5}};
  FollowActiveScheme(a.member);
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 0, 0, 4, 4}));
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

// A run that adopts an orphaned hold remembers every scheme it now holds: should the record go,
// it puts them all back.
TEST_F(Hold, ARunThatAdoptsRemembersEverySchemeItHolds) {
  JoinHolding(a, kLid);
  fake.power.activeScheme = "presentation";
  FollowActiveScheme(a.member);
  End(a);
  JoinHolding(b, kLid);
  FollowActiveScheme(b.member);
  fake.hold.bytes.reset();
  const LeaveResult left = Leave(b);
  EXPECT_TRUE(left.status.ok());
  EXPECT_TRUE(left.lastOut);
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore)
      << "adopted from a, which held it there from its join";
}

// A value of an orphaned hold that the platform refuses to take back, as a run joins, is told by
// that run, also when the run's own zero then fails: it is dropped from the record, and never told
// again.
TEST_F(Hold, ARefusedValueOfAnOrphanedHoldIsToldByTheRunThatJoins) {
  for (bool zeroFails : {false, true}) {
    const HoldRow row(*this, zeroFails ? "its zero fails" : "it joins");
    JoinHolding(a, kLid);
    End(a);
    fake.power.failures = {{"WriteAC balanced lid 1", 87}};
    if (zeroFails) fake.power.failures["WriteAC balanced power 0"] = 5;
    As(b);
    HolderDetails power{L"y"};
    power.what = What::Of(kPower);
    const JoinResult joined = JoinHold(b.member, power);
    EXPECT_EQ(FailureOf(joined.status),
              zeroFails ? std::optional(HoldFailure::kZero) : std::nullopt);
    ASSERT_EQ(joined.refused.size(), 1u);
    EXPECT_EQ(joined.refused[0].slot, 2);
    EXPECT_EQ(joined.refused[0].value, 1u);
    fake.power.failures.clear();
    if (!zeroFails) {
      EXPECT_TRUE(Leave(b).status.ok());
    }
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 1, 1, 1}));
    EXPECT_FALSE(fake.hold.Exists());
    fake.power.schemes["balanced"] = kBefore;
  }
}

// A leave beside another run that cannot put back what it alone held says so, and what failed
// comes back when the other run leaves; also where the record had gone.
TEST_F(Hold, APutBackThatFailsBesideAnotherRunIsToldAndTriedAgain) {
  const struct {
    const char* what;
    std::uint32_t holds;  // what a holds beside b's power button
    bool gone;            // the record went before a left
    const char* failing;
    ActionValues afterA;
  } rows[] = {
      {"the lid", kLid, false, "WriteAC balanced lid 1", {0, 0, 0, 1, 1, 1}},
      {"the lid, the record gone", kLid, true, "WriteAC balanced lid 1", {0, 0, 0, 1, 1, 1}},
      {"the sleep button", kSleep | kLid, false, "WriteDC balanced sleep 1", {0, 0, 1, 1, 1, 0}},
  };
  for (const auto& row : rows) {
    const HoldRow scope(*this, row.what);
    JoinHolding(b, kPower);
    JoinHolding(a, row.holds);
    if (row.gone) fake.hold.bytes.reset();
    fake.power.failures = {{row.failing, 5}};
    const LeaveResult left = Leave(a);
    EXPECT_EQ(FailureOf(left.status), HoldFailure::kPutBack);
    EXPECT_EQ(OutcomeOf(left), row.gone ? LeaveOutcome::kGonePutBackFailed : LeaveOutcome::kFailed);
    End(a);
    fake.power.failures.clear();
    EXPECT_EQ(fake.power.schemes["balanced"], row.afterA);
    EXPECT_TRUE(Leave(b).status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A zero that fails as a run joins beside another that holds something else: what it wrote goes
// back, and the other's stays held.
TEST_F(Hold, AZeroThatFailsBesideARunThatHoldsSomethingElseIsPutBack) {
  JoinHolding(a, kPower);
  fake.power.failures = {{"WriteDC balanced lid 0", 5}};
  As(b);
  HolderDetails lid{L"y"};
  lid.what = What::Of(kLid);
  const JoinResult joined = JoinHold(b.member, lid);
  EXPECT_EQ(FailureOf(joined.status), HoldFailure::kZero);
  EXPECT_TRUE(joined.alone) << "nothing that it wrote stays held";
  EXPECT_EQ(joined.putBackStatus, 0u);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  fake.power.failures.clear();
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

// What a record says a scheme took is all that is written back into it, whatever other values it
// keeps; and a setting that it did not take is no hold, whatever it reads.
TEST_F(Hold, OnlyWhatTheRecordSaysWasTakenIsWrittenBackOrHeld) {
  for (bool lidBack : {false, true}) {
    const HoldRow row(*this, lidBack ? "the lid set back by hand" : "the lid held");
    fake.power.modernStandby = true;
    JoinHolding(a, kLid);
    End(a);
    fake.hold.ChangeRecord([](HoldRecord& record) {
      record.schemes[0].saved = kBefore;
      record.schemes[0].sleepAfter = 600;
    });
    fake.power.schemes["balanced"] = lidBack ? (ActionValues{0, 0, 1, 1, 0, 0}) : kZeros;
    fake.power.sleepAfter["balanced"] = 0;
    EXPECT_EQ(Look(), lidBack ? HoldFound::kNone : HoldFound::kOrphaned);
    Process recover{{900, 0, 9000}, {}};
    As(recover);
    EXPECT_TRUE(RecoverHold().status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// A run writes only the settings of what it holds: never one that no holder took, also when it
// reads 0 because someone set it so meanwhile.
TEST_F(Hold, ARunWritesOnlyWhatItHoldsAndRecoverOnlyWhatWasTaken) {
  const struct {
    const char* what;
    std::uint32_t holds;
    bool modernStandby;
    std::set<std::string> written;
  } rows[] = {
      {"the lid", kLid, true, {"lid"}},
      {"the power and sleep buttons", kPower | kSleep, false, {"power", "sleep"}},
      {"idle", kIdle, false, {}},
      {"idle, with Modern Standby", kIdle, true, {"sleepafter"}},
      {"the lid, with Modern Standby", kLid, true, {"lid"}},
  };
  for (const auto& row : rows) {
    const HoldRow scope(*this, row.what);
    fake.power.modernStandby = row.modernStandby;
    fake.power.sleepAfter["balanced"] = 600;
    As(a);
    HolderDetails details{L"x"};
    details.what = What::Of(row.holds);
    EXPECT_TRUE(JoinHold(a.member, details).status.ok());
    EXPECT_EQ(Written(), row.written) << "at the join";
    // The power button set to do nothing by hand meanwhile, then the run killed.
    fake.power.schemes["balanced"][0] = 0;
    End(a);
    fake.power.calls.clear();
    Process recover{{900, 0, 9000}, {}};
    As(recover);
    EXPECT_TRUE(RecoverHold().status.ok());
    EXPECT_EQ(Written().count("power"), (row.holds & kPower) != 0 ? 1u : 0u);
    EXPECT_EQ(fake.power.schemes["balanced"][0], (row.holds & kPower) != 0 ? 3u : 0u)
        << "held: the recorded value; not held: as the user set it";
    EXPECT_EQ(fake.power.sleepAfter["balanced"], 600u);
  }
}

// A scheme switch is followed for what each run holds, also into a scheme that another run holds
// something else in.
TEST_F(Hold, ASchemeSwitchIsFollowedForWhatEachRunHolds) {
  As(a);
  HolderDetails lid{L"x"};
  lid.what = What::Of(kLid);
  EXPECT_TRUE(JoinHold(a.member, lid).status.ok());
  fake.power.activeScheme = "presentation";
  As(b);
  HolderDetails power{L"y"};
  power.what = What::Of(kPower);
  EXPECT_TRUE(JoinHold(b.member, power).status.ok());
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{0, 0, 4, 4, 4, 4}));
  As(a);
  FollowActiveScheme(a.member);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{0, 0, 0, 0, 4, 4}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 0, 1, 1}));
  EXPECT_TRUE(Leave(b).status.ok());
  End(b);
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{4, 4, 0, 0, 4, 4}));
  EXPECT_TRUE(Leave(a).status.ok());
  EXPECT_EQ(fake.power.schemes["presentation"], kPresentation);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

// A run adopts what it goes on holding of an orphaned hold; one whose join put all of it back
// adopted nothing.
TEST_F(Hold, ARunAdoptsAnOrphanedHoldOnlyWhereItHoldsOnToSomethingOfIt) {
  for (const std::uint32_t second : {kLid, kPower, kLid | kPower}) {
    const HoldRow scope(*this, "the second holds " + std::to_string(second));
    As(a);
    HolderDetails lid{L"x"};
    lid.what = What::Of(kLid);
    EXPECT_TRUE(JoinHold(a.member, lid).status.ok());
    End(a);
    As(b);
    HolderDetails details{L"y"};
    details.what = What::Of(second);
    const JoinResult joined = JoinHold(b.member, details);
    EXPECT_TRUE(joined.status.ok());
    EXPECT_EQ(joined.adopted, (second & kLid) != 0);
    EXPECT_TRUE(joined.task.has_value()) << "a task is its to register either way";
    EXPECT_TRUE(Leave(b).status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  }
}

// The start-up task is judged by the first run that writes anything: a run of idle alone, without
// Modern Standby, writes nothing and needs none; a run of the lid that joins it does.
TEST_F(Hold, TheFirstRunThatWritesIsTheOneWhoseStartupTaskStands) {
  As(a);
  HolderDetails idle{L"x"};
  idle.what = What::Of(kIdle);
  EXPECT_FALSE(JoinHold(a.member, idle).task.has_value()) << "it writes nothing";
  As(b);
  HolderDetails lid{L"y"};
  lid.what = What::Of(kLid);
  const JoinResult joined = JoinHold(b.member, lid);
  ASSERT_TRUE(joined.task.has_value()) << "the first to write";
  EXPECT_NE(fake.hold.Record().flags & kStartupTaskMayStand, 0u);
  As(c);
  EXPECT_FALSE(JoinHold(c.member, lid).task.has_value()) << "a run that writes holds beside it";
}

// With Modern Standby, idle holds the battery's sleep timeout at never: a write that a power loss
// could leave behind, so a run of idle alone judges the task as any first writer does.
TEST_F(Hold, WithModernStandbyARunOfIdleAloneWritesAndHasItsStartupTask) {
  fake.power.modernStandby = true;
  fake.power.sleepAfter["balanced"] = 600;
  As(a);
  HolderDetails idle{L"x"};
  idle.what = What::Of(kIdle);
  const JoinResult joined = JoinHold(a.member, idle);
  EXPECT_TRUE(joined.status.ok());
  EXPECT_TRUE(joined.task.has_value());
  EXPECT_EQ(fake.power.sleepAfter["balanced"], 0u) << "held at never";
}

}  // namespace

namespace {

// What an ended run held and someone has set since is held no more: the next look drops it from
// the record, writing nothing, and removes a record that then holds nothing, so that no later
// recover writes the ended run's value over a 0 set by hand after. What still reads 0 is still put
// back; a live run's record is left as it is.
TEST_F(Hold, WhatAnEndedRunHeldAndSomeoneSetSinceStandsAndNoLaterRecoverWritesOverIt) {
  const auto balanced = [](ActionValues values) {
    return [values] { fake.power.schemes["balanced"] = values; };
  };
  const struct {
    const char* what;
    std::uint32_t held;
    bool ended;
    std::function<void()> byHand;      // after the run held
    std::optional<HeldSlots> taken;    // what the record takes after the look; none: it went
    std::function<void()> thenByHand;  // after the look
    ActionValues balancedAtTheEnd;     // after recover, or the run's leave
    std::uint32_t sleepAfterAtTheEnd = 600;
  } cases[] = {
      {"the lid set by hand",
       kLid,
       true,
       balanced({3, 3, 2, 2, 1, 1}),
       std::nullopt,
       balanced({3, 3, 0, 2, 1, 1}),
       {3, 3, 0, 2, 1, 1}},
      {"the lid still 0", kLid, true, [] {}, Holds(kLid), [] {}, kBefore},
      {"the lid set on mains only",
       kLid,
       true,
       balanced({3, 3, 2, 0, 1, 1}),
       Holds(kLid, On::kBattery),
       balanced({3, 3, 0, 0, 1, 1}),
       {3, 3, 0, 1, 1, 1}},
      {"the lid set by hand, the power button still 0",
       kLid | kPower,
       true,
       balanced({0, 0, 2, 2, 1, 1}),
       Holds(kPower),
       balanced({0, 0, 0, 2, 1, 1}),
       {3, 3, 0, 2, 1, 1}},
      {"the battery's sleep timeout set by hand", kIdle, true,
       [] { fake.power.sleepAfter["balanced"] = 300; }, std::nullopt,
       [] { fake.power.sleepAfter["balanced"] = 0; }, kBefore, 0},
      {"a live run's lid set meanwhile",
       kLid,
       false,
       balanced({3, 3, 2, 2, 1, 1}),
       Holds(kLid),
       balanced({3, 3, 0, 2, 1, 1}),
       {3, 3, 1, 2, 1, 1}},
  };
  for (const auto& t : cases) {
    const HoldRow row(*this, t.what);
    fake.power.modernStandby = true;
    JoinHolding(a, t.held);
    if (t.ended) End(a);
    t.byHand();
    const auto stored = fake.hold.bytes;
    fake.power.calls.clear();
    Process status{{900, 0, 9000}, {}};
    As(status);
    const LookResult look = LookAtHold();
    EXPECT_TRUE(look.status.ok());
    EXPECT_EQ(look.found, !t.taken  ? HoldFound::kNone
                          : t.ended ? HoldFound::kOrphaned
                                    : HoldFound::kLive);
    EXPECT_EQ(Writes(), 0) << "a look writes no setting";
    EXPECT_EQ(fake.hold.Exists(), t.taken.has_value());
    if (t.taken && fake.hold.Exists()) {
      ASSERT_NE(HeldOf(fake.hold.Record(), "balanced"), nullptr);
      EXPECT_EQ(HeldOf(fake.hold.Record(), "balanced")->taken, *t.taken);
    }
    if (!t.ended) {
      EXPECT_EQ(fake.hold.bytes, stored) << "a live run's record is left as it is";
    }
    t.thenByHand();
    if (t.ended) {
      Process recover{{700, 0, 7000}, {}};
      As(recover);
      EXPECT_TRUE(RecoverHold().status.ok());
    } else {
      EXPECT_TRUE(Leave(a).lastOut);
    }
    EXPECT_EQ(fake.power.schemes["balanced"], t.balancedAtTheEnd);
    EXPECT_EQ(fake.power.sleepAfter["balanced"], t.sleepAfterAtTheEnd);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Whichever verb looks first drops what was set since: none of them, nor a later recover, writes
// the ended run's lid over the 0 set by hand after; a run of another action holds and puts back
// its own.
TEST_F(Hold, EveryVerbsLookDropsWhatAnEndedRunHeldAndSomeoneSetSince) {
  const struct {
    const char* what;
    std::function<void()> look;
  } lookers[] = {
      {"status", [] { EXPECT_TRUE(LookAtHold().status.ok()); }},
      {"show", [] { EXPECT_TRUE(TidyHold().status.ok()); }},
      {"recover", [] { EXPECT_TRUE(RecoverHold().status.ok()); }},
      {"block", [] { EXPECT_TRUE(PutBackOrphanedHold().status.ok()); }},
      {"a run of the power button",
       [this] {
         JoinHolding(b, kPower);
         EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 2, 2, 1, 1}));
         fake.power.schemes["balanced"][2] = 0;
         EXPECT_EQ(OutcomeOf(Leave(b)), LeaveOutcome::kBack);
       }},
  };
  for (const auto& looker : lookers) {
    const HoldRow row(*this, looker.what);
    JoinHolding(a, kLid);
    End(a);
    fake.power.schemes["balanced"] = {3, 3, 2, 2, 1, 1};
    fake.power.calls.clear();
    Process verb{{700, 0, 7000}, {}};
    As(verb);
    looker.look();
    EXPECT_FALSE(fake.hold.Exists());
    fake.power.schemes["balanced"][2] = 0;
    As(verb);
    EXPECT_EQ(RecoverHold().found, HoldFound::kNone);
    EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 2, 1, 1}));
    EXPECT_EQ(Written().count("lid"), 0u) << "never written back";
  }
}

// A newer buttonlid's record, and one that cannot be read, are never written over by a look,
// whatever was set since.
TEST_F(Hold, ALookWritesOverNoRecordOfAnotherLayout) {
  for (bool newer : {true, false}) {
    const HoldRow row(*this, newer ? "a newer buttonlid's" : "cut short");
    if (newer) {
      fake.hold.bytes = NewerRecordBytes();
    } else {
      JoinHolding(a, kLid);
      End(a);
      fake.hold.CutShort();
    }
    fake.power.schemes["balanced"] = {3, 3, 2, 2, 1, 1};
    const auto stored = fake.hold.bytes;
    EXPECT_TRUE(LookAtHold().status.ok());
    EXPECT_EQ(fake.hold.bytes, stored);
  }
}

}  // namespace

namespace {

// A run at its battery floor lets go: its entry stays, marked and holding nothing, with the time
// it joined and its deadline; taking the hold again zeros what it holds in that same entry.
TEST_F(Hold, ARunThatLetsGoStaysInTheRecordAndTakesTheHoldAgainInTheSameEntry) {
  As(a);
  HolderDetails details{L"x", L"", false, 600, 0, What::Of(kLid)};
  details.batteryFloor = 20;
  ASSERT_TRUE(JoinHold(a.member, details).status.ok());
  const Holder joined = *HolderOf(Seen(), 100);
  EXPECT_EQ(joined.batteryFloor, 20u);
  fake.hold.now += 60 * kFileTimeSecond;

  const LeaveResult left = LetGoOfHold(a.member);
  EXPECT_TRUE(left.status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore) << "what it alone held is back";
  const LookResult letGo = Seen();
  EXPECT_EQ(letGo.found, HoldFound::kLive);
  ASSERT_NE(HolderOf(letGo, 100), nullptr) << "it stays in the record";
  EXPECT_FALSE(HoldsNow(*HolderOf(letGo, 100)));
  EXPECT_EQ(HolderOf(letGo, 100)->since, joined.since);
  EXPECT_EQ(HolderOf(letGo, 100)->until, joined.until);
  EXPECT_EQ(HeldSchemes(letGo), SchemeNames{}) << "it holds nothing";

  fake.hold.now += 60 * kFileTimeSecond;
  As(a);
  const JoinResult again = TakeHoldAgain(a.member);
  EXPECT_TRUE(again.status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 0, 0, 1, 1}));
  const LookResult held = Seen();
  EXPECT_EQ(HoldersPids(held), Pids{100}) << "one entry, not a second";
  EXPECT_TRUE(HoldsNow(*HolderOf(held, 100)));
  EXPECT_EQ(HolderOf(held, 100)->since, joined.since);
  EXPECT_EQ(HolderOf(held, 100)->until, joined.until);

  EXPECT_TRUE(Leave(a).lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  EXPECT_FALSE(fake.hold.Exists());
}

// What comes back at a let go goes by the put-back rules: what another run holds stays held, and
// a value set meanwhile stands, then and after the hold is taken again.
TEST_F(Hold, WhatComesBackAtALetGoGoesByThePutBackRules) {
  const ActionValues lidHeld = {3, 3, 0, 0, 1, 1};
  const ActionValues powerHeld = {0, 0, 1, 1, 1, 1};
  const struct {
    const char* what;
    std::uint32_t aHolds;
    std::optional<std::uint32_t> bHolds;  // none: b does not join
    std::optional<ActionValues> setMeanwhile;
    ActionValues afterLetGo;
    ActionValues afterTakenAgain;
    ActionValues atTheEnd;  // once both have left, a first
  } rows[] = {
      {"alone", kLid, std::nullopt, std::nullopt, kBefore, lidHeld, kBefore},
      {"beside a run that holds the same", kLid, kLid, std::nullopt, lidHeld, lidHeld, kBefore},
      {"beside a run that holds something else", kLid, kPower, std::nullopt, powerHeld,
       (ActionValues{0, 0, 0, 0, 1, 1}), kBefore},
      {"the lid on mains set meanwhile, alone", kLid, std::nullopt, ActionValues{3, 3, 2, 0, 1, 1},
       (ActionValues{3, 3, 2, 1, 1, 1}), lidHeld, (ActionValues{3, 3, 2, 1, 1, 1})},
  };
  for (const auto& row : rows) {
    const HoldRow scope(*this, row.what);
    JoinHolding(a, row.aHolds);
    if (row.bHolds) JoinHolding(b, *row.bHolds);
    if (row.setMeanwhile) fake.power.schemes["balanced"] = *row.setMeanwhile;
    As(a);
    EXPECT_TRUE(LetGoOfHold(a.member).status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], row.afterLetGo);
    As(a);
    EXPECT_TRUE(TakeHoldAgain(a.member).status.ok());
    EXPECT_EQ(fake.power.schemes["balanced"], row.afterTakenAgain);
    Leave(a);
    End(a);
    if (row.bHolds) Leave(b);
    EXPECT_EQ(fake.power.schemes["balanced"], row.atTheEnd);
    EXPECT_FALSE(fake.hold.Exists());
  }
}

// Every run let go: nothing is held and the record holds only them, live; one that ends is dropped
// by the next look, and recover changes nothing while they run.
TEST_F(Hold, ARecordOfRunsThatAllLetGoHoldsNothingAndGoesWithThem) {
  JoinHolding(a, kLid);
  JoinHolding(b, kPower | kIdle);
  As(a);
  EXPECT_TRUE(LetGoOfHold(a.member).status.ok());
  As(b);
  EXPECT_TRUE(LetGoOfHold(b.member).status.ok());
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  const LookResult look = Seen();
  EXPECT_EQ(look.found, HoldFound::kLive);
  EXPECT_EQ(HoldersPids(look), (Pids{100, 200}));
  EXPECT_EQ(HeldSchemes(look), SchemeNames{});

  Process recover{{700, 0, 7000}, {}};
  As(recover);
  const int writes = Writes();
  const RecoverResult recovered = RecoverHold();
  EXPECT_TRUE(recovered.status.ok());
  EXPECT_EQ(recovered.found, HoldFound::kLive);
  EXPECT_TRUE(recovered.allLetGo);
  EXPECT_FALSE(recovered.runsHold) << "they hold nothing to put back";
  EXPECT_EQ(Writes(), writes);
  EXPECT_TRUE(fake.hold.Exists());

  End(a);
  EXPECT_EQ(Look(), HoldFound::kLive);
  EXPECT_EQ(HoldersPids(fake.hold.Record()), Pids{200}) << "the ended one is dropped";
  End(b);
  As(recover);
  EXPECT_EQ(RecoverHold().found, HoldFound::kNone);
  EXPECT_FALSE(fake.hold.Exists());
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
}

// A record that went while a run held: at its let go, the run puts back what it remembers, or,
// beside a run that still holds, writes the record again for it with its own entry let go.
TEST_F(Hold, ALetGoAfterTheRecordWentPutsBackOrWritesItAgainForTheOthers) {
  for (bool beside : {false, true}) {
    const HoldRow scope(*this, beside ? "beside another" : "alone");
    JoinHolding(a, kLid);
    if (beside) JoinHolding(b, kPower);
    // The others are noted as the follow step reads the record.
    As(a);
    FollowActiveScheme(a.member);
    fake.hold.bytes.reset();
    As(a);
    const LeaveResult left = LetGoOfHold(a.member);
    EXPECT_TRUE(left.status.ok());
    EXPECT_EQ(OutcomeOf(left),
              beside ? LeaveOutcome::kGoneWrittenAgain : LeaveOutcome::kGonePutBack);
    EXPECT_EQ(fake.power.schemes["balanced"][2], 1u) << "the lid is back";
    EXPECT_EQ(fake.hold.Exists(), beside);
    if (beside) {
      EXPECT_EQ(HoldersPids(fake.hold.Record()), (Pids{100, 200}));
      EXPECT_FALSE(HoldsNow(*HolderOf(fake.hold.Record(), 100)));
      Leave(a);
      End(a);
      Leave(b);
    }
    EXPECT_EQ(fake.power.schemes["balanced"], kBefore);
  }
}

// A run let go holds nothing and remembers nothing: leaving after the record went, it writes no
// record for a run that still holds, which then puts back from what it remembers.
TEST_F(Hold, ARunLetGoThatLeavesAfterTheRecordWentLeavesTheOthersToPutBack) {
  JoinHolding(a, kLid);
  JoinHolding(b, kPower);
  As(a);
  FollowActiveScheme(a.member);
  EXPECT_TRUE(LetGoOfHold(a.member).status.ok());
  fake.hold.bytes.reset();
  EXPECT_TRUE(Leave(a).status.ok());
  End(a);
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(Leave(b).lastOut);
  EXPECT_EQ(fake.power.schemes["balanced"], kBefore) << "the power button is back";
  EXPECT_FALSE(fake.hold.Exists());
}

}  // namespace
