/*
 * Checks how six action values move between the slots and the active power scheme, against a fake
 * that logs each access by name. A test fills the scheme or the slots, calls
 * AccessButtonLidSettings in one of its modes, and compares the status, the slots, the scheme and
 * the log. The order of calls is part of what is checked: mains before battery for power, lid and
 * sleep button in turn, then a re-apply, but only after six good writes. Two tests at the end
 * cover the sleep timeout policy and the registry name of a setting.
 */
#include "button_lid_settings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fixtures.h"
#include "power_policy.h"

namespace {

using Calls = std::vector<std::string>;

// How the fake logs the access to a slot, such as "ReadDC balanced lid".
std::string AccessCall(const std::string& verb, int slot, const std::string& scheme) {
  // A slot number holds two things: half of it picks the setting, and its parity picks mains (AC)
  // or battery (DC). Slot 3 gives 3 / 2 = 1 and is odd, so a read of it is logged as "ReadDC
  // balanced lid".
  const char* const settings[] = {"power", "lid", "sleep"};
  return verb + (slot % 2 == 0 ? "AC " : "DC ") + scheme + " " + settings[slot / 2];
}

class SettingsStore : public FakeTest {
 protected:
  // The reads that were made, in order.
  static Calls Reads() { return CallsBeginning({"Read"}); }
  // The writes and re-applies that were made, in order: what changed, without the reads, so that
  // a test of the writes holds whatever is read beside them.
  static Calls Written() { return CallsBeginning({"Write", "SetActive"}); }

 private:
  static Calls CallsBeginning(std::initializer_list<const char*> beginnings) {
    Calls calls;
    for (const std::string& call : fake.power.calls) {
      for (const char* beginning : beginnings) {
        // rfind from position 0 can match only at the start, so this is a begins-with test. The
        // calls are walked in the outer loop, which keeps the order of the log, and none of the
        // beginnings passed here is the start of another, so a call is added once at most.
        if (call.rfind(beginning, 0) == 0) calls.push_back(call);
      }
    }
    return calls;
  }
};

TEST_F(SettingsStore, ReadCurrentReadsTheSixValuesInSlotOrderWithoutReapplying) {
  // The six values all differ, so two slots read in the wrong order would show.
  fake.power.schemes["balanced"] = {3, 4, 1, 2, 0, 5};
  EXPECT_EQ(AccessButtonLidSettings(ReadCurrent), 0u);
  EXPECT_EQ(FieldsNow(), (ActionValues{3, 4, 1, 2, 0, 5}));
  Calls expected;
  for (int slot = 0; slot < kSlotCount; ++slot)
    expected.push_back(AccessCall("Read", slot, "balanced"));
  EXPECT_EQ(Reads(), expected);
  EXPECT_EQ(Written(), Calls{});
}

TEST_F(SettingsStore, WritesGoInSlotOrderThenTheSchemeIsReapplied) {
  // The slots hold 7 down to 2 in both modes. In WriteZero the zeros therefore cannot have come
  // from the slots, and the slots must still hold the saved values afterwards, since a later
  // put-back needs them.
  struct Case {
    SettingsMode mode;
    ActionValues written;
  } cases[] = {{WriteSaved, {7, 6, 5, 4, 3, 2}}, {WriteZero, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    const Row row("mode " + std::to_string(c.mode));
    SetFields({7, 6, 5, 4, 3, 2});
    EXPECT_EQ(AccessButtonLidSettings(c.mode), 0u);
    EXPECT_EQ(fake.power.schemes["balanced"], c.written);
    EXPECT_EQ(FieldsNow(), (ActionValues{7, 6, 5, 4, 3, 2}))
        << "a write must leave the slots alone";
    Calls expected;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      expected.push_back(AccessCall("Write", slot, "balanced") + " " +
                         std::to_string(c.written[static_cast<std::size_t>(slot)]));
    }
    expected.push_back("SetActive balanced");
    EXPECT_EQ(Written(), expected);
  }
}

TEST_F(SettingsStore, TheFirstFailingAccessEndsTheCallWithItsStatusAndNothingIsUndone) {
  const ActionValues before = {3, 3, 1, 1, 1, 1};
  const ActionValues sentinel = {90, 91, 92, 93, 94, 95};
  // Each of the six accesses is made to fail in turn, in each mode. The sentinels 90 to 95 differ
  // from what the scheme holds, so a slot that was read can be told from one that was left alone.
  for (SettingsMode mode : {ReadCurrent, WriteSaved, WriteZero}) {
    for (int failing = 0; failing < kSlotCount; ++failing) {
      const Row row("mode " + std::to_string(mode) + ", failing access " + std::to_string(failing));
      SetFields(sentinel);
      // Each failing access has its own status, such as 0xC0000002 for slot 2, so the status that
      // comes back can be matched to that access.
      const DWORD status = 0xC0000000u + static_cast<DWORD>(failing);
      fake.power.failures[AccessCall(mode == ReadCurrent ? "Read" : "Write", failing, "balanced")] =
          status;

      EXPECT_EQ(AccessButtonLidSettings(mode), status);

      Calls expected;
      for (int slot = 0; slot <= failing; ++slot) {
        std::string call = AccessCall(mode == ReadCurrent ? "Read" : "Write", slot, "balanced");
        if (mode != ReadCurrent) {
          call += " " + std::to_string(mode == WriteZero ? 0 : sentinel[std::size_t(slot)]);
        }
        expected.push_back(call);
      }
      EXPECT_EQ(mode == ReadCurrent ? Reads() : Written(), expected)
          << "no re-apply after a failure";

      ActionValues slots = sentinel;
      ActionValues scheme = before;
      // Only the accesses before the failing one took effect. With a failure at slot 2,
      // ReadCurrent leaves the slots at 3, 3, 92, 93, 94, 95, WriteSaved leaves the scheme at 90,
      // 91, 1, 1, 1, 1, and WriteZero leaves it at 0, 0, 1, 1, 1, 1. Undoing a half-done write is
      // left to the caller.
      for (std::size_t slot = 0; slot < std::size_t(failing); ++slot) {
        if (mode == ReadCurrent) slots[slot] = before[slot];
        if (mode == WriteSaved) scheme[slot] = sentinel[slot];
        if (mode == WriteZero) scheme[slot] = 0;
      }
      EXPECT_EQ(FieldsNow(), slots);
      EXPECT_EQ(fake.power.schemes["balanced"], scheme);
    }
  }
}

// block's zeros and restore's values go into the scheme active when they began; a switch made
// while they are written stands.
TEST_F(SettingsStore, ASchemeSwitchMadeDuringTheWritesStands) {
  for (SettingsMode mode : {WriteSaved, WriteZero}) {
    const Row row("mode " + std::to_string(mode));
    SetFields({7, 6, 5, 4, 3, 2});
    int writes = 0;
    fake.power.beforeWrite = [&writes] {
      // The switch comes just before the second write. All six values still belong in balanced, so
      // the scheme must be looked up once for the writes, and again after them for the re-apply;
      // re-applying balanced would undo the switch.
      if (++writes == 2) fake.power.activeScheme = "presentation";
    };
    EXPECT_EQ(AccessButtonLidSettings(mode), 0u);
    const ActionValues written =
        mode == WriteZero ? ActionValues{0, 0, 0, 0, 0, 0} : ActionValues{7, 6, 5, 4, 3, 2};
    EXPECT_EQ(fake.power.schemes["balanced"], written);
    EXPECT_EQ(fake.power.activeScheme, "presentation");
    EXPECT_EQ(Written().back(), "SetActive presentation");
  }
}

// When which scheme is active cannot be had after the writes, the scheme written is put into
// effect, so that the values take effect all the same.
TEST_F(SettingsStore, AWriteWhoseActiveSchemeCannotBeHadAfterItPutsTheWrittenSchemeIntoEffect) {
  for (SettingsMode mode : {WriteSaved, WriteZero}) {
    const Row row("mode " + std::to_string(mode));
    // The lookup at the start of the call has to succeed, so the flag is off here and goes on only
    // with the first write.
    fake.power.noActiveScheme = false;
    fake.power.beforeWrite = [] { fake.power.noActiveScheme = true; };
    EXPECT_EQ(AccessButtonLidSettings(mode), 0u);
    EXPECT_EQ(Written().back(), "SetActive balanced");
  }
}

TEST_F(SettingsStore, AFailedReapplyAfterSixGoodWritesStillSucceeds) {
  // Once six values are written the call counts as done: the status 5 of the re-apply is dropped
  // and 0 comes back.
  fake.power.setActiveStatus = 5;
  EXPECT_EQ(AccessButtonLidSettings(WriteZero), 0u);
  EXPECT_EQ(AccessButtonLidSettings(WriteSaved), 0u);
}

TEST_F(SettingsStore, FullThirtyTwoBitValuesPassUnchangedBothWays) {
  // Several of these values do not fit a settings code, and some have the top bit set. They must
  // pass whole at this level; refusing what a code cannot hold happens in the commands.
  const ActionValues odd = {0xFFFFFFFFu, 16, 0x80000000u, 0xFFFFFFFDu, 0x12345678u, 15};
  fake.power.schemes["balanced"] = odd;
  EXPECT_EQ(AccessButtonLidSettings(ReadCurrent), 0u);
  EXPECT_EQ(FieldsNow(), odd);
  fake.power.schemes["balanced"] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(AccessButtonLidSettings(WriteSaved), 0u);
  EXPECT_EQ(fake.power.schemes["balanced"], odd);
}

TEST_F(SettingsStore, TheActiveSchemeIsAskedForAfreshOnEveryCall) {
  EXPECT_EQ(AccessButtonLidSettings(ReadCurrent), 0u);
  fake.power.activeScheme = "presentation";
  fake.power.calls.clear();
  // The slots still hold what was read from balanced, 3, 3, 1, 1, 1, 1. They go into presentation
  // because that scheme is active at the time of this call; a scheme remembered from the read
  // would send them to the wrong place.
  EXPECT_EQ(AccessButtonLidSettings(WriteSaved), 0u);
  EXPECT_EQ(Written().front(), AccessCall("Write", 0, "presentation") + " 3");
  EXPECT_EQ(Written().back(), "SetActive presentation");
  EXPECT_EQ(fake.power.schemes["presentation"], (ActionValues{3, 3, 1, 1, 1, 1}));
  EXPECT_EQ(fake.power.schemes["balanced"], (ActionValues{3, 3, 1, 1, 1, 1}));
}

TEST_F(SettingsStore, AMissingLibraryOrFunctionIsAStatusLikeAnyOther) {
  {
    const Row row("the library is missing");
    fake.power.libraryMissing = true;
    SetFields({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(AccessButtonLidSettings(ReadCurrent), kModNotFound);
    EXPECT_EQ(AccessButtonLidSettings(WriteZero), kModNotFound);
    EXPECT_EQ(FieldsNow(), (ActionValues{1, 2, 3, 4, 5, 6}));
    // With no scheme handed out, the first access ends each call.
    EXPECT_EQ(Reads(), Calls{"ReadAC null power"});
    EXPECT_EQ(Written(), Calls{"WriteAC null power 0"});
  }
  {
    const Row row("a function is missing");
    fake.power.missingFunction = "PowerReadDCValueIndex";
    EXPECT_EQ(AccessButtonLidSettings(ReadCurrent), kProcNotFound);
    // The power button's mains value was read before the missing function was needed, so slot 0
    // holds 3 and the other slots stay at 0.
    EXPECT_EQ(FieldsNow(), (ActionValues{3, 0, 0, 0, 0, 0}));
  }
}

// The battery's sleep timeout that a policy sets counts only where the hold holds the timeout: on
// a machine with Modern Standby, as far as the platform can tell.
TEST_F(SettingsStore, ASleepTimeoutPolicyIsReadWhereModernStandbyIs) {
  // A policy of 0 means never and has to stay apart from no policy at all, so the result is an
  // optional: 0 in one case, nullopt in the other. In the last row the status 5 outweighs the true
  // beside it, so capabilities that cannot be read count as no Modern Standby.
  const struct {
    const char* what;
    bool modernStandby;
    DWORD modernStandbyStatus;
    std::optional<DWORD> policy;
    std::optional<std::uint32_t> read;
  } rows[] = {
      {"Modern Standby, a policy of 900 s", true, 0, 900, 900},
      {"Modern Standby, a policy of never", true, 0, 0, 0},
      {"Modern Standby, no policy", true, 0, std::nullopt, std::nullopt},
      {"no Modern Standby, a policy of 900 s", false, 0, 900, std::nullopt},
      {"the capabilities cannot be read", true, 5, 900, std::nullopt},
  };
  for (const auto& r : rows) {
    const Row row(r.what);
    fake.power.modernStandby = r.modernStandby;
    fake.power.modernStandbyStatus = r.modernStandbyStatus;
    fake.power.sleepAfterPolicy = r.policy;
    EXPECT_EQ(ReadSleepAfterPolicy(), r.read);
  }
}

// The registry names a policy's setting by its identifier, bare and in upper case.
TEST(PolicyKeyName, IsTheSettingsIdentifierWithoutBracesInUpperCase) {
  EXPECT_EQ(PolicyKeyName(kActions[2].setting), L"5CA83367-6E45-459F-A27B-476B1D01C936");
}

}  // namespace
