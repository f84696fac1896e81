#include "run_line.h"

#include <algorithm>
#include <vector>

#include "command_line.h"
#include "command_text.h"
#include "console.h"

namespace {

constexpr const wchar_t* kNothingChanged = L"; nothing was changed";

RunLine Refused(const std::wstring& why) {
  RunLine line;
  line.kind = RunLine::Kind::kRefused;
  line.refusal = why + kNothingChanged;
  return line;
}

// A process id: decimal digits that fit, and not 0.
std::uint32_t ParseProcessId(const std::wstring& text) {
  if (text.empty() || text.size() > 10) return 0;
  std::uint64_t id = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    id = id * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return id > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(id);
}

bool IsRunOption(const std::wstring& word) {
  return word == L"--quiet" || word == L"--display" || word == L"--reason" || word == L"--for" ||
         word == L"--pid";
}

}  // namespace

std::uint32_t ParseDuration(const std::wstring& text) {
  static constexpr struct {
    wchar_t unit;
    std::uint64_t seconds;
  } kUnits[] = {{L'd', 86400}, {L'h', 3600}, {L'm', 60}, {L's', 1}};
  constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
  std::uint64_t total = 0;
  std::size_t at = 0;
  int next = 0;  // the first unit that may still come
  while (at < text.size()) {
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at, ++digits) {
      if (digits == 9) return 0;
      number = number * 10 + static_cast<std::uint64_t>(text[at] - L'0');
    }
    if (digits == 0) return 0;
    // A number alone is seconds; after a unit, a number needs its own, or 1h30 would be a guess.
    if (at == text.size() && next == 0) {
      total = number;
      break;
    }
    if (at == text.size()) return 0;
    const wchar_t typed = text[at] >= L'A' && text[at] <= L'Z'
                              ? static_cast<wchar_t>(text[at] - L'A' + L'a')
                              : text[at];
    int unit = next;
    while (unit < kUnitCount && kUnits[unit].unit != typed) ++unit;
    if (unit == kUnitCount) return 0;
    total += number * kUnits[unit].seconds;
    next = unit + 1;
    ++at;
  }
  return total == 0 || total > kMaxForSeconds ? 0 : static_cast<std::uint32_t>(total);
}

RunLine ParseRunLine(const wchar_t* commandLine) {
  RunLine line;
  RunOptions& options = line.options;
  std::vector<std::wstring> given;  // the options read so far
  std::wstring word;
  const wchar_t* text = SkipBlanks(ProgramNameWord(commandLine, &word));
  text = SkipBlanks(ArgumentWord(text, &word));  // run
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
    // A second value would either be lost or overrule the first: neither is what was meant.
    if (IsRunOption(word)) {
      if (std::find(given.begin(), given.end(), word) != given.end()) {
        return Refused(Format(L"%ls is given twice; give it once", word.c_str()));
      }
      given.push_back(word);
    }
    const bool takesValue = word == L"--reason" || word == L"--for" || word == L"--pid";
    std::wstring value;
    if (takesValue) {
      if (*next == L'\0') return Refused(Format(L"%ls needs a value", word.c_str()));
      next = SkipBlanks(ArgumentWord(next, &value));
    }
    if (word == L"--quiet") {
      options.quiet = true;
    } else if (word == L"--display") {
      options.display = true;
    } else if (word == L"--reason") {
      if (value.empty()) return Refused(L"--reason needs a text");
      if (value.size() > kMaxReasonChars) {
        return Refused(Format(L"the reason is longer than %u characters",
                              static_cast<unsigned>(kMaxReasonChars)));
      }
      options.reason = value;
    } else if (word == L"--for") {
      options.forSeconds = ParseDuration(value);
      if (options.forSeconds == 0) {
        return Refused(Format(
            L"--for takes a duration such as 90 (seconds), 90s, 30m, 2h, 1h30m or 2d, more than "
            L"none and at most a year, not %ls",
            value.c_str()));
      }
    } else if (word == L"--pid") {
      options.pid = ParseProcessId(value);
      if (options.pid == 0 || options.pid == 4) {
        return Refused(
            Format(L"--pid takes the id of a process that can end, not %ls", value.c_str()));
      }
    } else if (word == L"/quiet" || word == L"/display" || word == L"/reason" || word == L"/for" ||
               word == L"/pid") {
      line.kind = RunLine::Kind::kRefused;
      line.refusal = Format(L"run has no option %ls; did you mean --%ls? nothing was changed",
                            word.c_str(), word.c_str() + 1);
      return line;
    } else if (const std::size_t equals = word.find(L'=');
               equals != std::wstring::npos &&
               (word.compare(0, equals, L"--reason") == 0 ||
                word.compare(0, equals, L"--for") == 0 || word.compare(0, equals, L"--pid") == 0)) {
      return Refused(Format(L"run has no option %ls; write the value after a space: %ls %ls",
                            word.c_str(), word.substr(0, equals).c_str(),
                            word.substr(equals + 1).c_str()));
    } else if (!word.empty() && word[0] == L'-') {
      return Refused(
          Format(L"run has no option %ls; put -- before a command whose name begins with -",
                 word.c_str()));
    } else {
      break;
    }
    text = next;
  }
  if (*text != L'\0' && options.pid != 0) {
    return Refused(L"--pid holds for a process that already runs; give no command with it");
  }
  if (*text == L'\0') {
    if (options.pid != 0 || options.forSeconds != 0) line.kind = RunLine::Kind::kRequest;
    return line;
  }
  line.kind = RunLine::Kind::kRequest;
  line.command = text;
  ProgramNameWord(text, &line.program);
  return line;
}
