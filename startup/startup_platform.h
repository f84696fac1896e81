// What the start-up task needs of the platform: where this exe lies, which folders only
// administrators can write, and the Task Scheduler. On Windows from the system and
// the Task Scheduler's COM interface (startup_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

// This process's exe as a full, normalised path; empty if it cannot be had.
std::wstring ThisExePath();

// The folders that only administrators can write: the Windows folder and the Program Files
// folders, as the system names them, never as the process's environment does.
std::vector<std::wstring> AdminOnlyFolders();

// TASK_LOGON_SERVICE_ACCOUNT: an account that needs no password and runs with nobody logged on.
constexpr std::int32_t kTaskLogonServiceAccount = 5;

// All that is handed to the Task Scheduler to register a task, decided by the logic
// (StartupTaskRegistration) and passed on as it is.
struct TaskRegistration {
  std::wstring folder;     // "\\buttonlid", made in the root folder if it is missing
  std::wstring name;       // "recover"
  std::wstring xml;        // the definition
  std::wstring user;       // who it runs as, by SID: account names differ between languages
  std::int32_t logonType;  // a TASK_LOGON_TYPE
  std::wstring security;   // SDDL for the task and for a folder that is made for it
};

// Registers, or replaces, the task; or the Task Scheduler's status of why not.
PlatformStatus RegisterTask(const TaskRegistration& task);
// Deletes the task `name` from the folder if it stands.
void DeleteTaskNamed(const wchar_t* folder, const wchar_t* name);
// Deletes the folder from the root folder if it stands and holds nothing: the Task Scheduler
// keeps one that still holds a task or a folder.
void DeleteTaskFolder(const wchar_t* folder);
bool TaskExists(const wchar_t* folder, const wchar_t* name);
