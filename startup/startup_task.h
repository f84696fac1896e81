// The task that puts the actions back at start-up when the machine lost power during a hold: at
// boot, as SYSTEM, this buttonlid.exe with "recover".
#pragma once
#include <cstdint>
#include <string>

enum class TaskOutcome {
  kRegistered,    // the task stands
  kNotProtected,  // buttonlid.exe lies outside the folders that only administrators can write: no
                  // task
  kChangeable,    // it lies inside one, but its file or a folder above it lets others change it,
                  // or its security cannot be read: no task
  kFailed,        // the Task Scheduler refused, `status` says why
};
struct TaskResult {
  TaskOutcome outcome;
  std::uint32_t status;
  std::wstring exePath;
};

constexpr const wchar_t* kStartupTaskName =
    L"buttonlid recover";  // in the root folder (or a name that begins with "buttonlid")

TaskResult RegisterStartupTask();
void DeleteStartupTask();
// Whether a task of that name stands now (for a later `status` verb).
bool StartupTaskExists();

// The task's definition, as the Task Scheduler's XML, for the exe at `exePath` (escaped for XML).
std::wstring StartupTaskXml(const std::wstring& exePath);
// Whether `path` lies inside `folder`, case aside and on a whole path component.
bool LiesUnder(const std::wstring& path, const std::wstring& folder);

// Whether only administrators can change the file at `path`, or any folder above it, by their
// security as the platform reports it.
bool OnlyAdministratorsCanChangeFile(const std::wstring& path);
