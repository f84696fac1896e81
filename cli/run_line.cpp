#include "run_line.h"

#include <algorithm>
#include <vector>

#include "ascii_case.h"
#include "command_line.h"
#include "command_text.h"
#include "console.h"
#include "file_time.h"
#include "report.h"
#include "what_words.h"

namespace {

constexpr const wchar_t* kNothingChanged = L"; nothing was changed";

// Builds a fresh RunLine, so the options read before the mistake are dropped and only the reason
// survives.
RunLine Refused(const std::wstring& why) {
  RunLine line;
  line.kind = RunLine::Kind::kRefused;
  line.refusal = why + kNothingChanged;
  return line;
}

// An option typed as `typed` that run does not have, for `meant`, which it has.
RunLine RefusedAsMeant(const std::wstring& typed, const std::wstring& meant) {
  RunLine line;
  line.kind = RunLine::Kind::kRefused;
  line.refusal = Format(L"run has no option %ls; did you mean %ls? nothing was changed",
                        Echoed(typed).c_str(), meant.c_str());
  return line;
}

// Why a text is not a process id.
enum class ProcessIdError {
  kNotANumber,  // not decimal digits, or more than 32 bits hold
  kZero,        // no process has the id 0
};

// A process id: decimal digits that fit, and not 0.
Result<std::uint32_t, ProcessIdError> ParseProcessId(const std::wstring& text) {
  if (text.empty() || text.size() > 10) return Fail(ProcessIdError::kNotANumber);
  std::uint64_t id = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return Fail(ProcessIdError::kNotANumber);
    id = id * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (id > 0xFFFFFFFFu) return Fail(ProcessIdError::kNotANumber);
  if (id == 0) return Fail(ProcessIdError::kZero);
  return static_cast<std::uint32_t>(id);
}

// Days from 1970-01-01 to the date given, in the Gregorian calendar, for years from 1 on.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so that a leap day falls at the very end; January and February
  // belong to the year before.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = y / 400;
  const std::int64_t ofEra = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const std::int64_t ofYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era is 4,
  // ofEra 369 and ofYear 306, which add up to 719468 and so give 0.
  return era * 146097 + ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear - 719468;
}

std::int64_t DaysSince1601(int year, int month, int day) {
  return DaysFromCivil(year, month, day) - DaysFromCivil(1601, 1, 1);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

Result<LocalTime, LocalTimeError> ParseLocalTime(const std::wstring& text) {
  // Reads `count` digits at `at`; -1 where one is not a digit.
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < L'0' || text[i] > L'9') return -1;
      value = value * 10 + (text[i] - L'0');
    }
    return value;
  };
  LocalTime time;
  std::size_t at = 0;
  if (text.size() == 16 || text.size() == 19) {
    if (text[4] != L'-' || text[7] != L'-' || text[10] != L'T') {
      return Fail(LocalTimeError::kNotATime);
    }
    time.hasDate = true;
    time.year = number(0, 4);
    time.month = number(5, 2);
    time.day = number(8, 2);
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.year < 0 || time.month < 0 || time.day < 0) return Fail(LocalTimeError::kNotATime);
    if (time.year < 1601 || time.month < 1 || time.month > 12 || time.day < 1) {
      return Fail(LocalTimeError::kNoSuchDate);
    }
    const int days = kDaysIn[time.month - 1] + (time.month == 2 && IsLeapYear(time.year) ? 1 : 0);
    if (time.day > days) return Fail(LocalTimeError::kNoSuchDate);
    at = 11;
  }
  const std::size_t rest = text.size() - at;
  if (rest != 5 && rest != 8) return Fail(LocalTimeError::kNotATime);
  if (text[at + 2] != L':' || (rest == 8 && text[at + 5] != L':')) {
    return Fail(LocalTimeError::kNotATime);
  }
  time.hour = number(at, 2);
  time.minute = number(at + 3, 2);
  time.second = rest == 8 ? number(at + 6, 2) : 0;
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59) {
    return Fail(LocalTimeError::kNotATime);
  }
  return time;
}

Result<DueTime, DueError> NextLocalTime(
    const LocalTime& time, std::uint64_t now,
    const std::function<std::int32_t(std::uint64_t)>& offsetAt) {
  const std::int64_t nowSeconds = static_cast<std::int64_t>(now / kFileTimeSecond);
  // A local time in seconds since 1601 as a file time, with the offset that holds there: the
  // offset of the moment found with the offset of now, as a change in between may move it.
  const auto toFileTime = [&](std::int64_t local) -> std::int64_t {
    const auto at = [](std::int64_t seconds) {
      return static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)) * kFileTimeSecond;
    };
    const std::int64_t first = local - std::int64_t{offsetAt(now)} * 60;
    return local - std::int64_t{offsetAt(at(first))} * 60;
  };
  const std::int64_t ofDay = time.hour * 3600 + time.minute * 60 + time.second;
  std::int64_t due = 0;
  bool tomorrow = false;
  if (time.hasDate) {
    due = toFileTime(DaysSince1601(time.year, time.month, time.day) * kSecondsPerDay + ofDay);
  } else {
    const std::int64_t localNow = nowSeconds + std::int64_t{offsetAt(now)} * 60;
    const std::int64_t today = localNow - localNow % kSecondsPerDay;
    due = toFileTime(today + ofDay);
    if (due <= nowSeconds) {
      due = toFileTime(today + kSecondsPerDay + ofDay);
      tomorrow = true;
    }
  }
  if (due <= nowSeconds) return Fail(DueError::kPassed);
  if (due - nowSeconds > std::int64_t{kMaxForSeconds}) return Fail(DueError::kMoreThanAYear);
  return DueTime{static_cast<std::uint64_t>(due) * kFileTimeSecond, tomorrow};
}

Result<std::uint32_t, DurationError> ParseDuration(const std::wstring& text) {
  static constexpr struct {
    wchar_t unit;
    std::uint64_t seconds;
  } kUnits[] = {{L'd', 86400}, {L'h', 3600}, {L'm', 60}, {L's', 1}};
  constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
  if (text.empty()) return Fail(DurationError::kNotADuration);
  std::uint64_t total = 0;
  std::size_t at = 0;
  int next = 0;  // the first unit that may still come
  while (at < text.size()) {
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at, ++digits) {
      if (digits == 9) return Fail(DurationError::kNotADuration);
      number = number * 10 + static_cast<std::uint64_t>(text[at] - L'0');
    }
    if (digits == 0) return Fail(DurationError::kNotADuration);
    // A number alone is seconds; after a unit, a number needs its own, or 1h30 would be a guess.
    if (at == text.size() && next == 0) {
      total = number;
      break;
    }
    if (at == text.size()) return Fail(DurationError::kNotADuration);
    const wchar_t typed = AsciiLower(text[at]);
    int unit = next;
    while (unit < kUnitCount && kUnits[unit].unit != typed) ++unit;
    if (unit == kUnitCount) return Fail(DurationError::kNotADuration);
    total += number * kUnits[unit].seconds;
    next = unit + 1;
    ++at;
  }
  if (total == 0) return Fail(DurationError::kZero);
  if (total > kMaxForSeconds) return Fail(DurationError::kMoreThanAYear);
  return static_cast<std::uint32_t>(total);
}

namespace {

// What each option makes of its value (empty for one that takes none) in `options`, or why it
// takes no such value.
using Taken = Result<void, std::wstring>;

Taken TakeQuiet(const std::wstring&, RunOptions& options) {
  options.quiet = true;
  return {};
}

Taken TakeDisplay(const std::wstring&, RunOptions& options) {
  options.display = true;
  return {};
}

Taken TakeStrict(const std::wstring&, RunOptions& options) {
  options.strict = true;
  return {};
}

Taken TakeWhat(const std::wstring& value, RunOptions& options) {
  const Result<WhatListed, WhatListError> what = ParseWhatList(value);
  if (!what.ok()) {
    return Fail(
        Format(L"--what takes lid, power-button, sleep-button, idle or display, or several of them "
               L"joined by commas, each once, such as lid,idle; not %ls",
               Echoed(value).c_str()));
  }
  options.what = what.value().what;
  options.display = options.display || what.value().display;
  return {};
}

// As --what's words, whatever the case of its letters.
Taken TakeOn(const std::wstring& value, RunOptions& options) {
  std::wstring lower = value;
  for (wchar_t& c : lower) c = AsciiLower(c);
  for (const OnWord& word : kOnWords) {
    if (lower == word.word) {
      options.on = word.on;
      return {};
    }
  }
  return Fail(Format(L"--on takes mains, battery or both, not %ls", Echoed(value).c_str()));
}

Taken TakeReason(const std::wstring& value, RunOptions& options) {
  if (value.empty()) return Fail(L"--reason needs a text");
  if (value.size() > kMaxReasonChars) {
    return Fail(
        Format(L"the reason is longer than %u characters", static_cast<unsigned>(kMaxReasonChars)));
  }
  options.reason = value;
  return {};
}

Taken TakeFor(const std::wstring& value, RunOptions& options) {
  const Result<std::uint32_t, DurationError> seconds = ParseDuration(value);
  if (!seconds.ok()) {
    return Fail(Format(
        L"--for takes a duration such as 90 (seconds), 90s, 30m, 2h, 1h30m or 2d, more than none "
        L"and at most a year, not %ls",
        Echoed(value).c_str()));
  }
  options.forSeconds = seconds.value();
  return {};
}

Taken TakeUntil(const std::wstring& value, RunOptions& options) {
  if (!ParseLocalTime(value).ok()) {
    return Fail(
        Format(L"--until takes a local time such as 14:30, 14:30:15 or 2026-12-24T14:30, not %ls",
               Echoed(value).c_str()));
  }
  options.until = value;
  return {};
}

Taken TakePid(const std::wstring& value, RunOptions& options) {
  const Result<std::uint32_t, ProcessIdError> pid = ParseProcessId(value);
  // 4 is the System process, which never ends.
  if (!pid.ok() || pid.value() == 4) {
    return Fail(
        Format(L"--pid takes the id of a process that can end, not %ls", Echoed(value).c_str()));
  }
  options.pid = pid.value();
  return {};
}

// A whole number from 1 to 99, in digits only.
Taken TakeBatteryFloor(const std::wstring& value, RunOptions& options) {
  std::uint32_t percent = 0;
  bool digits = !value.empty() && value.size() <= 2;
  for (wchar_t c : value) {
    digits = digits && c >= L'0' && c <= L'9';
    if (digits) percent = percent * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  if (!digits || percent == 0) {
    return Fail(Format(L"--battery-floor takes a percent from 1 to 99, such as 20, not %ls",
                       Echoed(value).c_str()));
  }
  options.batteryFloor = percent;
  return {};
}

struct RunOptionRow {
  RunOption option;
  Taken (*take)(const std::wstring& value, RunOptions& options);
};

using Part = RunOption::Part;

// Run's options, in the order that its usages name them.
const RunOptionRow kRunOptionRows[] = {
    {{L"--quiet", nullptr, Part::kSetting}, TakeQuiet},
    {{L"--display", nullptr, Part::kSetting}, TakeDisplay},
    {{L"--what", L"LIST", Part::kSetting}, TakeWhat},
    {{L"--on", L"SOURCE", Part::kSetting}, TakeOn},
    {{L"--reason", L"TEXT", Part::kSetting}, TakeReason},
    {{L"--strict", nullptr, Part::kSetting}, TakeStrict},
    {{L"--battery-floor", L"PCT", Part::kSetting}, TakeBatteryFloor},
    {{L"--for", L"DURATION", Part::kDeadline}, TakeFor},
    {{L"--until", L"TIME", Part::kDeadline}, TakeUntil},
    {{L"--pid", L"PID", Part::kProcess}, TakePid},
};

// The row of the option named `name`; none for a word that names none.
const RunOptionRow* RowNamed(const std::wstring& name) {
  for (const RunOptionRow& row : kRunOptionRows) {
    if (name == row.option.name) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<RunOption> RunOptionsTable() {
  std::vector<RunOption> options;
  for (const RunOptionRow& row : kRunOptionRows) options.push_back(row.option);
  return options;
}

std::wstring ReasonTookText(const std::wstring& reason) {
  return Format(L"--reason took %ls as its text; put the reason in quotes", Echoed(reason).c_str());
}

std::wstring RunOptionsNamed(RunOption::Part part) {
  const bool setting = part == Part::kSetting;
  std::wstring named;
  for (const RunOptionRow& row : kRunOptionRows) {
    if (row.option.part != part) continue;
    if (!named.empty()) named += setting ? L" " : L" | ";
    std::wstring option = row.option.name;
    if (row.option.value != nullptr) option += std::wstring(L" ") + row.option.value;
    named += setting ? L"[" + option + L"]" : option;
  }
  return named;
}

RunLine ParseRunLine(const wchar_t* commandLine) {
  RunLine line;
  RunOptions& options = line.options;
  std::vector<std::wstring> given;  // the options read so far
  std::wstring word;
  const wchar_t* text = SkipBlanks(ProgramNameWord(commandLine, &word));
  text = SkipBlanks(ArgumentWord(text, &word));  // run
  bool afterAWordOfReason = false;  // the last word read was --reason's text, of one word
  for (;;) {
    const wchar_t* next = SkipBlanks(ArgumentWord(text, &word));
    if (IsHelpOption(word)) {
      line.kind = RunLine::Kind::kHelp;
      return line;
    }
    if (word == L"--") {
      text = next;
      break;
    }
    const RunOptionRow* const row = RowNamed(word);
    if (row != nullptr) {
      // A second value would either be lost or overrule the first: neither is what was meant.
      if (std::find(given.begin(), given.end(), word) != given.end()) {
        return Refused(Format(L"%ls is given twice; give it once", word.c_str()));
      }
      given.push_back(word);
      std::wstring value;
      if (row->option.value != nullptr) {
        if (*next == L'\0') return Refused(Format(L"%ls needs a value", word.c_str()));
        next = SkipBlanks(ArgumentWord(next, &value));
      }
      if (const Taken taken = row->take(value, options); !taken.ok()) {
        return Refused(taken.error());
      }
      afterAWordOfReason = word == L"--reason" && value.find_first_of(L" \t") == std::wstring::npos;
    } else if (word.size() > 1 && word[0] == L'/' && RowNamed(L"--" + word.substr(1)) != nullptr) {
      return RefusedAsMeant(word, L"--" + word.substr(1));
    } else if (const std::size_t equals = word.find(L'=');
               equals != std::wstring::npos && RowNamed(word.substr(0, equals)) != nullptr &&
               RowNamed(word.substr(0, equals))->option.value != nullptr) {
      return Refused(Format(L"run has no option %ls; write the value after a space: %ls %ls",
                            Echoed(word).c_str(), word.substr(0, equals).c_str(),
                            Echoed(word.substr(equals + 1)).c_str()));
    } else if (!word.empty() && word[0] == L'-') {
      std::vector<const wchar_t*> names;
      for (const RunOptionRow& option : kRunOptionRows) names.push_back(option.option.name);
      if (const wchar_t* meant = MeantWord(word, names)) return RefusedAsMeant(word, meant);
      // run --reason powershell -File job.ps1: the switch of the program that the reason took.
      if (afterAWordOfReason) {
        return Refused(Format(L"run has no option %ls; %ls", Echoed(word).c_str(),
                              ReasonTookText(options.reason).c_str()));
      }
      return Refused(
          Format(L"run has no option %ls; put -- before a command whose name begins with -",
                 Echoed(word).c_str()));
    } else {
      break;
    }
    text = next;
  }
  // The display is kept on by the power request that keeps the machine awake.
  if (options.display) options.what = options.what.With(What::Of(What::kIdle));
  if (options.forSeconds != 0 && !options.until.empty()) {
    return Refused(L"--for and --until both give the end of the hold; give one of them");
  }
  if (*text != L'\0' && options.pid != 0) {
    return Refused(L"--pid holds for a process that already runs; give no command with it");
  }
  if (*text == L'\0') {
    if (options.pid != 0 || options.forSeconds != 0 || !options.until.empty())
      line.kind = RunLine::Kind::kRequest;
    return line;
  }
  line.kind = RunLine::Kind::kRequest;
  line.command = text;
  ProgramNameWord(text, &line.program);
  return line;
}
