// The trust of the test build of buttonlid.exe, which no package holds: Wine reports every file
// as owned by, and writable by, its one user, so that user is trusted too, and the Task Scheduler
// calls can be run end to end.
#include "file_security.h"

std::vector<std::wstring> TrustedAccounts() {
  return {kSystemSid, kAdministratorsSid, kTrustedInstallerSid, L"S-1-5-21-0-0-0-1000"};
}
