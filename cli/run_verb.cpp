// run: reads what it was asked, finds the command, holds the buttons for the command's whole
// life, and says what came back.
#include <string>
#include <vector>

#include "child_process.h"
#include "command_path.h"
#include "console.h"
#include "held_run.h"
#include "hold_report.h"
#include "keep_awake.h"
#include "report.h"
#include "run_line.h"
#include "settings_code.h"
#include "verbs.h"
#include "write_guard.h"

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

// Says why the command cannot be run, with the line that would run it; before anything is
// blocked. 0 for a program that can.
int RefuseCommand(CommandFound found, const RunLine& line, const std::wstring& path) {
  const wchar_t* const typed = line.command.c_str();
  const wchar_t* const name = line.program.c_str();
  std::wstring text;
  switch (found) {
    case CommandFound::kFound:
      return 0;
    case CommandFound::kBatchFile:
      // cmd would parse the arguments again: "&", "|" or "%" in one would run as a command.
      text = Format(
          L"%ls is a batch file, whose arguments cmd would read again as commands; run it through "
          L"cmd yourself: buttonlid run cmd /c \"%ls\"",
          path.c_str(), typed);
      break;
    case CommandFound::kInstallerPackage:
      text = Format(
          L"%ls is an installer package, not a program; install it with msiexec: buttonlid run "
          L"msiexec /i %ls",
          path.c_str(), typed);
      break;
    case CommandFound::kPowerShellScript:
      text = Format(
          L"%ls is a PowerShell script, not a program; run it with PowerShell: buttonlid run "
          L"powershell -File %ls",
          path.c_str(), typed);
      break;
    case CommandFound::kNotAProgram:
      text = Format(L"%ls is not a program but %ls", path.c_str(), DescribeFile(path));
      break;
    case CommandFound::kDevice:
      text = Format(L"%ls is a device, not a program", name);
      break;
    case CommandFound::kNotAFile:
      text = Format(L"%ls is not a regular file", path.c_str());
      break;
    case CommandFound::kCmdBuiltIn:
      text = Format(
          L"%ls is a command of cmd, not a program; run it through cmd: buttonlid run cmd /c %ls",
          name, typed);
      break;
    case CommandFound::kInCurrentFolder:
      text = Format(
          L"%ls is not a program in the folders of PATH; the one in the current folder runs only "
          L"when named so: buttonlid run .\\%ls",
          name, typed);
      break;
    case CommandFound::kNotFound:
      text = Format(L"could not find the program %ls", name);
      break;
  }
  return Refuse(text + L"; nothing was changed");
}

// The program that the command names, or the refusal: `*path` receives it. Returns 0 when found.
int FindProgram(const RunLine& line, std::wstring* path) {
  // Unquoted, Windows would try the first word alone first: C:\Tools\My.exe for C:\Tools\My Apps.
  if (const std::size_t length = UnquotedPathLength(line.command)) {
    const std::wstring quoted = line.command.substr(0, length);
    return Refuse(Format(
        L"\"%ls\" is one path with spaces; put it in quotes: buttonlid run \"%ls\"%ls; nothing "
        L"was changed",
        quoted.c_str(), quoted.c_str(), line.command.substr(length).c_str()));
  }
  return RefuseCommand(FindCommand(line.program, path), line, *path);
}

// Reports a hold that could not be joined. Returns -1.
int ReportJoinFailed(const JoinResult& joined) {
  const HoldError& error = *joined.failed;
  switch (error.failure) {
    case HoldFailure::kTooMany:
      return Refuse(L"too many runs hold the actions at once; nothing was changed");
    case HoldFailure::kTooLarge:
      return ReportTooLarge(joined.before);
    case HoldFailure::kZero:
      NoticeRefusedValues(joined.refused);
      return ReportZeroFailed(error.status, joined.putBackStatus, joined.before,
                              joined.alone ? ZeroedBy::kThisAlone : ZeroedBy::kOthersToo);
    case HoldFailure::kLockNotOurs:
      return Refuse(
          L"the lock that runs share is taken by something that is not buttonlid's; nothing was "
          L"changed");
    case HoldFailure::kUnreadable:
      return Refuse(
          L"the record of the hold cannot be read (another buttonlid's, or damaged), so what an "
          L"orphaned hold holds is not known; buttonlid recover removes it; nothing was changed");
    case HoldFailure::kLock:
    case HoldFailure::kRecordRead:
    case HoldFailure::kRecordWrite:
    case HoldFailure::kRead:
    case HoldFailure::kPutBack:
      break;
  }
  return FailHold(error, L"nothing was changed");
}

// What stands, or not, for the actions after a power loss during the hold that this run made: one
// short line, which the README explains.
void ReportStartupTask(const TaskResult& task) {
  switch (task.outcome) {
    case TaskOutcome::kRegistered:
      break;
    case TaskOutcome::kNotProtected:
      PrintError(
          L"buttonlid: no start-up task (not under Program Files): a power loss leaves them "
          L"held\n");
      break;
    case TaskOutcome::kChangeable:
      PrintError(
          L"buttonlid: no start-up task (others may change this exe): a power loss leaves them "
          L"held\n");
      break;
    case TaskOutcome::kFailed:
      PrintError(L"buttonlid: no start-up task (status %u): a power loss leaves them held\n",
                 static_cast<unsigned>(task.status));
      break;
  }
}

void ReportHeld(const JoinResult& joined, const HeldRun& held, const RunOptions& options) {
  if (!options.quiet) {
    PrintError(
        L"buttonlid: the buttons and the lid do nothing until the command ends; they were %ls "
        L"(settings code %08X)\n",
        ValuesText(joined.before).c_str(), static_cast<unsigned>(SettingsCodeOf(joined.before)));
  }
  if (held.task() && !options.quiet) ReportStartupTask(*held.task());
  PrintPolicyNotices();
}

// While the command runs, a scheme made active meanwhile is held too, and a held action that
// someone sets meanwhile is told of once; the user's choice stands.
class Following final : public WhileWaiting {
 public:
  explicit Following(HeldRun& held) : held_(held) {}
  void EverySecond() override {
    const SlotValues set = held_.Follow();
    set.slots.ForEach([&](int slot) {
      const std::uint32_t value = set.values[slot];
      PrintError(
          L"buttonlid: %ls was set to %u (%ls) while the command runs; it keeps that value\n",
          kActions[slot].words, value, ValueMeaning(value).c_str());
    });
  }

 private:
  HeldRun& held_;
};

// Starts the command and waits for the whole of its work, keeping the machine awake meanwhile.
ChildOutcome RunHeld(const std::wstring& path, const RunLine& line, HeldRun& held) {
  // Named by its program only: its arguments may hold what others should not read.
  const KeepAwake awake(
      L"buttonlid holds the power button, lid and sleep button while this runs: " + path,
      line.options.display);
  if (awake.status() != 0) {
    Fail(L"keep the machine awake", awake.status(), L"it may sleep when idle");
  }
  std::vector<wchar_t> commandLine(line.command.begin(), line.command.end());
  commandLine.push_back(L'\0');
  Following following(held);
  return RunChild(path.c_str(), commandLine.data(), ThisRunsJobName().c_str(), following);
}

// The command's exit code, or -1 when run failed; says what came back.
int ReportLeft(const ChildOutcome& child, const LeaveResult& left, const ActionValues& before,
               const std::wstring& path, const RunOptions& options) {
  NoticeRefusedValues(left.refused);
  int exitCode = static_cast<int>(child.exitCode);
  if (!child.started) {
    exitCode = Fail(Format(L"start %ls", path.c_str()), child.startError, L"", path.c_str());
  }
  const std::wstring code = Format(L"%08X", static_cast<unsigned>(SettingsCodeOf(before)));
  if (left.recordGone && left.failed && left.failed->failure == HoldFailure::kPutBack) {
    return Fail(kPutTheActionsBack, left.failed->status,
                L"the record of the hold had gone while the command ran; they were " +
                    ValuesText(before) + L": restore them with: buttonlid restore " + code);
  }
  if (left.recordGone && left.failed) {
    return FailHold(*left.failed,
                    L"the record of the hold had gone while the command ran, and "
                    L"could not be written again for the runs that still hold");
  }
  if (left.recordGone) {
    // Not quiet: the record was taken away from under the run, which someone should hear of.
    PrintError(left.lastOut
                   ? L"buttonlid: the record of the hold had gone while the command ran; this run "
                     L"put back what it held\n"
                   : L"buttonlid: the record of the hold had gone while the command ran; it was "
                     L"written again for the runs that still hold, which put the actions back "
                     L"when they end\n");
    return exitCode;
  }
  if (left.failed && left.failed->failure == HoldFailure::kUnreadable) {
    return Refuse(
        L"could not put the actions back: the record of the hold cannot be read any more; "
        L"buttonlid recover removes it, and restore them with: buttonlid restore " +
        code);
  }
  if (left.failed && left.failed->failure == HoldFailure::kRecordWrite && left.lastOut) {
    // The actions are back; a record that holds nothing is removed by the next buttonlid.
    FailHold(*left.failed, L"the actions are back all the same");
  } else if (left.failed) {
    return FailHold(*left.failed, L"the record stays; put them back with: buttonlid recover");
  }
  if (!options.quiet && left.lastOut) {
    PrintError(L"buttonlid: the buttons and the lid are back: %ls\n", ValuesText(before).c_str());
  } else if (!options.quiet) {
    PrintError(
        L"buttonlid: another buttonlid run still holds the buttons and the lid; they come back "
        L"when it ends\n");
  }
  return exitCode;
}

// Holds the buttons for the life of the command that `line` names, the program `path`.
int HoldFor(const std::wstring& path, const RunLine& line) {
  // In place before the hold is joined, so that a console closed meanwhile still puts back.
  WriteGuard guard;
  guard.WatchSessionEnd();
  HeldRun held(guard);
  const JoinResult joined = held.Join(line.command);
  if (joined.failed) return ReportJoinFailed(joined);
  ReportHeld(joined, held, line.options);
  const ChildOutcome child = RunHeld(path, line, held);
  const LeaveResult left = held.Leave();
  return ReportLeft(child, left, joined.before, path, line.options);
}

}  // namespace

int Run(const wchar_t* commandLine) {
  const RunLine line = ParseRunLine(commandLine);
  switch (line.kind) {
    case RunLine::Kind::kHelp:
      PrintOut(L"%ls", kRunUsage);
      return 0;
    case RunLine::Kind::kUsage:
      PrintError(L"%ls", kRunUsage);
      return -1;
    case RunLine::Kind::kRefused:
      return Refuse(line.refusal);
    case RunLine::Kind::kRequest:
      break;
  }
  std::wstring path;
  if (const int refused = FindProgram(line, &path)) return refused;
  return HoldFor(path, line);
}
