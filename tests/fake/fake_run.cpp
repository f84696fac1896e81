// Files, PATH and the command line; the command that run starts.
#include <algorithm>
#include <cstring>

#include "fake_platform.h"
#include "process_wait.h"
#include "run_platform.h"

bool IsFile(const std::wstring& path) { return fake.files.byPath.count(path) == 1; }

std::wstring PathVariable() { return fake.files.searchPath; }

int ReadFileStart(const std::wstring& path, unsigned char* bytes, std::size_t capacity) {
  const auto found = fake.files.byPath.find(path);
  if (found == fake.files.byPath.end() || fake.files.unreadable.count(path) == 1) {
    return kCannotRead;
  }
  if (fake.files.devices.count(path) == 1) return kNotARegularFile;
  const std::size_t size = std::min(capacity, found->second.size());
  std::memcpy(bytes, found->second.data(), size);
  return static_cast<int>(size);
}

const wchar_t* ProcessCommandLine() { return fake.files.commandLine.c_str(); }

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, const wchar_t* jobName,
                      WhileWaiting& meanwhile) {
  fake.power.calls.push_back("Child");
  fake.child.jobNames.push_back(jobName);
  fake.child.programs.push_back(program);
  fake.child.commandLines.push_back(commandLine);
  fake.child.schemeWhileItRan = fake.power.schemes[fake.power.activeScheme];
  if (fake.child.outcome.started) meanwhile.Started(fake.child.outsideJob, fake.child.jobStatus);
  if (fake.child.whileItRuns) fake.child.whileItRuns();
  for (int second = 0; second < fake.child.seconds; ++second) {
    fake.waited.clockMs += 1000;
    if (fake.child.beforeEachSecond) fake.child.beforeEachSecond(second);
    meanwhile.EverySecond();
    fake.child.eachSecond.push_back(fake.power.schemes[fake.power.activeScheme]);
    fake.child.awakeEachSecond.push_back(fake.awake.log.back() != "end request");
  }
  if (fake.child.once) fake.child.once();
  return fake.child.outcome;
}

void* OpenProcessToWait(std::uint32_t processId, std::uint32_t* status) {
  if (fake.waited.processes.count(processId) == 0) {
    *status = fake.waited.openStatus;
    return nullptr;
  }
  return &fake.waited.processes[processId];
}

std::wstring ProcessPath(void* process) { return *static_cast<std::wstring*>(process); }

bool WaitForEnd(void* process, std::uint32_t ms) {
  fake.waited.waits.push_back(ms);
  if (fake.waited.whileWaiting) fake.waited.whileWaiting();
  const std::uint64_t ends = process == nullptr ? 0 : fake.waited.endsAtMs;
  if (ends != 0 && fake.waited.clockMs + ms >= ends) {
    fake.waited.clockMs = std::max(fake.waited.clockMs, ends);
    return true;
  }
  fake.waited.clockMs += ms;
  return false;
}

void CloseWaitedProcess(void*) { ++fake.waited.closed; }

std::uint64_t SteadyMs() { return fake.waited.clockMs; }
