#include "startup_task.h"

#include <optional>
#include <vector>

#include "ascii_case.h"
#include "file_security.h"
#include "startup_platform.h"

namespace {

bool HasDotComponent(const std::wstring& path) {
  const std::wstring marked = L"\\" + path + L"\\";
  return marked.find(L"\\.\\") != std::wstring::npos ||
         marked.find(L"\\..\\") != std::wstring::npos;
}

std::wstring EscapedForXml(const std::wstring& text) {
  std::wstring escaped;
  for (const wchar_t c : text) {
    switch (c) {
      case L'&':
        escaped += L"&amp;";
        break;
      case L'<':
        escaped += L"&lt;";
        break;
      case L'>':
        escaped += L"&gt;";
        break;
      case L'"':
        escaped += L"&quot;";
        break;
      case L'\'':
        escaped += L"&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

bool LiesUnder(const std::wstring& path, const std::wstring& folder) {
  std::wstring base = folder;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  // An empty folder would take in every rooted path, and a "." or ".." in either would let the
  // text say one folder while the path means another.
  if (base.empty() || HasDotComponent(path) || HasDotComponent(base)) return false;
  if (path.size() <= base.size() + 1 || path[base.size()] != L'\\') return false;
  // ASCII alone: the folders compared against have ASCII names, and a letter that differs beyond
  // ASCII only makes the exe count as unprotected.
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (AsciiUpper(path[i]) != AsciiUpper(base[i])) return false;
  }
  return true;
}

std::wstring StartupTaskXml(const std::wstring& exePath) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
         L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         L"  <RegistrationInfo>\n"
         L"    <Description>Puts the power button, lid and sleep button actions back when no"
         L" buttonlid run is left to do it: at start-up after a power loss, and within a minute"
         L" after a run was ended with its command.</Description>\n"
         L"  </RegistrationInfo>\n"
         L"  <Triggers>\n"
         L"    <BootTrigger>\n"
         L"      <Enabled>true</Enabled>\n"
         L"    </BootTrigger>\n"
         // Every minute, for ever: a run ended with its command is put back within a minute.
         L"    <TimeTrigger>\n"
         L"      <Enabled>true</Enabled>\n"
         L"      <StartBoundary>2000-01-01T00:00:00</StartBoundary>\n"
         L"      <Repetition>\n"
         L"        <Interval>PT1M</Interval>\n"
         L"        <StopAtDurationEnd>false</StopAtDurationEnd>\n"
         L"      </Repetition>\n"
         L"    </TimeTrigger>\n"
         L"  </Triggers>\n"
         L"  <Principals>\n"
         L"    <Principal id=\"Author\">\n"
         L"      <UserId>S-1-5-18</UserId>\n"
         L"      <RunLevel>HighestAvailable</RunLevel>\n"
         L"    </Principal>\n"
         L"  </Principals>\n"
         L"  <Settings>\n"
         L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
         L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
         L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
         L"    <StartWhenAvailable>true</StartWhenAvailable>\n"
         L"    <Enabled>true</Enabled>\n"
         L"    <ExecutionTimeLimit>PT2M</ExecutionTimeLimit>\n"
         L"  </Settings>\n"
         L"  <Actions Context=\"Author\">\n"
         L"    <Exec>\n"
         // In quotes, as a path with spaces wants them.
         L"      <Command>&quot;" +
         EscapedForXml(exePath) +
         L"&quot;</Command>\n"
         L"      <Arguments>recover --startup-task</Arguments>\n"
         L"    </Exec>\n"
         L"  </Actions>\n"
         L"</Task>\n";
}

TaskRegistration StartupTaskRegistration(const std::wstring& exePath) {
  // SYSTEM and the Administrators alone may change or delete the task or its folder, also one of
  // the name that someone made before.
  TaskRegistration task;
  task.folder = kStartupTaskFolder;
  task.name = kStartupTaskName;
  task.xml = StartupTaskXml(exePath);
  task.user = kSystemSid;
  task.logonType = kTaskLogonServiceAccount;
  task.security = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
  return task;
}

namespace {

TaskOutcome WhyNot(const std::wstring& exePath, FileChanger* changer) {
  bool inProtectedFolder = false;
  for (const std::wstring& folder : AdminOnlyFolders()) {
    if (LiesUnder(exePath, folder)) inProtectedFolder = true;
  }
  if (!inProtectedFolder) return TaskOutcome::kNotProtected;
  *changer = WhoElseCanChangeFile(exePath);
  if (changer->changer.why != Changer::Why::kNobody) return TaskOutcome::kChangeable;
  return TaskOutcome::kRegistered;
}

}  // namespace

TaskResult JudgeStartupTask() {
  TaskResult judged{TaskOutcome::kNotProtected, 0, ThisExePath(), {}};
  // The task runs this file as SYSTEM at each start-up: whoever can replace it runs as SYSTEM.
  judged.outcome = WhyNot(judged.exePath, &judged.changeable);
  return judged;
}

TaskResult RegisterStartupTask(const TaskResult& judged) {
  if (judged.outcome != TaskOutcome::kRegistered) return judged;
  TaskResult result = judged;
  const PlatformStatus registered = RegisterTask(StartupTaskRegistration(result.exePath));
  result.status = registered.ok() ? 0 : registered.error();
  result.outcome = registered.ok() ? TaskOutcome::kRegistered : TaskOutcome::kFailed;
  return result;
}

TaskResult RegisterStartupTask() { return RegisterStartupTask(JudgeStartupTask()); }

FileChanger WhoElseCanChangeFile(const std::wstring& path) {
  const std::vector<std::wstring> trusted = TrustedAccounts();
  const std::vector<std::wstring> parts = PathToRoot(path);
  if (parts.empty()) return {path, {Changer::Why::kUnreadable, L""}};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PathPart part = i == 0   ? PathPart::kFile
                          : i == 1 ? PathPart::kFolder
                                   : PathPart::kFolderAbove;
    const std::optional<ObjectSecurity> security = ReadFileSecurity(parts[i]);
    if (!security) return {parts[i], {Changer::Why::kUnreadable, L""}};
    const Changer changer = WhoElseCanChange(*security, part, trusted);
    if (changer.why != Changer::Why::kNobody) return {parts[i], changer};
  }
  return {};
}

// The folder goes with its last task, so that none is left standing empty in the library.
void DeleteStartupTask() {
  DeleteTaskNamed(kStartupTaskFolder, kStartupTaskName);
  DeleteTaskFolder(kStartupTaskFolder);
}

bool StartupTaskExists() { return TaskExists(kStartupTaskFolder, kStartupTaskName); }
