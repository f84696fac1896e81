// The task that puts the actions back while a hold stands and nobody is left to put them back: at
// start-up after a power loss, and every minute after a run and its command were ended from
// outside (a dropped ssh session), as SYSTEM, this buttonlid.exe with "recover", which changes
// nothing while a run holds.
#pragma once
#include <cstdint>
#include <string>

#include "file_security.h"
#include "startup_platform.h"

enum class TaskOutcome {
  kRegistered,    // the task stands
  kNotProtected,  // buttonlid.exe lies outside the folders that only administrators can write: no
                  // task
  kChangeable,    // it lies inside one, but its file or a folder above it lets others change it,
                  // is a link, or its security cannot be read: no task
  kFailed,        // the Task Scheduler refused, `status` says why
};
// The file or folder that someone else than the trusted accounts can change, and who.
struct FileChanger {
  std::wstring object;
  Changer changer;
};

struct TaskResult {
  TaskOutcome outcome;
  std::uint32_t status;
  std::wstring exePath;
  FileChanger changeable;  // for kChangeable: what others can change, and who
};

// The task stands as \buttonlid\recover: in a folder of its own.
constexpr const wchar_t* kStartupTaskFolder = L"\\buttonlid";
constexpr const wchar_t* kStartupTaskName = L"recover";

// Whether a task may stand for this exe, as RegisterStartupTask would find, without the Task
// Scheduler: kRegistered where it lies where only administrators can change it, kNotProtected or
// kChangeable where not. A run judges once: its record says so, and its registration goes by it.
TaskResult JudgeStartupTask();
// Registers, or replaces, the task where `judged` lets one stand; otherwise gives `judged`.
TaskResult RegisterStartupTask(const TaskResult& judged);
// Judges and registers.
TaskResult RegisterStartupTask();

// The word after recover with which the task runs it, so that recover can say who put back.
constexpr const wchar_t* kStartupTaskOption = L"--startup-task";
void DeleteStartupTask();
// Whether a task of that name stands now (for a later `status` verb).
bool StartupTaskExists();

// The task's definition, as the Task Scheduler's XML, for the exe at `exePath` (escaped for XML).
std::wstring StartupTaskXml(const std::wstring& exePath);
// All that is handed to the Task Scheduler for the exe at `exePath`: the definition, run as
// SYSTEM, in a task and folder that only SYSTEM and the Administrators may change.
TaskRegistration StartupTaskRegistration(const std::wstring& exePath);
// Whether `path` lies inside `folder`, case aside and on a whole path component.
bool LiesUnder(const std::wstring& path, const std::wstring& folder);

// The file at `path`, or the first folder above it, that someone else than the trusted accounts
// can change, and who, by their security as the platform reports it; empty with Why::kNobody
// when none. A path that names nothing is no safe path.
FileChanger WhoElseCanChangeFile(const std::wstring& path);
