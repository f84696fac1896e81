// Through the front end, as typed: The words that every verb shares, and the settings code.
#include "report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures.h"
#include "hold_report.h"
#include "settings_code.h"

namespace {

TEST(PackSettingsCode, KeepsTheLowFourBitsOfEachSlotInSlotOrder) {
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

TEST(ParseSettingsCode, AcceptsOnlyWhatBlockPrintsAndBringsBackItsValues) {
  const struct {
    const wchar_t* code;
    std::optional<ActionValues> slots;  // none: refused
  } cases[] = {
      {L"00331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"0x331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"0X331111", ActionValues{3, 3, 1, 1, 1, 1}},
      {L"00ABCDEF", ActionValues{10, 11, 12, 13, 14, 15}},
      {L"00abcdef", ActionValues{10, 11, 12, 13, 14, 15}},
      {L"00000000", ActionValues{0, 0, 0, 0, 0, 0}},
      {L"", {}},
      {L"0", {}},
      {L"00", {}},
      {L"0033111", {}},    // one digit short
      {L"003311112", {}},  // one digit too many
      {L"00331111junk", {}},
      {L"00331111 and more", {}},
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
    const Result<ActionValues, SettingsCodeError> parsed = ParseSettingsCode(c.code);
    EXPECT_EQ(parsed.ok(), c.slots.has_value()) << testing::PrintToString(std::wstring(c.code));
    if (parsed.ok() && c.slots) {
      EXPECT_EQ(parsed.value(), *c.slots) << testing::PrintToString(std::wstring(c.code));
    }
  }
}

// The words for what the hold could not do: only a lock that another buttonlid kept for the whole
// wait is told as held too long.
TEST(HoldErrorText, NamesWhatCouldNotBeDone) {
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
    EXPECT_EQ(Narrow(CouldNotText(L"do it", c.status)),
              std::string("could not do it (") + c.number + ")");
  }
}

TEST(ValueMeaning, NamesTheFiveActionsAndNumbersAnyOther) {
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

// What a text shows as, safely: nothing in it breaks the line, reorders it or hides in it, so
// that two texts that show alike are alike; a pair of surrogates is one character and stays.
TEST(ShownSafely, EscapesWhatWouldForgeOrHideText) {
  const struct {
    std::wstring text;
    const wchar_t* shown;
  } cases[] = {
      {L"lid, idle", L"lid, idle"},
      {L"lid\r\n\tidle\x1b[31m\x7f\x9b", L"lid\\x0d\\x0a\\x09idle\\x1b[31m\\x7f\\x9b"},
      {L"lid,\x200Bidle", L"lid,\\u200bidle"},
      {L"\xFEFFlid", L"\\ufefflid"},
      {L"lid,\xA0idle", L"lid,\\u00a0idle"},
      {L"lid\x3000idle\x2060", L"lid\\u3000idle\\u2060"},
      {L"lid\x202E\x2028\x2066", L"lid\\u202e\\u2028\\u2066"},
      {L"key \xD83D\xDD12", L"key \xD83D\xDD12"},
      {L"half \xD83D and \xDD12", L"half \\ud83d and \\udd12"},
      {L"caf\xE9", L"caf\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownSafely(c.text), c.shown) << Narrow(c.shown);
}

// A text that someone else set, quoted: whole where it shows in 64 characters, escapes counted,
// else its start and its length; never an escape or a character cut in two.
TEST(ShownQuoted, QuotesAShortTextWholeAndALongOneByItsStart) {
  const auto repeated = [](const std::wstring& text, int times) {
    std::wstring whole;
    for (int i = 0; i < times; ++i) whole += text;
    return whole;
  };
  // 300 characters, "lid" and a line break again and again: 5 of them show in 55 characters, then
  // "lid" and one escape in 7 more, and the next escape would pass 64.
  const std::wstring controls = repeated(L"lid\r\n", 60);
  const struct {
    std::wstring text;
    std::wstring shown;
  } cases[] = {
      {L"", L"\"\""},
      {L"lid;idle", L"\"lid;idle\""},
      {std::wstring(64, L'x'), L"\"" + std::wstring(64, L'x') + L"\""},
      {std::wstring(65, L'x'),
       L"a text of 65 characters that begins \"" + std::wstring(64, L'x') + L"\""},
      {repeated(L"\n", 16), L"\"" + repeated(L"\\x0a", 16) + L"\""},
      {repeated(L"\n", 17),
       L"a text of 17 characters that begins \"" + repeated(L"\\x0a", 16) + L"\""},
      {controls,
       L"a text of 300 characters that begins \"" + repeated(L"lid\\x0d\\x0a", 5) + L"lid\\x0d\""},
      {std::wstring(63, L'x') + L"\xD83D\xDD12",
       L"a text of 65 characters that begins \"" + std::wstring(63, L'x') + L"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownQuoted(c.text), c.shown) << Narrow(c.text);
}

// The way back by hand where a put-back failed names what the run held, each value of it alone:
// a settings code only for all six, since restore writes six and a run that held less never took
// the others, which someone may have set since; one half alone, that half's values.
TEST(WayBack, NamesWhatWasHeldAndGivesACodeOnlyForAllSix) {
  // No two alike, so that a value of the wrong slot shows.
  const ActionValues values{3, 2, 1, 0, 4, 1};
  constexpr std::uint32_t kLid = What::kLid, kPower = What::kPowerButton,
                          kSleep = What::kSleepButton, kIdle = What::kIdle;
  const struct {
    HeldSlots held;
    const wchar_t* way;
  } cases[] = {
      {HeldSlots::All(), L"restore them with: buttonlid restore 00321041"},
      {Holds(kLid | kPower | kSleep), L"restore them with: buttonlid restore 00321041"},
      {Holds(kLid), L"set the lid back to 1, 0 (on mains, on battery) in the power options"},
      {Holds(kLid | kIdle),
       L"set the lid back to 1, 0 (on mains, on battery) in the power options"},
      {Holds(kPower | kSleep),
       L"set the power button and the sleep button back to 3, 2, 4, 1 (on mains, on battery) in "
       L"the power options"},
      {Holds(kLid, On::kMains), L"set the lid on mains back to 1 in the power options"},
      {Holds(kLid | kIdle, On::kBattery), L"set the lid on battery back to 0 in the power options"},
      {Holds(What::kAllBits, On::kMains),
       L"set the power button, the lid and the sleep button on mains back to 3, 1, 4 in the power "
       L"options"},
      {Holds(kPower | kSleep, On::kBattery),
       L"set the power button and the sleep button on battery back to 2, 1 in the power options"},
      // Idle alone writes the battery's sleep timeout alone, where it writes anything.
      {Holds(kIdle), L"set the sleep timeout on battery back in the power options"},
      // Halves that no one run holds, as a record may name them: each value with its half.
      {Holds(kLid).With(HeldSlots::Slot(0)),
       L"set them back in the power options: power button 3 (shut down) on mains; lid 1 (sleep) on "
       L"mains, 0 (do nothing) on battery"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WayBack(values, c.held), c.way) << c.held.bits();
  }
  // Of every set of slots, only all six get a code.
  for (std::uint32_t bits = 0; bits < 64; ++bits) {
    const std::wstring way = WayBack(values, HeldSlots::Stored(bits));
    EXPECT_EQ(way.find(L"buttonlid restore") != std::wstring::npos, bits == 63) << bits;
  }
}

}  // namespace
