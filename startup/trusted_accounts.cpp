// The accounts that the start-up task's exe and its folders may belong to and be changed by, in
// the exe that ships.
#include "file_security.h"

std::vector<std::wstring> TrustedAccounts() {
  return {kSystemSid, kAdministratorsSid, kTrustedInstallerSid};
}
