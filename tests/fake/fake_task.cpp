// The start-up task: the exe's place, the protected folders and the Task Scheduler.
#include "fake_platform.h"
#include "object_security.h"
#include "startup_platform.h"

std::wstring ThisExePath() { return fake.task.exePath; }

std::vector<std::wstring> AdminOnlyFolders() { return fake.task.adminFolders; }

PlatformStatus RegisterTask(const TaskRegistration& registration) {
  fake.task.phaseDepthWhenRegistered = fake.guard.phaseDepth;
  fake.task.registered = registration;
  if (fake.task.status != 0) return Fail(fake.task.status);
  fake.task.folders.insert(registration.folder);
  // Made, or the one there replaced.
  fake.task.tasks[registration.folder + L"\\" + registration.name] = registration.xml;
  return {};
}

void DeleteTaskNamed(const wchar_t* folder, const wchar_t* name) {
  ++fake.task.deletes;
  fake.task.tasks.erase(std::wstring(folder) + L"\\" + name);
}

// As the Task Scheduler does: a folder that holds a task stays.
void DeleteTaskFolder(const wchar_t* folder) {
  const std::wstring inside = std::wstring(folder) + L"\\";
  for (const auto& task : fake.task.tasks) {
    if (task.first.rfind(inside, 0) == 0) return;
  }
  fake.task.folders.erase(folder);
}

bool TaskExists(const wchar_t* folder, const wchar_t* name) {
  return fake.task.tasks.count(std::wstring(folder) + L"\\" + name) == 1;
}

std::optional<ObjectSecurity> ReadFileSecurity(const std::wstring& path) {
  ++fake.task.securityReads;
  const auto found = fake.task.security.find(path);
  if (found == fake.task.security.end()) {
    // What a folder under Program Files has: SYSTEM and the Administrators change it, users read.
    return ObjectSecurity{L"S-1-5-32-544",
                          true,
                          {{true, false, 0x1F01FF, L"S-1-5-18"},
                           {true, false, 0x1F01FF, L"S-1-5-32-544"},
                           {true, false, 0x1200A9, L"S-1-5-32-545"}}};
  }
  return found->second;
}
