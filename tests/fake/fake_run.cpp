// Files, PATH and the command line; the command that run starts.
#include <algorithm>
#include <cstring>

#include "child_process.h"
#include "fake_platform.h"
#include "process_wait.h"
#include "run_platform.h"

// A path listed as unreadable or as a device still counts as a file here; only ReadFileStart tells
// them apart.
bool IsFile(const std::wstring& path) { return fake.files.byPath.count(path) == 1; }

std::wstring PathVariable() { return fake.files.searchPath; }

Result<std::size_t, FileUnread> ReadFileStart(const std::wstring& path, unsigned char* bytes,
                                              std::size_t capacity) {
  const auto found = fake.files.byPath.find(path);
  if (found == fake.files.byPath.end() || fake.files.unreadable.count(path) == 1) {
    return Fail(FileUnread::kCannotRead);
  }
  if (fake.files.devices.count(path) == 1) return Fail(FileUnread::kNotARegularFile);
  const std::size_t size = std::min(capacity, found->second.size());
  std::memcpy(bytes, found->second.data(), size);
  return size;
}

const wchar_t* ProcessCommandLine() { return fake.files.commandLine.c_str(); }

CommandJob::CommandJob(const std::wstring& name) : name_(name) {}

CommandJob::~CommandJob() = default;

// No thread makes the fake's job.
void CloseJobMaker(void*) {}

ChildOutcome RunChild(const wchar_t* program, wchar_t* commandLine, CommandJob& job,
                      WhileWaiting& meanwhile) {
  // Logged in the same list as the store's reads and writes, so that a test can see which of them
  // came before the command and which after.
  fake.power.calls.push_back("Child");
  fake.child.jobNames.push_back(job.name());
  fake.child.programs.push_back(program);
  fake.child.commandLines.push_back(commandLine);
  // Taken before the outcome is looked at, so it is filled in even for a command that could not
  // start.
  fake.child.schemeWhileItRan = fake.power.schemes[fake.power.activeScheme];
  // As on the platform, a command that could not start is not waited for.
  if (!fake.child.outcome.ok()) return fake.child.outcome;
  if (fake.child.atItsStart) fake.child.atItsStart();
  meanwhile.Started(fake.child.outsideJob, fake.child.jobStatus);
  if (fake.child.whileItRuns) fake.child.whileItRuns();
  for (int second = 0; second < fake.child.seconds; ++second) {
    // The clock moves first and the snapshots come last, so each entry shows the scheme and the
    // awake log as EverySecond left them in that second.
    fake.waited.clockMs += 1000;
    if (fake.child.beforeEachSecond) fake.child.beforeEachSecond(second);
    meanwhile.EverySecond();
    fake.child.eachSecond.push_back(fake.power.schemes[fake.power.activeScheme]);
    fake.child.awakeEachSecond.push_back(!fake.awake.log.empty() &&
                                         fake.awake.log.back() != "end request");
  }
  if (fake.child.once) fake.child.once();
  return fake.child.outcome;
}

Result<WaitedProcess, std::uint32_t> OpenProcessToWait(std::uint32_t processId) {
  if (fake.waited.processes.count(processId) == 0) return Fail(fake.waited.openStatus);
  // The handle is the address of the map's own entry, which Path reads back; CloseWaitedProcess
  // therefore frees nothing and only counts.
  return WaitedProcess(&fake.waited.processes[processId]);
}

std::wstring WaitedProcess::Path() const { return *static_cast<std::wstring*>(process_.get()); }

// Time is simulated: with the clock at 1000 and an end at 1300, a wait of 500 stops the clock at
// 1300 and returns true, while a wait of 200 moves it to 1200 and returns false. With an end of 0,
// or no process, the wait runs its full length.
bool WaitedProcess::WaitForEnd(std::uint32_t ms) const {
  fake.waited.waits.push_back(ms);
  if (fake.waited.whileWaiting) fake.waited.whileWaiting();
  const std::uint64_t ends = !process_ ? 0 : fake.waited.endsAtMs;
  if (ends != 0 && fake.waited.clockMs + ms >= ends) {
    // The maximum keeps the clock from going back when the end already lies behind it.
    fake.waited.clockMs = std::max(fake.waited.clockMs, ends);
    return true;
  }
  fake.waited.clockMs += ms;
  return false;
}

void CloseWaitedProcess(void*) { ++fake.waited.closed; }

std::uint64_t SteadyMs() { return fake.waited.clockMs; }
