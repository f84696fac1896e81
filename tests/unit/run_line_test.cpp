/*
 * Tables of command lines and texts, run through the parser of the run command and its helpers for
 * durations and local times. Each row holds an input and what must come out, and a loop parses the
 * row and compares the result field by field, or checks only that the input is refused. The tests
 * of --until chain two steps: ParseLocalTime reads the text, then NextLocalTime turns it into a
 * moment, with the clock and the zone's offset handed in as arguments, so those results do not
 * depend on the machine's own time. Many tables use 0 or an empty optional to mark a row that must
 * give no value.
 */
#include "run_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = RunLine::Kind;

// Options are read up to the first word that is not one, or up to --, which is itself dropped.
// From there on the text belongs to the command, so in "x --quiet" the switch stays in the command
// and quiet stays false. A first word that begins with - is refused unless -- stands before it,
// and a lone - is refused too.
TEST(ParseRunLine, ReadsRunsOptionsAndLeavesTheCommandAsTyped) {
  const struct {
    const wchar_t* line;
    Kind kind;
    bool quiet;
    bool display;
    // The rest of the line, quotes, tabs and trailing blanks included: "x   a\t\tb  " comes back
    // with its two blanks at the end. It is empty for help, usage and refusals.
    const wchar_t* command;
    // The first word of the command with its quotes taken off, so a quoted path with a blank in it
    // comes out whole while the command keeps the quotes.
    const wchar_t* program;
  } cases[] = {
      {L"buttonlid.exe run x", Kind::kRequest, false, false, L"x", L"x"},
      {L"\"C:\\Program Files\\buttonlid\\buttonlid.exe\" run x /y", Kind::kRequest, false, false,
       L"x /y", L"x"},
      {L"b run --quiet --display setup.exe /quiet", Kind::kRequest, true, true, L"setup.exe /quiet",
       L"setup.exe"},
      {L"b \"run\" --display -- --x --quiet", Kind::kRequest, false, true, L"--x --quiet", L"--x"},
      {L"b run   x   a\t\tb  ", Kind::kRequest, false, false, L"x   a\t\tb  ", L"x"},
      {L"b run \"C:\\My Apps\\x.exe\" \"a b\"", Kind::kRequest, false, false,
       L"\"C:\\My Apps\\x.exe\" \"a b\"", L"C:\\My Apps\\x.exe"},
      {L"b run x --quiet", Kind::kRequest, false, false, L"x --quiet", L"x"},
      {L"b run x /?", Kind::kRequest, false, false, L"x /?", L"x"},
      {L"b run /?", Kind::kHelp, false, false, L"", L""},
      {L"b run --quiet -h", Kind::kHelp, true, false, L"", L""},
      {L"b run --help x", Kind::kHelp, false, false, L"", L""},
      {L"b run", Kind::kUsage, false, false, L"", L""},
      {L"b run --quiet", Kind::kUsage, true, false, L"", L""},
      {L"b run --   ", Kind::kUsage, false, false, L"", L""},
      {L"b run --quite x", Kind::kRefused, false, false, L"", L""},
      {L"b run -x", Kind::kRefused, false, false, L"", L""},
      {L"b run - x", Kind::kRefused, false, false, L"", L""},
  };
  for (const auto& c : cases) {
    // The loop runs many rows through the same checks, so the trace names the line that failed.
    // PrintToString makes the wide string printable in a narrow message.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    // Options read before the parser stops are kept for help and usage as well: "--quiet -h" gives
    // kHelp with quiet set.
    EXPECT_EQ(line.options.quiet, c.quiet);
    EXPECT_EQ(line.options.display, c.display);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.program, c.program);
    // The refusal text is there exactly when the kind is kRefused. Help and usage leave it empty,
    // so a caller can't use the text to tell those two from a request.
    EXPECT_EQ(line.refusal.empty(), c.kind != Kind::kRefused);
  }
}

// --strict is run's before the command, and the command's after it.
TEST(ParseRunLine, ReadsStrictBeforeTheCommandOnly) {
  // A command is not needed when --for is given: "--quiet --strict --for 2h" is a request with an
  // empty command, while --strict alone names nothing to wait for and gives kUsage.
  const struct {
    const wchar_t* line;
    Kind kind;
    bool strict;
    const wchar_t* command;
  } cases[] = {
      {L"b run --strict x", Kind::kRequest, true, L"x"},
      {L"b run --quiet --strict --for 2h", Kind::kRequest, true, L""},
      {L"b run x --strict", Kind::kRequest, false, L"x --strict"},
      {L"b run -- --strict", Kind::kRequest, false, L"--strict"},
      {L"b run --strict", Kind::kUsage, true, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.options.strict, c.strict);
    EXPECT_EQ(line.command, c.command);
  }
}

// A request needs a command, --for or --pid. A reason alone gives kUsage, as it says why but not
// how long, and --pid together with a command is refused. Each value is the word after the option,
// so "-5" after --pid is read as a bad value.
TEST(ParseRunLine, TakesTheValuesOfReasonForAndPid) {
  const struct {
    const wchar_t* line;
    Kind kind;
    const wchar_t* reason;
    // 0 means that no duration was given. "0s" is refused, so a 0 here can't come from the user.
    // 1h30m is 3600 + 1800 = 5400.
    std::uint32_t forSeconds;
    // 0 means that no process was named, and "--pid 0" is refused for the same reason. The large
    // numbers check for overflow: cut to 32 bits, 4294967296 would become 0 and 4294968530 would
    // become 1234, a plausible but wrong process.
    std::uint32_t pid;
    const wchar_t* command;
  } cases[] = {
      {L"b run --reason \"nightly backup\" x /y", Kind::kRequest, L"nightly backup", 0, 0, L"x /y"},
      {L"b run --for 1h30m --quiet x", Kind::kRequest, L"", 5400, 0, L"x"},
      {L"b run --for 3s", Kind::kRequest, L"", 3, 0, L""},
      {L"b run --pid 1234", Kind::kRequest, L"", 0, 1234, L""},
      {L"b run --pid 1234 --for 2h --reason r", Kind::kRequest, L"r", 7200, 1234, L""},
      {L"b run -- --for 3s", Kind::kRequest, L"", 0, 0, L"--for 3s"},
      {L"b run --reason", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --reason \"\" x", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --for soon x", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --for 0s x", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --pid 0", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --pid 4", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --pid -5", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --pid 4294967296", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --pid 4294968530", Kind::kRefused, L"", 0, 0, L""},            // 2^32 + 1234
      {L"b run --pid 18446744073709551617", Kind::kRefused, L"", 0, 0, L""},  // 2^64 + 1
      {L"b run --pid 1234 x", Kind::kRefused, L"", 0, 0, L""},
      {L"b run /reason r x", Kind::kRefused, L"", 0, 0, L""},
      {L"b run --reason r", Kind::kUsage, L"r", 0, 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    // The values in a refused line are not compared, so these tests promise nothing about what the
    // options hold after a refusal.
    if (c.kind == Kind::kRefused) continue;
    EXPECT_EQ(line.options.reason, c.reason);
    EXPECT_EQ(line.options.forSeconds, c.forSeconds);
    EXPECT_EQ(line.options.pid, c.pid);
    EXPECT_EQ(line.command, c.command);
  }
  // A reason of exactly kMaxReasonChars is accepted. No command follows it, so kUsage is the sign
  // that the reason itself passed.
  EXPECT_EQ(ParseRunLine((L"b run --reason " + std::wstring(kMaxReasonChars, L'r')).c_str()).kind,
            Kind::kUsage);
  // One character more is refused, not cut short. The command x is there so that the length is the
  // only thing wrong with the line.
  EXPECT_EQ(
      ParseRunLine((L"b run --reason " + std::wstring(kMaxReasonChars + 1, L'r') + L" x").c_str())
          .kind,
      Kind::kRefused);
}

TEST(ParseRunLine, RefusalsSayWhatWasMeant) {
  const struct {
    const wchar_t* line;
    // The whole message is compared, so a change to its wording must be made here too. Each one
    // ends by saying that nothing was changed.
    const wchar_t* refusal;
  } cases[] = {
      {L"b run /for 2h x", L"run has no option /for; did you mean --for? nothing was changed"},
      {L"b run /quiet x", L"run has no option /quiet; did you mean --quiet? nothing was changed"},
      {L"b run /strict x",
       L"run has no option /strict; did you mean --strict? nothing was changed"},
      {L"b run --for=2h x",
       L"run has no option --for=2h; write the value after a space: --for 2h; nothing was changed"},
      {L"b run --until 25:00 x",
       L"--until takes a local time such as 14:30, 14:30:15 or 2026-12-24T14:30, not 25:00; "
       L"nothing was changed"},
      {L"b run --until 14:30 --for 2h x",
       L"--for and --until both give the end of the hold; give one of them; nothing was changed"},
      {L"b run --until=14:30",
       L"run has no option --until=14:30; write the value after a space: --until 14:30; nothing "
       L"was changed"},
      {L"b run --for soon",
       L"--for takes a duration such as 90 (seconds), 90s, 30m, 2h, 1h30m or 2d, more than none "
       L"and at most a year, not soon; nothing was changed"},
      // An option mistyped is met as a verb is: one almost the same, or the one it begins.
      {L"b run --quite x", L"run has no option --quite; did you mean --quiet? nothing was changed"},
      {L"b run --Strict x",
       L"run has no option --Strict; did you mean --strict? nothing was changed"},
      {L"b run --reaosn why x",
       L"run has no option --reaosn; did you mean --reason? nothing was changed"},
      {L"b run --unti 14:30",
       L"run has no option --unti; did you mean --until? nothing was changed"},
      {L"b run --dis x", L"run has no option --dis; did you mean --display? nothing was changed"},
      {L"b run --pd 12", L"run has no option --pd; did you mean --pid? nothing was changed"},
      {L"b run --x y",
       L"run has no option --x; put -- before a command whose name begins with -; nothing was "
       L"changed"},
      {L"b run -q x",
       L"run has no option -q; put -- before a command whose name begins with -; nothing was "
       L"changed"},
      // A switch right after a --reason of one word is most likely the command's, whose program
      // the reason took.
      {L"b run --reason powershell -File job.ps1",
       L"run has no option -File; --reason took powershell as its text; put the reason in quotes; "
       L"nothing was changed"},
      {L"b run --reason \"nightly backup\" -File job.ps1",
       L"run has no option -File; put -- before a command whose name begins with -; nothing was "
       L"changed"},
      {L"b run --reason backup --quiet -x",
       L"run has no option -x; put -- before a command whose name begins with -; nothing was "
       L"changed"},
  };
  // The kind is not checked here, but an empty refusal would differ from each expected text and
  // fail. A short form such as -q gets the general advice about --, not a guess at --quiet.
  for (const auto& c : cases) EXPECT_EQ(ParseRunLine(c.line).refusal, c.refusal) << c.line;
}

// An option given twice is refused whatever its values: the second would either be lost or overrule
// the first.
TEST(ParseRunLine, RefusesAnOptionGivenTwice) {
  // The second of the two need not follow the first directly, as in "--reason a --quiet --reason
  // b", and equal values do not help: "--for 2h --for 2h" is refused like "--for 2h --for 3h".
  const struct {
    const wchar_t* line;
    // The option as the message must name it, at its very start.
    const wchar_t* option;
  } cases[] = {
      {L"b run --for 2h --for 3h x", L"--for"},
      {L"b run --for 2h --for 2h", L"--for"},
      {L"b run --reason a --quiet --reason b x", L"--reason"},
      {L"b run --pid 1234 --pid 1234", L"--pid"},
      {L"b run --display --display x", L"--display"},
      {L"b run --quiet --for 1h --quiet", L"--quiet"},
      {L"b run --until 14:30 --until 15:00 x", L"--until"},
      {L"b run --what lid --what idle x", L"--what"},
      {L"b run --strict --quiet --strict x", L"--strict"},
  };
  for (const auto& c : cases) {
    const RunLine line = ParseRunLine(c.line);
    EXPECT_EQ(line.kind, Kind::kRefused) << c.line;
    EXPECT_EQ(line.refusal,
              std::wstring(c.option) + L" is given twice; give it once; nothing was changed")
        << c.line;
  }
}

// --what takes one or more of the four words and display, joined by commas, each once, in any case
// (as --for takes its units) and with blanks around them; display and --display hold idle too, as
// the power request that keeps the display on keeps the machine awake.
TEST(ParseRunLine, TakesWhatToHold) {
  // Short names for the single bits, which the rows join with |. Lid and idle together are kLid |
  // kIdle, in whichever order the words were typed.
  constexpr std::uint32_t kLid = What::kLid, kPower = What::kPowerButton,
                          kSleep = What::kSleepButton, kIdle = What::kIdle;
  const struct {
    const wchar_t* line;
    std::uint32_t what;  // 0: refused
    // Rows that leave this out expect false. The word display in --what sets it just as --display
    // does, and giving both is accepted: they are different options, so neither counts as given
    // twice.
    bool display = false;
  } cases[] = {
      {L"b run x", What::kAllBits},
      {L"b run --what lid x", kLid},
      {L"b run --what idle,lid x", kLid | kIdle},
      {L"b run --what power-button,sleep-button --for 2h", kPower | kSleep},
      {L"b run --what lid,power-button,sleep-button,idle x", What::kAllBits},
      {L"b run --what idle --pid 1234", kIdle},
      {L"b run --what lid --until 14:30", kLid},
      {L"b run --reason r --quiet --what sleep-button x", kSleep},
      {L"b run --what \"lid,idle\" x", kLid | kIdle},
      {L"b run --what lid --display x", kLid | kIdle, true},
      {L"b run --display --what power-button x", kPower | kIdle, true},
      {L"b run --what lid idle", kLid},  // idle is the command
      {L"b run --what LID x", kLid},
      {L"b run --what Idle,Sleep-Button x", kSleep | kIdle},
      {L"b run --what \"lid, idle\" x", kLid | kIdle},
      {L"b run --what \" LID ,\tIDLE\" x", kLid | kIdle},
      {L"b run --what display x", kIdle, true},
      {L"b run --what lid,display x", kLid | kIdle, true},
      {L"b run --what DISPLAY,idle --for 1h", kIdle, true},
      {L"b run --what display --display x", kIdle, true},
      {L"b run --what lid display", kLid},  // display is the command
      {L"b run --what display,display x", 0},
      {L"b run --what \"\" x", 0},
      {L"b run --what lid, x", 0},
      {L"b run --what ,lid x", 0},
      {L"b run --what lid,,idle x", 0},
      {L"b run --what lid,lid x", 0},
      {L"b run --what idle,lid,idle x", 0},
      {L"b run --what lid;idle x", 0},
      {L"b run --what lid:idle x", 0},
      {L"b run --what \"lid idle\" x", 0},
      {L"b run --what \"lid, \" x", 0},
      {L"b run --what power x", 0},
      {L"b run --what all x", 0},
      {L"b run --what", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    // A list that is accepted holds at least one word and so at least one bit, which leaves 0 free
    // to mark a refusal. An empty item counts as an error, so "lid," and "lid,,idle" are refused.
    if (c.what == 0) {
      EXPECT_EQ(line.kind, Kind::kRefused);
      continue;
    }
    EXPECT_EQ(line.kind, Kind::kRequest);
    // Without --what the mask is kAllBits. With --display it is the bits named plus kIdle, so
    // "--display --what power-button" gives kPower | kIdle whichever of the options comes first.
    EXPECT_EQ(line.options.what, What::Of(c.what));
    EXPECT_EQ(line.options.display, c.display);
  }
  // Words are compared without regard to case before repeats are looked for, so LID repeats lid.
  // The message still quotes the value as it was typed.
  EXPECT_EQ(ParseRunLine(L"b run --what lid,LID x").refusal,
            L"--what takes lid, power-button, sleep-button, idle or display, or several of them "
            L"joined by commas, each once, such as lid,idle; not lid,LID; nothing was changed");
  EXPECT_EQ(ParseRunLine(L"b run --what=lid x").refusal,
            L"run has no option --what=lid; write the value after a space: --what lid; nothing "
            L"was changed");
  EXPECT_EQ(ParseRunLine(L"b run /what lid x").refusal,
            L"run has no option /what; did you mean --what? nothing was changed");
}

// --on picks the half of each action that --what names; idle is held as it is, on both. The
// slots are what the hold takes, so a mix-up of mains and battery shows here.
TEST(ParseRunLine, TakesThePowerSourceToHoldOn) {
  const HeldSlots all = HeldSlots::All();
  // Mains takes the even slots and battery the odd ones. Idle lies outside the six slots and has a
  // half for each source, so --on mains leaves just the mains half of it.
  const HeldSlots mains = HeldSlots::Of(SlotSet::Of({0, 2, 4}), HeldSlots::IdleOnMains());
  const HeldSlots battery = HeldSlots::Of(SlotSet::Of({1, 3, 5}), HeldSlots::IdleOnBattery());
  // The lid's slot on mains; its battery slot is 3, as the row with "--what lid,idle --on battery"
  // shows.
  const HeldSlots lidOnMains = HeldSlots::Slot(2);
  const struct {
    const wchar_t* line;
    // An empty optional marks a refusal, because a HeldSlots with no bits would be a value of its
    // own.
    std::optional<HeldSlots> holds;  // none: refused
    // Rows that leave this out do not check the option itself, only the slots that follow from it.
    std::optional<On> on = std::nullopt;
  } cases[] = {
      {L"b run x", all, On::kBoth},
      {L"b run --on both x", all, On::kBoth},
      {L"b run --on mains x", mains, On::kMains},
      {L"b run --on battery x", battery, On::kBattery},
      {L"b run --on Mains x", mains, On::kMains},
      {L"b run --what lid --on mains x", lidOnMains, On::kMains},
      {L"b run --on mains --what lid x", lidOnMains, On::kMains},
      {L"b run --what lid,idle --on battery --for 2h",
       HeldSlots::Of(SlotSet::Of({3}), HeldSlots::IdleOnBattery())},
      {L"b run --on battery --what power-button,sleep-button --pid 1234",
       HeldSlots::Of(SlotSet::Of({1, 5}), HeldSlots())},
      {L"b run --what idle --on battery x", HeldSlots::IdleOnBattery()},
      {L"b run --what idle --on mains x", HeldSlots::IdleOnMains()},
      {L"b run --what idle x", HeldSlots::Idle()},
      {L"b run --display --what lid --on mains --strict --reason r --until 14:30",
       lidOnMains.With(HeldSlots::IdleOnMains())},
      {L"b run --on mains mains", mains},  // the second mains is the command
      {L"b run --on ac x", std::nullopt},
      {L"b run --on mains,battery x", std::nullopt},
      {L"b run --on \"\" x", std::nullopt},
      {L"b run --on mains --on battery x", std::nullopt},
      {L"b run --on", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    // This must come before the checks below, which read through c.holds.
    if (!c.holds) {
      EXPECT_EQ(line.kind, Kind::kRefused);
      continue;
    }
    EXPECT_EQ(line.kind, Kind::kRequest);
    // The parser keeps what and on apart, and HoldsOf combines them only now. That is why --what
    // and --on give the same slots in either order.
    EXPECT_EQ(HoldsOf(line.options.what, line.options.on).bits(), c.holds->bits());
    if (c.on) {
      EXPECT_EQ(line.options.on, *c.on);
    }
  }
  EXPECT_EQ(ParseRunLine(L"b run --on ac x").refusal,
            L"--on takes mains, battery or both, not ac; nothing was changed");
  EXPECT_EQ(ParseRunLine(L"b run --onn mains x").refusal,
            L"run has no option --onn; did you mean --on? nothing was changed");
}

// Each unit may appear once, larger before smaller, and units may be skipped: 1h5s is 3600 + 5 =
// 3605, and 2d12h is 172800 + 43200 = 216000. A number without a unit counts as seconds only when
// it is the whole text, so "90" passes and "1h30" does not.
TEST(ParseDuration, TakesDaysHoursMinutesAndSecondsInThatOrder) {
  const struct {
    const wchar_t* text;
    std::uint32_t seconds;  // 0: refused
  } cases[] = {
      {L"90s", 90},
      {L"30m", 1800},
      {L"2h", 7200},
      {L"1h30m", 5400},
      {L"1h2m3s", 3723},
      {L"1h5s", 3605},
      {L"8760h", kMaxForSeconds},
      {L"8760h1s", 0},
      {L"999999999h", 0},
      {L"0s", 0},
      {L"0h0m", 0},
      {L"", 0},
      {L"soon", 0},
      {L"90", 90},
      {L"0", 0},
      {L"31536000", kMaxForSeconds},
      {L"31536001", 0},
      {L"1h30", 0},  // 30 what: no guess
      {L"90S", 90},
      {L"2H", 7200},
      {L"1h30M", 5400},
      {L"1D", 86400},
      {L"2d12h", 216000},
      {L"365d", kMaxForSeconds},
      {L"366d", 0},
      {L"1h1d", 0},
      {L"1d1D", 0},
      {L"s", 0},
      {L"1m1h", 0},
      {L"1s1s", 0},
      {L"1h 30m", 0},
      {L"-5s", 0},
      {L"1d", 86400},
      {L"1w", 0},
      {L"1.5h", 0},
      {L"2hm", 0},  // m of what
  };
  for (const auto& c : cases) {
    const Result<std::uint32_t, DurationError> seconds = ParseDuration(c.text);
    // A duration of nothing is refused, so 0 can mark refusal in the table. The upper limit is
    // inclusive: 365d, 8760h and 31536000 all reach kMaxForSeconds, and one second more is
    // refused.
    EXPECT_EQ(seconds.ok(), c.seconds != 0) << c.text;
    if (seconds.ok()) {
      EXPECT_EQ(seconds.value(), c.seconds) << c.text;
    }
  }
}

}  // namespace

// Each field has a fixed width, so "7:05" is refused and "07:05" is needed. The date is joined to
// the time by T, not a blank, and a sign can't stand in for a digit, as "+026" shows.
TEST(ParseLocalTime, TakesATimeOfDayOrADateAndATime) {
  const struct {
    const wchar_t* text;
    bool valid;
    // In order: hasDate, year, month, day, hour, minute, second. Without a date the three date
    // fields are 0, and seconds left out are 0. 2000 is a leap year and 1900 is not, since a
    // century year must divide by 400.
    LocalTime time;
  } cases[] = {
      {L"14:30", true, {false, 0, 0, 0, 14, 30, 0}},
      {L"00:00:00", true, {false, 0, 0, 0, 0, 0, 0}},
      {L"23:59:59", true, {false, 0, 0, 0, 23, 59, 59}},
      {L"2026-12-24T07:05", true, {true, 2026, 12, 24, 7, 5, 0}},
      {L"2028-02-29T12:00:30", true, {true, 2028, 2, 29, 12, 0, 30}},
      {L"2000-02-29T00:00", true, {true, 2000, 2, 29, 0, 0, 0}},
      {L"25:00", false, {}},
      {L"24:00", false, {}},
      {L"12:60", false, {}},
      {L"12:00:60", false, {}},
      {L"7:5", false, {}},
      {L"7:05", false, {}},
      {L"14:30:", false, {}},
      {L"14:30x15", false, {}},
      {L"14:30:1x", false, {}},
      {L"14-30", false, {}},
      {L"", false, {}},
      {L"2026-02-29T12:00", false, {}},
      {L"1900-02-29T12:00", false, {}},
      {L"2026-04-31T12:00", false, {}},
      {L"2026-13-01T12:00", false, {}},
      {L"2026-00-10T12:00", false, {}},
      {L"2026-12-24 14:30", false, {}},
      {L"2026-12-24T25:30", false, {}},
      {L"+026-12-24T14:30", false, {}},
  };
  for (const auto& c : cases) {
    const Result<LocalTime, LocalTimeError> parsed = ParseLocalTime(c.text);
    // ASSERT ends the whole test at the first mismatch, unlike the EXPECT checks, so no value is
    // read from a result that should have been refused.
    ASSERT_EQ(parsed.ok(), c.valid) << testing::PrintToString(std::wstring(c.text));
    if (!parsed.ok()) continue;
    const LocalTime& time = parsed.value();
    // All seven fields go into one vector, with hasDate as 0 or 1, so that a failure prints the
    // complete time.
    EXPECT_EQ(std::vector<int>({time.hasDate, time.year, time.month, time.day, time.hour,
                                time.minute, time.second}),
              std::vector<int>({c.time.hasDate, c.time.year, c.time.month, c.time.day, c.time.hour,
                                c.time.minute, c.time.second}))
        << testing::PrintToString(std::wstring(c.text));
  }
}

// The moment --until comes to, from a clock at 2026-12-21 12:00:00 UTC.
TEST(NextLocalTime, IsTheNextTimeTheClockShowsIt) {
  // Moments are counted in ticks of 100 ns, 10,000,000 to the second.
  constexpr std::uint64_t kSecond = 10000000;
  constexpr std::uint64_t kNow = 134423280000000000;  // 2026-12-21 12:00:00 UTC
  constexpr std::uint64_t kHour = 3600 * kSecond;
  // Summer time (+120) until 13:00 UTC today, +60 after, as where the clocks go back then.
  const auto goesBack = [](std::uint64_t at) { return at < kNow + kHour ? 120 : 60; };
  const auto utc = [](std::uint64_t) { return 0; };
  const auto plusOne = [](std::uint64_t) { return 60; };
  const auto minusFive = [](std::uint64_t) { return -300; };
  const struct {
    const wchar_t* text;
    // Takes a UTC moment in ticks. It is a function and not a number because the offset at the
    // answer can differ from the offset now.
    std::function<std::int32_t(std::uint64_t)> offsetAt;
    // A time of day that equals the clock counts as past and moves to tomorrow. A full date has no
    // tomorrow to move to, so one that is now or earlier gives none, as does one more than 365
    // days ahead.
    std::int64_t secondsAfterNow;  // 0: none
  } cases[] = {
      {L"12:00:01", utc, 1},
      {L"12:00:00", utc, 86400},  // exactly now: tomorrow
      {L"11:59:59", utc, 86400 - 1},
      {L"13:30", plusOne, 30 * 60},
      {L"13:00", plusOne, 86400},
      {L"00:00", utc, 12 * 3600},  // midnight
      {L"00:00", plusOne, 11 * 3600},
      {L"00:00", minusFive, 17 * 3600},  // 07:00 there: midnight is 05:00 UTC tomorrow
      {L"07:00:01", minusFive, 1},
      {L"2026-12-21T12:00:05", utc, 5},
      {L"2026-12-21T13:00:05", plusOne, 5},
      {L"2026-12-22T12:00", utc, 86400},
      {L"2027-12-21T12:00", utc, 365 * 86400},  // a year: the most
      {L"2027-12-21T12:00:01", utc, 0},
      {L"2026-12-21T12:00", utc, 0},  // now
      {L"2026-12-21T11:59:59", utc, 0},
      {L"2020-01-01T00:00", utc, 0},
      // It is 14:00 there, and the clocks go back at 13:00 UTC (15:00 to 14:00): 14:30 shows
      // first at 12:30 UTC, 15:30 only after the change, and 13:30 tomorrow at 12:30 UTC.
      {L"14:30", goesBack, 30 * 60},
      {L"2026-12-21T14:30", goesBack, 30 * 60},
      {L"15:30", goesBack, 150 * 60},
      {L"16:00", goesBack, 3 * 3600},
      {L"13:30", goesBack, 86400 + 30 * 60},
  };
  for (const auto& c : cases) {
    // The text is unwrapped without a check, so each row must be one that ParseLocalTime accepts.
    const Result<DueTime, DueError> due =
        NextLocalTime(ParseLocalTime(c.text).value(), kNow, c.offsetAt);
    // The subtraction is unsigned: a moment before kNow would wrap to a huge number and fail the
    // comparison, not pass as a small one.
    EXPECT_EQ(due.ok() ? static_cast<std::int64_t>((due.value().at - kNow) / kSecond) : 0,
              c.secondsAfterNow)
        << testing::PrintToString(std::wstring(c.text));
  }
}

// --until counts from the local date, which around midnight is not the UTC date: a day behind it
// west of UTC, a day ahead east of it, at whole and half-hour offsets alike.
TEST(NextLocalTime, CountsFromTheLocalDateAroundMidnight) {
  constexpr std::uint64_t kSecond = 10000000;
  constexpr std::uint64_t kMinute = 60 * kSecond;
  constexpr std::uint64_t kMidnight = 134422848000000000;  // 2026-12-21 00:00:00 UTC
  const struct {
    std::int32_t zone;         // minutes east of UTC
    // May run past 24 hours: 26 * 60 is 02:00 UTC on the 22nd, which at -300 is 21:00 on the 21st.
    // Then 22:00 is one hour off; counted from the UTC date it would be a day too late.
    std::uint64_t minutesUtc;  // the clock, in minutes after kMidnight
    // Only printed when a row fails; no check compares it.
    const char* local;         // what the clock shows there, for the reader
    const wchar_t* text;
    std::int64_t secondsAfterNow;  // 0: none
  } cases[] = {
      {-300, 26 * 60, "12-21 21:00", L"22:00", 3600},
      {-300, 26 * 60, "12-21 21:00", L"20:59", 86400 - 60},
      {-300, 26 * 60, "12-21 21:00", L"00:00", 3 * 3600},
      {-300, 26 * 60, "12-21 21:00", L"2026-12-21T22:00", 3600},
      {-300, 26 * 60, "12-21 21:00", L"2026-12-22T00:00", 3 * 3600},
      {60, 23 * 60 + 30, "12-22 00:30", L"00:15", 86400 - 15 * 60},
      {60, 23 * 60 + 30, "12-22 00:30", L"10:00", 9 * 3600 + 30 * 60},
      {60, 23 * 60 + 30, "12-22 00:30", L"23:59:59", 86400 - 30 * 60 - 1},
      {60, 23 * 60 + 30, "12-22 00:30", L"2026-12-22T00:45", 15 * 60},
      {60, 23 * 60 + 30, "12-22 00:30", L"2026-12-22T00:15", 0},
      {330, 18 * 60 + 45, "12-22 00:15", L"00:00", 86400 - 15 * 60},
      {330, 18 * 60 + 15, "12-21 23:45", L"00:00", 15 * 60},
      {-210, 27 * 60, "12-21 23:30", L"23:45", 15 * 60},
      {-210, 27 * 60, "12-21 23:30", L"00:15", 45 * 60},
      {840, 10 * 60 + 30, "12-22 00:30", L"00:29", 86400 - 60},
      {-570, 9 * 60 + 45, "12-21 00:15", L"00:00", 86400 - 15 * 60},
      {-570, 9 * 60 + 15, "12-20 23:45", L"23:59", 14 * 60},
      {345, 18 * 60, "12-21 23:45", L"2026-12-22T00:00", 15 * 60},
  };
  for (const auto& c : cases) {
    const std::uint64_t now = kMidnight + c.minutesUtc * kMinute;
    const std::int32_t zone = c.zone;
    const Result<DueTime, DueError> due =
        NextLocalTime(ParseLocalTime(c.text).value(), now, [zone](std::uint64_t) { return zone; });
    // The sign is printed apart from the absolute value, because both / and % carry it: -210 would
    // otherwise read -3:-30 where -3:30 is meant.
    EXPECT_EQ(due.ok() ? static_cast<std::int64_t>((due.value().at - now) / kSecond) : 0,
              c.secondsAfterNow)
        << testing::PrintToString(std::wstring(c.text)) << " at " << c.local << ", UTC"
        << (zone < 0 ? "-" : "+") << std::abs(zone) / 60 << ":" << std::abs(zone) % 60;
  }
}

// A date counts the days of the months and the leap years between: each month's last day, and the
// 29th of February only in a leap year.
TEST(NextLocalTime, CountsTheDaysOfEachMonthAndLeapYear) {
  constexpr std::uint64_t kSecond = 10000000;
  constexpr std::int64_t kDay = 86400;
  constexpr std::uint64_t kNow = 134423280000000000;  // 2026-12-21 12:00:00 UTC
  // A fixed offset of 0 keeps zones out of this test, so a wrong result points to the counting of
  // days.
  const auto utc = [](std::uint64_t) { return 0; };
  const struct {
    // 365 moves the clock to 2027-12-21, so that the 29th of February 2028 comes within reach.
    // From there it is 10 days to the end of December, 31 for January and 29 more: 70.
    std::int64_t daysFromNow;  // the clock, in days after kNow
    const wchar_t* text;
    std::int64_t secondsAfterNow;  // 0: none
  } cases[] = {
      {0, L"2026-12-31T12:00", 10 * kDay},
      {0, L"2027-01-01T12:00", 11 * kDay},
      {0, L"2027-01-31T12:00", 41 * kDay},
      {0, L"2027-02-28T12:00", 69 * kDay},
      {0, L"2027-03-01T12:00", 70 * kDay},
      {0, L"2027-04-30T12:00", 130 * kDay},
      {0, L"2027-06-30T12:00", 191 * kDay},
      {0, L"2027-09-30T12:00", 283 * kDay},
      {0, L"2027-11-30T12:00", 344 * kDay},
      {365, L"2028-02-28T12:00", 69 * kDay},
      {365, L"2028-02-29T12:00", 70 * kDay},
      {365, L"2028-03-01T12:00", 71 * kDay},
      // A leap year: the same date a year on is a day more than --until takes.
      {365, L"2028-12-20T12:00", 365 * kDay},
      {365, L"2028-12-21T12:00", 0},
  };
  for (const auto& c : cases) {
    // The product is taken in seconds first and then turned into ticks; daysFromNow is not
    // negative in these rows, so the cast keeps its value.
    const std::uint64_t now = kNow + static_cast<std::uint64_t>(c.daysFromNow * kDay) * kSecond;
    const Result<DueTime, DueError> due = NextLocalTime(ParseLocalTime(c.text).value(), now, utc);
    // The 365-day limit holds in a leap year too: 2028-12-20 is exactly 365 days on and passes,
    // while 2028-12-21 is 366 and gives none.
    EXPECT_EQ(due.ok() ? static_cast<std::int64_t>((due.value().at - now) / kSecond) : 0,
              c.secondsAfterNow)
        << testing::PrintToString(std::wstring(c.text)) << " from " << c.daysFromNow;
  }
}

// Every month's last day is a date, and the day after it is not; nor is day 0.
TEST(ParseLocalTime, TakesTheDaysThatEachMonthHas) {
  const struct {
    // Year and month only; the day is added in the loop. 2100 and 2400 are both century years, but
    // only 2400 divides by 400 and has a 29th of February.
    const wchar_t* month;
    int lastDay;
  } cases[] = {
      {L"2027-01", 31}, {L"2027-02", 28}, {L"2027-03", 31}, {L"2027-04", 30},
      {L"2027-05", 31}, {L"2027-06", 30}, {L"2027-07", 31}, {L"2027-08", 31},
      {L"2027-09", 30}, {L"2027-10", 31}, {L"2027-11", 30}, {L"2027-12", 31},
      {L"2028-02", 29}, {L"2028-04", 30}, {L"2100-02", 28}, {L"2400-02", 29},
  };
  for (const auto& c : cases) {
    // Pads the day to two digits, so that day 0 becomes "-00". The text is then well formed, and a
    // refusal can only come from the day's value.
    const auto on = [&](int day) {
      return std::wstring(c.month) + (day < 10 ? L"-0" : L"-") + std::to_wstring(day) + L"T12:00";
    };
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.month)));
    const Result<LocalTime, LocalTimeError> last = ParseLocalTime(on(c.lastDay));
    // Stops the test here if the last day is refused, since the next line reads the value.
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.value().day, c.lastDay);
    // Tests the day against its own month and not against a common 31: the 31st of April and the
    // 29th of February 2027 must fail here.
    EXPECT_FALSE(ParseLocalTime(on(c.lastDay + 1)).ok());
    EXPECT_FALSE(ParseLocalTime(on(0)).ok());
  }
}
