#include "holder_job.h"

#include <algorithm>
#include <cwchar>

std::wstring JobNameOf(const ProcessIdentity& process) {
  wchar_t name[80];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\buttonlid-job-%u-%llu",
                static_cast<unsigned>(process.processId),
                static_cast<unsigned long long>(process.startTime));
  return name;
}

bool JobWorks(std::uint32_t active, bool listed, const std::vector<JobProcess>& processes) {
  if (active == 0) return false;
  // A list that could not be had, or that ended or began between the count and the list: the
  // count stands.
  if (!listed || processes.empty()) return true;
  return std::any_of(processes.begin(), processes.end(),
                     [](JobProcess process) { return process != JobProcess::kNeverRan; });
}
