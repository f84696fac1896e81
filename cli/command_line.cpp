#include "command_line.h"

#include <string>

#include "ascii_case.h"
#include "console.h"
#include "report.h"
#include "run_line.h"
#include "run_platform.h"
#include "verbs.h"
#include "version.h"

namespace {

// The top usage after run's lines.
constexpr const wchar_t* kUsageAfterRun =
    L"       buttonlid block\n"
    L"       buttonlid restore CODE\n"
    L"       buttonlid show\n"
    L"       buttonlid status [--json]\n"
    L"       buttonlid recover [--force]\n"
    L"       buttonlid help [VERB] | --version\n"
    L"\n"
    L"  run      sets the power button, lid and sleep button actions to do nothing, keeps the\n"
    L"           machine awake, runs COMMAND and puts the actions back when it ends\n"
    L"           (buttonlid run /? tells more)\n"
    L"  block    sets the six actions to do nothing and prints the settings code to restore\n"
    L"  restore  puts back the actions that a settings code holds\n"
    L"  show     prints the current actions and their settings code, changing nothing\n"
    L"  status   tells what the actions are, what holds them and for whom, changing nothing\n"
    L"  recover  puts back what a run that ended without putting back left held\n"
    L"\n"
    L"Exit codes: run, the command's own, or its own two where it failed (buttonlid run /? tells\n"
    L"them); block and show, the settings code; restore, status, recover, help and --version, 0;\n"
    L"-1 for any other failure.\n";

// Run's options come from its table, so that the usage names each that it takes, and no other.
std::wstring TopUsage() {
  const wchar_t* const under = L"\n                     ";  // under run's first option
  return L"usage: buttonlid run " + RunOptionsNamed(RunOption::Part::kSetting) + under + L"[" +
         RunOptionsNamed(RunOption::Part::kDeadline) + L" | " +
         RunOptionsNamed(RunOption::Part::kProcess) + L"]" + under +
         L"[--] [COMMAND [ARGUMENTS...]]\n" + kUsageAfterRun;
}

// The usage on standard error; returns -1.
int Usage() {
  PrintError(L"%ls", TopUsage().c_str());
  return -1;
}

// Declared ahead because kVerbs names Help, while Help itself walks kVerbs.
int Help(const Arguments& arguments);

int Version(const Arguments&) {
  PrintOut(L"buttonlid %ls\n", kButtonlidVersion);
  return 0;
}

constexpr const wchar_t* kBlockUsage =
    L"usage: buttonlid block\n"
    L"\n"
    L"Sets the power button, lid and sleep button actions of the active power scheme to do "
    L"nothing.\n"
    L"Prints the word block, the progress markers 0, 1 and 2, the six values it saved and the\n"
    L"settings code that restores them (buttonlid restore CODE).\n"
    L"\n"
    L"Exit code: the settings code; -1 for a failure.\n";

constexpr const wchar_t* kRestoreUsage =
    L"usage: buttonlid restore CODE\n"
    L"\n"
    L"Writes the six actions that CODE holds, as block printed it (such as 00331111), into the\n"
    L"power scheme that is active now.\n"
    L"\n"
    L"Exit code: 0; -1 for a failure.\n";

constexpr const wchar_t* kShowUsage =
    L"usage: buttonlid show\n"
    L"\n"
    L"Prints the six actions of the active power scheme and their settings code, changing "
    L"nothing.\n"
    L"\n"
    L"Exit code: the settings code; -1 when the actions cannot be read.\n";

constexpr const wchar_t* kStatusUsage =
    L"usage: buttonlid status [--json]\n"
    L"\n"
    L"Tells what the six actions are, whether a hold stands, which runs hold them and what comes\n"
    L"back when it ends, the start-up task and the policies, changing nothing. --json prints the\n"
    L"same as one JSON object, for scripts.\n"
    L"\n"
    L"Exit code: 0; -1 when the actions cannot be read.\n";

constexpr const wchar_t* kRecoverUsage =
    L"usage: buttonlid recover [--force]\n"
    L"\n"
    L"Puts back what runs that ended without putting back left held, in every scheme they held, "
    L"and\n"
    L"removes their record; a run that still holds is left alone. --force also puts back now what\n"
    L"a run that was ended while its command works holds; the command goes on.\n"
    L"\n"
    L"Exit code: 0; -1 when the actions could not be put back.\n";

// What `VERB /?` and `help VERB` print, for the verbs whose usage is all words.
std::wstring BlockUsage() { return kBlockUsage; }
std::wstring RestoreUsage() { return kRestoreUsage; }
std::wstring ShowUsage() { return kShowUsage; }
std::wstring StatusUsage() { return kStatusUsage; }
std::wstring RecoverUsage() { return kRecoverUsage; }

// `most` for a verb that reads the words after it itself.
constexpr int kItsOwnWords = -1;

struct Verb {
  const wchar_t* word;
  bool echoed;  // the word is printed first, as the scripts that read block's lines expect
  int (*withArguments)(const Arguments& arguments);
  int (*withLineAsTyped)(const wchar_t* commandLine);  // instead, for run, which tells its usage
  std::wstring (*usage)();                             // what `VERB /?` and `help VERB` print
  // The words after it that it takes, to which the front end holds it: `option` once, if it has
  // one, and from `least` to `most` others, as `takes` says.
  const wchar_t* option;
  int least;
  int most;
  const wchar_t* takes;
};

constexpr Verb kVerbs[] = {
    {L"block", true, Block, nullptr, BlockUsage, nullptr, 0, kItsOwnWords, nullptr},
    {L"restore", true, Restore, nullptr, RestoreUsage, nullptr, 1, 1, L"one settings code"},
    {L"show", true, Show, nullptr, ShowUsage, nullptr, 0, 0, L"no words"},
    {L"run", false, nullptr, Run, RunUsage, nullptr, 0, kItsOwnWords, nullptr},
    {L"status", false, Status, nullptr, StatusUsage, L"--json", 0, 0, L"no words but --json"},
    {L"recover", false, Recover, nullptr, RecoverUsage, nullptr, 0, kItsOwnWords, nullptr},
    {L"help", false, Help, nullptr, TopUsage, nullptr, 0, 1, L"one command at most"},
    {L"--version", false, Version, nullptr, TopUsage, nullptr, 0, 0, L"no words"},
};

// Whether `typed` is `word` but for case and one letter added, dropped or changed, or two letters
// side by side swapped.
bool AlmostTheSame(std::wstring_view typed, std::wstring_view word) {
  if (typed.size() > word.size() + 1 || word.size() > typed.size() + 1) return false;
  std::size_t start = 0;
  while (start < typed.size() && start < word.size() &&
         AsciiLower(typed[start]) == AsciiLower(word[start])) {
    ++start;
  }
  std::size_t typedEnd = typed.size();
  std::size_t wordEnd = word.size();
  while (typedEnd > start && wordEnd > start &&
         AsciiLower(typed[typedEnd - 1]) == AsciiLower(word[wordEnd - 1])) {
    --typedEnd;
    --wordEnd;
  }
  if (typedEnd - start == 2 && wordEnd - start == 2) {
    return AsciiLower(typed[start]) == AsciiLower(word[start + 1]) &&
           AsciiLower(typed[start + 1]) == AsciiLower(word[start]);
  }
  return typedEnd - start <= 1 && wordEnd - start <= 1;
}

// Whether `typed`, but for case, is how `word` begins.
bool Begins(std::wstring_view typed, std::wstring_view word) {
  if (typed.size() > word.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (AsciiLower(typed[i]) != AsciiLower(word[i])) return false;
  }
  return true;
}

// One line for a word that is no command: the one that was meant, or the list. Returns -1.
int NotACommand(const wchar_t* typed) {
  std::vector<const wchar_t*> verbs;
  for (const Verb& verb : kVerbs) {
    if (verb.word[0] != L'-') verbs.push_back(verb.word);
  }
  const std::wstring shown = Echoed(typed);
  if (const wchar_t* meant = MeantWord(typed, verbs)) {
    PrintError(L"buttonlid: %ls is not a command; did you mean %ls? (buttonlid help tells all)\n",
               shown.c_str(), meant);
    return -1;
  }
  PrintError(
      L"buttonlid: %ls is not a command; the commands are run, block, restore, show, status, "
      L"recover and help\n",
      shown.c_str());
  return -1;
}

// Whether the words after `verb` are those it takes. If not, it says why in one line, or prints
// the verb's usage where a word is missing, and returns false.
bool TakesTheWords(const Verb& verb, const Arguments& arguments) {
  bool optionGiven = false;
  int others = 0;
  for (int i = 0; i < arguments.count; ++i) {
    const std::wstring word = arguments.words[i];
    const bool isOption = verb.option != nullptr && word == verb.option;
    if (isOption && !optionGiven) {
      optionGiven = true;
      continue;
    }
    if (verb.option != nullptr && !isOption && word.size() > 1 && word[0] == L'-') {
      const wchar_t* const meant = MeantWord(word, {verb.option});
      PrintFailure(meant != nullptr ? Format(L"%ls has no option %ls; did you mean %ls?", verb.word,
                                             Echoed(word).c_str(), meant)
                                    : Format(L"%ls has no option %ls; it takes %ls", verb.word,
                                             Echoed(word).c_str(), verb.takes));
      return false;
    }
    if (++others > verb.most) {
      PrintFailure(Format(L"%ls takes %ls; %ls is a word too many", verb.word, verb.takes,
                          Echoed(word).c_str()));
      return false;
    }
  }
  if (others < verb.least) {
    PrintError(L"%ls", verb.usage().c_str());
    return false;
  }
  return true;
}

// The usage, or with a verb after it that verb's usage, as `VERB /?` prints it.
int Help(const Arguments& arguments) {
  if (arguments.count == 0) {
    PrintOut(L"%ls", TopUsage().c_str());
    return 0;
  }
  for (const Verb& verb : kVerbs) {
    if (arguments.words[0] == std::wstring_view(verb.word)) {
      PrintOut(L"%ls", verb.usage().c_str());
      return 0;
    }
  }
  return NotACommand(arguments.words[0]);
}

}  // namespace

const wchar_t* MeantWord(std::wstring_view typed, const std::vector<const wchar_t*>& words) {
  for (const wchar_t* word : words) {
    if (AlmostTheSame(typed, word)) return word;
  }
  const wchar_t* begun = nullptr;
  for (const wchar_t* word : words) {
    if (!Begins(typed, word)) continue;
    if (begun != nullptr) return nullptr;
    begun = word;
  }
  return begun;
}

int RunCommand(int argumentCount, const wchar_t* const* arguments) {
  if (argumentCount < 2) return Usage();
  // "/?" and the like before a verb are help.
  const std::wstring_view word = IsHelpOption(arguments[1]) ? L"help" : arguments[1];
  const Arguments after{argumentCount - 2, arguments + 2};
  for (const Verb& verb : kVerbs) {
    if (word != verb.word) continue;
    // "block /?" is help, never a block.
    if (after.count == 1 && IsHelpOption(after.words[0])) {
      PrintOut(L"%ls", verb.usage().c_str());
      return 0;
    }
    if (verb.echoed) PrintOut(L"%ls\n", arguments[1]);
    if (verb.withLineAsTyped != nullptr) return verb.withLineAsTyped(ProcessCommandLine());
    if (verb.most != kItsOwnWords && !TakesTheWords(verb, after)) return -1;
    return verb.withArguments(after);
  }
  PrintOut(L"%ls\n", arguments[1]);
  return NotACommand(arguments[1]);
}

bool IsHelpOption(std::wstring_view word) {
  return word == L"/?" || word == L"-?" || word == L"-h" || word == L"--help";
}
