/*
 * Formats a process's identity as a fixed-pattern job name.
 */
#include "holder_job.h"

#include <cwchar>

std::wstring JobNameOf(const ProcessIdentity& process) {
  wchar_t name[80];
  // Fits: at most 52 characters, with a 10-digit id and a 20-digit start time.
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\buttonlid-job-%u-%llu",
                static_cast<unsigned>(process.processId),
                static_cast<unsigned long long>(process.startTime));
  return name;
}
