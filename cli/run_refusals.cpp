#include "run_refusals.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ascii_case.h"
#include "console.h"
#include "report.h"
#include "what_words.h"

namespace {

// Whether `word` reads as a switch of a program, /c or -File: a slash or a dash, then letters and
// digits alone, so that no path (/Tools/x.exe) is taken for one.
bool IsASwitch(const std::wstring& word) {
  if (word.size() < 2 || (word[0] != L'/' && word[0] != L'-')) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    const wchar_t c = AsciiLower(word[i]);
    if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
  }
  return true;
}

// Whether a --reason given without quotes may have taken the command's program as its text, so
// that the command, whose program was not found, begins at what was meant as its first argument:
// the reason is one word, and either the program reads as a switch or the reason is itself a
// program that would be found. `run --reason cmd /c exit 0` looks for the program /c. The words
// that say so come after those of the program not found, which stay true either way.
bool ReasonTookTheProgram(const RunLine& line) {
  const std::wstring& reason = line.options.reason;
  if (reason.empty() || reason.find_first_of(L" \t") != std::wstring::npos) return false;
  std::wstring path;
  return IsASwitch(line.program) || FindCommand(reason, &path) == CommandFound::kFound;
}

}  // namespace

Result<void, std::wstring> RefuseCommand(CommandFound found, const RunLine& line,
                                         const std::wstring& path) {
  // Shown safely, as each part of the line is given back: an argument may hold a line break or an
  // escape, which would forge a line or colour the console.
  const std::wstring typedShown = ShownSafely(line.command);
  const std::wstring nameShown = ShownSafely(line.program);
  const std::wstring pathShown = ShownSafely(path);
  const wchar_t* const typed = typedShown.c_str();
  const wchar_t* const name = nameShown.c_str();
  std::wstring text;
  switch (found) {
    case CommandFound::kFound:
      return {};
    case CommandFound::kBatchFile:
      // cmd would parse the arguments again: "&", "|" or "%" in one would run as a command.
      text = Format(
          L"%ls is a batch file, whose arguments cmd would read again as commands; run it through "
          L"cmd yourself: buttonlid run cmd /c \"%ls\"",
          pathShown.c_str(), typed);
      break;
    case CommandFound::kInstallerPackage:
      text = Format(
          L"%ls is an installer package, not a program; install it with msiexec: buttonlid run "
          L"msiexec /i %ls",
          pathShown.c_str(), typed);
      break;
    case CommandFound::kPowerShellScript:
      text = Format(
          L"%ls is a PowerShell script, not a program; run it with PowerShell: buttonlid run "
          L"powershell -File %ls",
          pathShown.c_str(), typed);
      break;
    case CommandFound::kNotAProgram:
      text = Format(L"%ls is not a program but %ls", pathShown.c_str(), DescribeFile(path));
      break;
    case CommandFound::kDevice:
      text = Format(L"%ls is a device, not a program", Echoed(line.program).c_str());
      break;
    case CommandFound::kNotAFile:
      text = Format(L"%ls is not a regular file", pathShown.c_str());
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
      text = Format(L"could not find the program %ls", Echoed(line.program).c_str());
      if (ReasonTookTheProgram(line)) text += L"; " + ReasonTookText(line.options.reason);
      break;
  }
  return Fail(text + L"; nothing was changed");
}

Result<std::wstring, std::wstring> FindProgram(const RunLine& line) {
  // Unquoted, Windows would try the first word alone first: C:\Tools\My.exe for C:\Tools\My Apps.
  if (const std::size_t length = UnquotedPathLength(line.command)) {
    const std::wstring quoted = ShownSafely(line.command.substr(0, length));
    return Fail(Format(
        L"\"%ls\" is one path with spaces; put it in quotes: buttonlid run \"%ls\"%ls; nothing "
        L"was changed",
        quoted.c_str(), quoted.c_str(), ShownSafely(line.command.substr(length)).c_str()));
  }
  std::wstring path;
  const CommandFound found = FindCommand(line.program, &path);
  if (const Result<void, std::wstring> refused = RefuseCommand(found, line, path); !refused.ok()) {
    return Fail(refused.error());
  }
  return path;
}

Result<WaitedProcess, std::wstring> OpenWaitedProcess(std::uint32_t pid) {
  if (pid == OwnProcessId()) {
    return Fail(Format(L"process %u is this buttonlid; nothing was changed", pid));
  }
  Result<WaitedProcess, std::uint32_t> opened = OpenProcessToWait(pid);
  if (!opened.ok()) {
    return Fail(opened.error() == kNoSuchProcess
                    ? Format(L"there is no process %u; nothing was changed", pid)
                    : CouldNotText(Format(L"wait for process %u", pid), opened.error(), nullptr) +
                          L"; nothing was changed");
  }
  return std::move(opened.value());
}

Result<void, std::wstring> RefuseUnreadablePolicies(const RunPolicies& policies) {
  if (policies.unreadable.empty()) return {};
  std::wstring text = L"the policy ";
  for (const UnreadablePolicy& policy : policies.unreadable) {
    text += (&policy == &policies.unreadable.front() ? L"" : L"; the policy ") +
            UnreadablePolicyWords(policy);
  }
  return Fail(text + L"; no run may hold until " +
              (policies.unreadable.size() == 1 ? L"it is" : L"they are") +
              L" set right; nothing was changed");
}

Result<void, std::wstring> RefuseWithoutReason(const RunOptions& options,
                                               const RunPolicies& policies) {
  // A reason that prints as nothing (blanks, control characters, a no-break or zero-width space)
  // says nothing, as no reason does.
  if (!policies.requireReason || !PrintsAsNothing(options.reason)) {
    return {};
  }
  return Fail(std::wstring(
      L"the policy RequireReason asks every run to say why with --reason TEXT; nothing was "
      L"changed"));
}

Result<void, std::wstring> RefuseWhatIsNotAllowed(What asked, const RunPolicies& policies) {
  if (!policies.allowedWhat) return {};
  const Result<What, WhatListError> allowed = ParseAllowedWhat(*policies.allowedWhat);
  if (!allowed.ok()) {
    return Fail(L"the policy " + AllowedWhatUnreadableWords(*policies.allowedWhat) +
                L"; no run may hold until it is set right; nothing was changed");
  }
  if (allowed.value().Covers(asked)) return {};
  return Fail(
      Format(L"the policy AllowedWhat allows only %ls; this run asks for %ls too%ls; "
             L"nothing was changed",
             WhatList(allowed.value()).c_str(), WhatList(asked.Without(allowed.value())).c_str(),
             asked == What::All() ? L" (--what asks for less)" : L""));
}

Result<void, std::wstring> RefuseBatteryUnderMainsOnly(On on, const RunPolicies& policies) {
  if (!policies.mainsOnly || on != On::kBattery) return {};
  return Fail(std::wstring(
      L"the policy MainsOnly lets a run hold on mains only, and this run asks for --on battery "
      L"alone; nothing was changed"));
}

RunLine UnderPolicies(RunLine line, const RunPolicies& policies) {
  // On battery the actions do what they did: a laptop put in a bag sleeps when its lid is shut.
  if (policies.mainsOnly) line.options.on = On::kMains;
  // The higher floor is the safer one: the administrator's is a least, not a default.
  if (policies.minBatteryPercent) {
    line.options.batteryFloor = std::max(line.options.batteryFloor, *policies.minBatteryPercent);
  }
  if (!policies.maxHoldMinutes) return line;
  const std::uint32_t cap = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{*policies.maxHoldMinutes} * 60, kMaxForSeconds));
  RunOptions& options = line.options;
  if (options.forSeconds != 0 && options.forSeconds <= cap) return line;
  options.forAsked = options.forSeconds;
  options.forSeconds = cap;
  options.forByPolicy = true;
  return line;
}
