#include "run_verb.h"

#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "command_path.h"
#include "command_text.h"
#include "console.h"
#include "keep_awake.h"
#include "process_life.h"
#include "report.h"
#include "run_platform.h"

namespace {

constexpr const wchar_t* kRunUsage =
    L"usage: buttonlid run [--quiet] [--display] [--] COMMAND [ARGUMENTS...]\n"
    L"\n"
    L"Sets the power button, lid and sleep button actions of the active power scheme to do\n"
    L"nothing, keeps the machine from sleeping when idle, runs COMMAND, and puts the actions back\n"
    L"once it and whatever it started have ended.\n"
    L"\n"
    L"  --quiet    prints only errors and warnings; otherwise one line on standard error when the\n"
    L"             actions are held and one when they are back. Standard output is the command's.\n"
    L"  --display  keeps the display on as well, for a presentation.\n"
    L"  --         ends run's options, for a command whose name begins with -.\n"
    L"\n"
    L"COMMAND gets the rest of the command line exactly as it was typed. A name without a path is\n"
    L"looked for in the folders of PATH only, never in the current folder: name a program there\n"
    L"as .\\NAME. Batch files, cmd's own commands, .msi packages and .ps1 scripts are not\n"
    L"programs: run them through cmd /c, msiexec /i or powershell -File.\n"
    L"\n"
    L"Exit code: the command's own; -1 when run itself failed.\n";

// What the lookup found that cannot be run, with the line that would run it: the words take the
// file found (or else the name typed), then the command as typed (or what the file is).
struct Refusal {
  CommandFound found;
  bool namesFile;
  const wchar_t* words;
};

constexpr Refusal kRefusals[] = {
    // cmd would parse the arguments again: "&", "|" or "%" in one would run as a command.
    {CommandFound::kBatchFile, true,
     L"%ls is a batch file, whose arguments cmd would read again as commands; run it through cmd "
     L"yourself: buttonlid run cmd /c \"%ls\""},
    {CommandFound::kInstallerPackage, true,
     L"%ls is an installer package, not a program; install it with msiexec: buttonlid run "
     L"msiexec /i %ls"},
    {CommandFound::kPowerShellScript, true,
     L"%ls is a PowerShell script, not a program; run it with PowerShell: buttonlid run "
     L"powershell -File %ls"},
    {CommandFound::kNotAProgram, true, L"%ls is not a program but %ls"},
    {CommandFound::kCmdBuiltIn, false,
     L"%ls is a command of cmd, not a program; run it through cmd: buttonlid run cmd /c %ls"},
    {CommandFound::kInCurrentFolder, false,
     L"%ls is not a program in the folders of PATH; the one in the current folder runs only when "
     L"named so: buttonlid run .\\%ls"},
    {CommandFound::kNotFound, false, L"could not find the program %ls"},
};

// Says why the command cannot be run; before anything is blocked. `text` is the command as typed.
int RefuseCommand(CommandFound found, const std::wstring& name, const std::wstring& path,
                  const std::wstring& text) {
  for (const Refusal& refusal : kRefusals) {
    if (refusal.found != found) continue;
    const std::wstring second = found == CommandFound::kNotAProgram ? DescribeFile(path) : text;
    return Refuse(Format(refusal.words, (refusal.namesFile ? path : name).c_str(), second.c_str()) +
                  L"; nothing was changed");
  }
  return 0;
}

// Reports a hold that could not be joined. Returns -1.
int JoinFailed(const HoldOutcome& outcome, const ActionValues& before) {
  switch (outcome.failure) {
    case HoldFailure::kTooMany:
      return Refuse(L"too many runs hold the actions at once; nothing was changed");
    case HoldFailure::kTooLarge:
      return ReportTooLarge(before);
    case HoldFailure::kZero:
      return ReportZeroFailed(outcome.status, outcome.putBackStatus, before, outcome.lastOut);
    case HoldFailure::kLockNotOurs:
      return Refuse(
          L"the lock that runs share is taken by something that is not buttonlid's; nothing was "
          L"changed");
    case HoldFailure::kUnreadable:
      return Refuse(
          L"the record of the hold cannot be read (another buttonlid's, or damaged), so what a "
          L"stranded hold holds is not known; buttonlid recover removes it; nothing was changed");
    case HoldFailure::kNone:
    case HoldFailure::kLock:
    case HoldFailure::kRecordRead:
    case HoldFailure::kRecordWrite:
    case HoldFailure::kRead:
    case HoldFailure::kPutBack:
      break;
  }
  return Fail(CouldNot(outcome.failure), outcome.status, L"nothing was changed");
}

// While the command runs, a scheme made active meanwhile is held too, and a held action that
// someone sets meanwhile is told of once; the user's choice stands.
class Following final : public WhileWaiting {
 public:
  explicit Following(ProcessLife& life) : life_(life) {}
  void EverySecond() override {
    const SetMeanwhile set = life_.Follow();
    for (int slot = 0; slot < 6; ++slot) {
      if ((set.slots & (1u << slot)) == 0) continue;
      const std::uint32_t value = set.values[static_cast<std::size_t>(slot)];
      PrintError(
          L"buttonlid: %ls was set to %u (%ls) while the command runs; it keeps that value\n",
          ActionName(slot), value, ValueMeaning(value).c_str());
    }
  }

 private:
  ProcessLife& life_;
};

struct RunOptions {
  bool quiet = false;
  bool display = false;
};

// What stands, or not, for the actions after a power loss during the hold that this run made.
void ReportStartupTask(const TaskResult& task) {
  switch (task.outcome) {
    case TaskOutcome::kRegistered:
      break;
    case TaskOutcome::kNotProtected:
      PrintError(
          L"buttonlid: %ls is not in Program Files or the Windows folder, where only "
          L"administrators "
          L"can write, so no start-up task puts the actions back after a power loss: they would "
          L"stay held until the next buttonlid run or buttonlid recover; installed there (the MSI "
          L"does it), buttonlid puts them back at start-up\n",
          task.exePath.c_str());
      break;
    case TaskOutcome::kFailed:
      Fail(L"register the start-up task that puts the actions back after a power loss", task.status,
           L"after one, they stay held until the next buttonlid run or buttonlid recover");
      break;
  }
}

// Holds the buttons for the life of the command `text`, the program `path`.
int HoldFor(const std::wstring& path, const std::wstring& text, const RunOptions& options) {
  const bool quiet = options.quiet;
  // In place before the hold is joined, so that a console closed meanwhile still puts back.
  ProcessLife life;
  life.WatchSessionEnd();
  ActionValues before{};
  const HoldOutcome joined = life.Join(text, before);
  if (joined.failure != HoldFailure::kNone) return JoinFailed(joined, before);
  const unsigned code = SettingsCodeOf(before);
  if (!quiet) {
    PrintError(
        L"buttonlid: the buttons and the lid do nothing until the command ends; they were %ls "
        L"(settings code %08X)\n",
        ValuesText(before).c_str(), code);
  }
  if (joined.created) ReportStartupTask(joined.task);
  PrintPolicyNotices();
  // Named by its program only: its arguments may hold what others should not read.
  const KeepAwake awake(
      L"buttonlid holds the power button, lid and sleep button while this runs: " + path,
      options.display);
  if (awake.status() != 0) {
    Fail(L"keep the machine awake", awake.status(), L"it may sleep when idle");
  }

  std::vector<wchar_t> line(text.begin(), text.end());
  line.push_back(L'\0');
  Following following(life);
  const ChildOutcome outcome = RunChild(path.c_str(), line.data(), following);
  const HoldOutcome left = life.Leave();

  int exitCode = static_cast<int>(outcome.exitCode);
  if (!outcome.started) {
    exitCode = Fail(Format(L"start %ls", path.c_str()), outcome.startError, L"", path.c_str());
  }
  if (left.failure == HoldFailure::kUnreadable) {
    return Refuse(
        L"could not put the actions back: the record of the hold cannot be read any more; "
        L"buttonlid recover removes it, and restore them with: buttonlid restore " +
        Format(L"%08X", code));
  }
  if (left.failure == HoldFailure::kRecordWrite && left.lastOut) {
    // The actions are back; a record that holds nothing is removed by the next buttonlid.
    Fail(CouldNot(left.failure), left.status, L"the actions are back all the same");
  } else if (left.failure != HoldFailure::kNone) {
    return Fail(CouldNot(left.failure), left.status,
                L"the record stays; put them back with: buttonlid recover");
  }
  if (!quiet && left.lastOut) {
    PrintError(L"buttonlid: the buttons and the lid are back: %ls\n", ValuesText(before).c_str());
  } else if (!quiet) {
    PrintError(
        L"buttonlid: another buttonlid run still holds the buttons and the lid; they come back "
        L"when it ends\n");
  }
  return exitCode;
}

}  // namespace

int RunVerb() {
  // The command line as typed: after the program's name, the word run and run's options, the
  // rest is the command's, byte for byte.
  std::wstring word;
  const wchar_t* text = SkipBlanks(ProgramNameWord(ProcessCommandLine(), &word));
  text = SkipBlanks(ArgumentWord(text, &word));
  RunOptions options;
  for (;;) {
    const wchar_t* const next = SkipBlanks(ArgumentWord(text, &word));
    if (IsHelpOption(word)) {
      PrintOut(L"%ls", kRunUsage);
      return 0;
    }
    if (word == L"--") {
      text = next;
      break;
    }
    if (word == L"--quiet") {
      options.quiet = true;
    } else if (word == L"--display") {
      options.display = true;
    } else if (!word.empty() && word[0] == L'-') {
      return Refuse(Format(
          L"run has no option %ls; put -- before a command whose name begins with -; nothing was "
          L"changed",
          word.c_str()));
    } else {
      break;
    }
    text = next;
  }
  if (*text == L'\0') {
    PrintError(L"%ls", kRunUsage);
    return -1;
  }

  const std::wstring command = text;
  // Unquoted, Windows would try the first word alone first: C:\Tools\My.exe for C:\Tools\My Apps.
  if (const std::size_t length = UnquotedPathLength(command)) {
    return Refuse(Format(
        L"\"%ls\" is one path with spaces; put it in quotes: buttonlid run \"%ls\"%ls; nothing "
        L"was changed",
        command.substr(0, length).c_str(), command.substr(0, length).c_str(),
        command.substr(length).c_str()));
  }
  std::wstring name;
  ProgramNameWord(text, &name);
  std::wstring path;
  const CommandFound found = FindCommand(name, &path);
  if (found != CommandFound::kFound) return RefuseCommand(found, name, path, command);
  return HoldFor(path, command, options);
}
