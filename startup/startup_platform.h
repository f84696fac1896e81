// What the start-up task needs of the platform: where this exe lies, which folders only
// administrators can write, and the Task Scheduler. On Windows from the system and
// the Task Scheduler's COM interface (startup_platform_win32.cpp); native builds link a stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// This process's exe as a full, normalised path; empty if it cannot be had.
std::wstring ThisExePath();

// The folders that only administrators can write: the Windows folder and the Program Files
// folders, as the system names them, never as the process's environment does.
std::vector<std::wstring> AdminOnlyFolders();

// Registers, or replaces, the task `name` in the folder `folder` ("\\buttonlid", made if it is
// missing) to run as SYSTEM with the definition `xml`; returns 0 or the Task Scheduler's status.
std::uint32_t RegisterTaskFromXml(const wchar_t* folder, const wchar_t* name,
                                  const std::wstring& xml);
// Deletes the task `name` from the folder if it stands.
void DeleteTaskNamed(const wchar_t* folder, const wchar_t* name);
bool TaskExists(const wchar_t* folder, const wchar_t* name);
