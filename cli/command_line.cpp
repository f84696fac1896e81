#include "command_line.h"

#include "ascii_case.h"
#include "console.h"
#include "run_platform.h"
#include "verbs.h"
#include "version.h"

namespace {

constexpr const wchar_t* kUsage =
    L"usage: buttonlid run [--quiet] [--display] [--what LIST] [--reason TEXT] [--strict]\n"
    L"                     [--for DURATION | --until TIME | --pid PID]\n"
    L"                     [--] [COMMAND [ARGUMENTS...]]\n"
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

struct Verb {
  const wchar_t* word;
  bool echoed;  // the word is printed first, as the scripts that read block's lines expect
  int (*withArguments)(const Arguments& arguments);
  int (*withLineAsTyped)(const wchar_t* commandLine);  // instead, for run, which tells its usage
  const wchar_t* usage;                                // what `VERB /?` and `help VERB` print
};

constexpr Verb kVerbs[] = {
    {L"block", true, Block, nullptr, kBlockUsage},
    {L"restore", true, Restore, nullptr, kRestoreUsage},
    {L"show", true, Show, nullptr, kShowUsage},
    {L"run", false, nullptr, Run, kRunUsage},
    {L"status", false, Status, nullptr, kStatusUsage},
    {L"recover", false, Recover, nullptr, kRecoverUsage},
    {L"help", false, Help, nullptr, kUsage},
    {L"--version", false, Version, nullptr, kUsage},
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

// The verb that `typed` was meant to be, or null: one almost the same, or else the one verb that
// begins so (a beginning that two verbs share names neither).
const wchar_t* MeantVerb(std::wstring_view typed) {
  for (const Verb& verb : kVerbs) {
    if (verb.word[0] != L'-' && AlmostTheSame(typed, verb.word)) return verb.word;
  }
  const wchar_t* begun = nullptr;
  for (const Verb& verb : kVerbs) {
    if (verb.word[0] == L'-' || !Begins(typed, verb.word)) continue;
    if (begun != nullptr) return nullptr;
    begun = verb.word;
  }
  return begun;
}

// One line for a word that is no command: the one that was meant, or the list. Returns -1.
int NotACommand(const wchar_t* typed) {
  if (const wchar_t* meant = MeantVerb(typed)) {
    PrintError(L"buttonlid: %ls is not a command; did you mean %ls? (buttonlid help tells all)\n",
               typed, meant);
    return -1;
  }
  PrintError(
      L"buttonlid: %ls is not a command; the commands are run, block, restore, show, status, "
      L"recover and help\n",
      typed);
  return -1;
}

// The usage, or with a verb after it that verb's usage, as `VERB /?` prints it.
int Help(const Arguments& arguments) {
  if (arguments.count > 1) return Usage();
  if (arguments.count == 0 || IsHelpOption(arguments.words[0])) {
    PrintOut(L"%ls", kUsage);
    return 0;
  }
  for (const Verb& verb : kVerbs) {
    if (arguments.words[0] == std::wstring_view(verb.word)) {
      PrintOut(L"%ls", verb.usage);
      return 0;
    }
  }
  return NotACommand(arguments.words[0]);
}

}  // namespace

int Usage() {
  PrintError(L"%ls", kUsage);
  return -1;
}

int RunCommand(int argumentCount, const wchar_t* const* arguments) {
  if (argumentCount < 2) return Usage();
  const std::wstring_view word = arguments[1];
  if (IsHelpOption(word)) return Help({argumentCount - 2, arguments + 2});
  for (const Verb& verb : kVerbs) {
    if (word != verb.word) continue;
    // "block /?" is help, never a block.
    if (verb.usage != nullptr && argumentCount == 3 && IsHelpOption(arguments[2])) {
      PrintOut(L"%ls", verb.usage);
      return 0;
    }
    if (verb.echoed) PrintOut(L"%ls\n", arguments[1]);
    if (verb.withLineAsTyped != nullptr) return verb.withLineAsTyped(ProcessCommandLine());
    return verb.withArguments({argumentCount - 2, arguments + 2});
  }
  PrintOut(L"%ls\n", arguments[1]);
  return NotACommand(arguments[1]);
}

bool IsHelpOption(std::wstring_view word) {
  return word == L"/?" || word == L"-?" || word == L"-h" || word == L"--help";
}
