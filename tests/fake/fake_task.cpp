// The start-up task: the exe's place, the protected folders and the Task Scheduler.
#include "fake_platform.h"
#include "startup_platform.h"

std::wstring ThisExePath() { return fake.task.exePath; }

std::vector<std::wstring> AdminOnlyFolders() { return fake.task.adminFolders; }

std::uint32_t RegisterTaskFromXml(const wchar_t* name, const std::wstring& xml) {
  fake.task.phaseDepthWhenRegistered = fake.guard.phaseDepth;
  if (fake.task.status != 0) return fake.task.status;
  fake.task.tasks[name] = xml;  // created, or the one of that name replaced
  return 0;
}

void DeleteTaskNamed(const wchar_t* name) {
  ++fake.task.deletes;
  fake.task.tasks.erase(name);
}

bool TaskExists(const wchar_t* name) { return fake.task.tasks.count(name) == 1; }
