// What run was asked to do, read from this process's command line as typed: its options and the
// command, whose part of the line is handed on byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "result.h"
#include "what.h"

// The longest reason that a holder's entry keeps.
constexpr std::size_t kMaxReasonChars = 127;
// The longest hold that --for takes: a year.
constexpr std::uint32_t kMaxForSeconds = 365u * 24 * 60 * 60;

struct RunOptions {
  bool quiet = false;
  bool display = false;
  What what = What::All();       // --what; all four if not given
  On on = On::kBoth;             // --on; both if not given
  std::wstring reason;           // --reason; empty if not given
  std::uint32_t forSeconds = 0;  // --for; 0 if not given
  bool forByPolicy = false;      // forSeconds is the cap of MaxHoldMinutes, not --for's
  std::uint32_t forAsked = 0;    // the --for that MaxHoldMinutes cut; 0 if it cut none
  std::uint32_t pid = 0;         // --pid; 0 if not given
  std::wstring until;            // --until as typed; empty if not given
  bool strict = false;           // --strict: a hold that cannot be whole fails before the command
  // --battery-floor, or MinBatteryPercent where it is higher: on battery with this percent or
  // less left, the run holds nothing; 0 for none.
  std::uint32_t batteryFloor = 0;
};

// A local time that --until takes: a time of day, or a date and a time.
struct LocalTime {
  bool hasDate = false;
  int year = 0, month = 0, day = 0;  // with hasDate only
  int hour = 0, minute = 0, second = 0;
};

struct RunLine {
  enum class Kind {
    kRequest,  // run `command` with `options`; or, with no command, hold for --for or --pid
    kHelp,     // print run's help
    kUsage,    // nothing to hold for: print run's usage, as an error
    kRefused,  // `refusal` says why
  };
  Kind kind = Kind::kUsage;
  RunOptions options;
  std::wstring command;  // the rest of the line after run's options, as typed
  std::wstring program;  // the command's first word, with its quotes taken away
  std::wstring refusal;
};

// One of run's options, as its usage names it.
struct RunOption {
  enum class Part {
    kSetting,   // how run holds: any of them, with any form of run
    kDeadline,  // when the hold ends: one of them, and enough without a command
    kProcess,   // what run holds for in place of a command
  };
  const wchar_t* name;   // "--reason"
  const wchar_t* value;  // what it takes, "TEXT"; nullptr for one that takes none
  Part part;
};

// Run's options, in the order that its usage names them: the parse reads these and no others.
std::vector<RunOption> RunOptionsTable();

// The options of `part` from the table, in its order, as run's usages name them: the settings
// each in brackets and joined by spaces, "[--quiet] [--what LIST]"; the others joined by " | ",
// "--for DURATION | --until TIME".
std::wstring RunOptionsNamed(RunOption::Part part);

// What a refusal adds where --reason, given without quotes, seems to have taken the command's
// program as its text, as in run --reason cmd /c exit 0: "--reason took cmd as its text; put the
// reason in quotes".
std::wstring ReasonTookText(const std::wstring& reason);

// `commandLine` is the whole line: the program's name, the word run, run's options, the command.
RunLine ParseRunLine(const wchar_t* commandLine);

// Why a text is not a duration that --for takes.
enum class DurationError {
  kNotADuration,   // not in the form below, or a number of more than nine digits
  kZero,           // a duration of none
  kMoreThanAYear,  // more than kMaxForSeconds
};

// Seconds from a duration such as 90, 90s, 30m, 2h, 1h30m or 2d: days, hours, minutes and
// seconds in that order, each at most once, the unit in either case; a number alone is seconds.
// More than none and at most kMaxForSeconds.
Result<std::uint32_t, DurationError> ParseDuration(const std::wstring& text);

// Why a text is not a local time that --until takes.
enum class LocalTimeError {
  kNotATime,    // not in one of the forms below, or a time of day that the clock never shows
  kNoSuchDate,  // a date before 1601 or one that the calendar does not have
};

// HH:MM, HH:MM:SS, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, two digits to each part of the
// time, with a date that the calendar has.
Result<LocalTime, LocalTimeError> ParseLocalTime(const std::wstring& text);

// Why a local time cannot end a hold that starts now.
enum class DueError {
  kPassed,         // not after now
  kMoreThanAYear,  // more than kMaxForSeconds after now
};

// When a local time next comes: its file time, and whether it is a time of day that has come
// today already, and so tomorrow's.
struct DueTime {
  std::uint64_t at;
  bool tomorrow;
};

// The file time (100 ns steps since 1601 UTC) at which the clock next shows `time`, strictly
// after `now`: a time of day today, or tomorrow once it has come today. `offsetAt` gives minutes
// east of UTC at a file time, so that a change to or from summer time in between counts. At most
// kMaxForSeconds after `now`.
Result<DueTime, DueError> NextLocalTime(const LocalTime& time, std::uint64_t now,
                                        const std::function<std::int32_t(std::uint64_t)>& offsetAt);
