#include <gtest/gtest.h>

#include <string>

#include "file_security.h"
#include "fixtures.h"
#include "lock_security.h"
#include "sddl.h"
#include "startup_task.h"

namespace {

const std::wstring kUser = L"S-1-5-21-1-2-3-1001";   // the administrator who runs buttonlid
const std::wstring kOther = L"S-1-5-21-1-2-3-1002";  // a standard user

// What Windows gives C:\Program Files, and what an installer's folder in it inherits.
const std::wstring kProgramFiles =
    L"O:TID:PAI(A;;FA;;;TI)(A;CIIO;GA;;;TI)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)"
    L"(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)"
    L"(A;OICIIO;GXGR;;;AC)";
const std::wstring kInstalledFolder =
    L"O:BAD:AI(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)"
    L"(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)(A;ID;0x1200a9;;;AC)";
// Users may add files and folders to C:\Windows\Temp, but not read what others made there.
const std::wstring kWindowsTemp =
    L"O:SYD:P(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100026;;;BU)";
// Authenticated Users may add folders to C:\, and change what they make.
const std::wstring kDriveRoot =
    L"O:TID:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
    L"(A;;0x4;;;AU)";
// What Wine reports for every file and folder.
const std::wstring kWine =
    L"O:S-1-5-21-0-0-0-1000D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)";

TEST(FileSecurity, OnlyAdministratorsMayChangeTheFileOrWhatItsPathLeadsTo) {
  const struct {
    const char* what;
    std::wstring sddl;
    PathPart part;
    std::wstring runningUser;
    bool safe;
  } cases[] = {
      {"Program Files, above the exe", kProgramFiles, PathPart::kFolderAbove, kUser, true},
      {"an installed folder under it", kInstalledFolder, PathPart::kFolder, kUser, true},
      {"the exe in it", kInstalledFolder, PathPart::kFile, kUser, true},
      {"the installed folder with Users given Modify", kInstalledFolder + L"(A;OICI;0x1301bf;;;BU)",
       PathPart::kFolder, kUser, false},
      {"a vendor's folder above the exe with Users given Modify",
       kInstalledFolder + L"(A;OICI;0x1301bf;;;BU)", PathPart::kFolderAbove, kUser, false},
      {"an exe that Users may write", kInstalledFolder + L"(A;;FW;;;BU)", PathPart::kFile, kUser,
       false},
      {"an exe that Everyone may delete", kInstalledFolder + L"(A;;SD;;;WD)", PathPart::kFile,
       kUser, false},
      {"an exe whose entries Users may rewrite", kInstalledFolder + L"(A;;WD;;;BU)",
       PathPart::kFile, kUser, false},
      {"an exe that Users may take for their own", kInstalledFolder + L"(A;;WO;;;BU)",
       PathPart::kFile, kUser, false},
      {"an exe that Users may write, as a generic right", kInstalledFolder + L"(A;;GW;;;BU)",
       PathPart::kFile, kUser, false},
      {"an exe whose attributes Users may write", kInstalledFolder + L"(A;;0x100;;;BU)",
       PathPart::kFile, kUser, false},
      {"an exe whose extended attributes Users may write", kInstalledFolder + L"(A;;0x10;;;BU)",
       PathPart::kFile, kUser, false},
      {"the exe's folder, where Users may delete what is in it",
       kInstalledFolder + L"(A;;0x40;;;BU)", PathPart::kFolder, kUser, false},
      {"a folder above, where Users may rename what is in it", kInstalledFolder + L"(A;;0x40;;;BU)",
       PathPart::kFolderAbove, kUser, false},
      {"a folder above that Users have every right to, as a generic right",
       kInstalledFolder + L"(A;;GA;;;BU)", PathPart::kFolderAbove, kUser, false},
      {"C:\\Windows\\Temp, where the exe lies", kWindowsTemp, PathPart::kFolder, kUser, false},
      {"C:\\Windows\\Temp, above the exe's folder", kWindowsTemp, PathPart::kFolderAbove, kUser,
       true},
      {"a folder owned by a standard user", L"O:" + kOther + L"D:PAI(A;OICI;FA;;;SY)",
       PathPart::kFolderAbove, kUser, false},
      {"the drive's root, above the exe", kDriveRoot, PathPart::kFolderAbove, kUser, true},
      {"the drive's root, where the exe lies", kDriveRoot, PathPart::kFolder, kUser, false},
      {"no DACL at all", L"O:BAD:NO_ACCESS_CONTROL", PathPart::kFolderAbove, kUser, false},
      {"a denial of what would be refused", kInstalledFolder + L"(D;;FA;;;BU)", PathPart::kFile,
       kUser, true},
      {"Users given Modify for what is made inside only",
       kInstalledFolder + L"(A;OICIIO;0x1301bf;;;BU)", PathPart::kFolder, kUser, true},
      {"Wine's one descriptor, for its user", kWine, PathPart::kFile, L"S-1-5-21-0-0-0-1000", true},
      {"Wine's one descriptor, for another user", kWine, PathPart::kFile, kUser, false},
      {"owned by the running user", L"O:" + kUser + L"D:(A;;FA;;;" + kUser + L")", PathPart::kFile,
       kUser, true},
      {"an empty running user trusts no one else", L"O:D:(A;;FA;;;SY)", PathPart::kFile, L"",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OnlyAdministratorsCanChange(Parse(c.sddl), c.part, c.runningUser), c.safe) << c.what;
  }
}

TEST(FileSecurity, TheObjectsToJudgeGoFromTheFileUpToTheRoot) {
  EXPECT_EQ(
      PathToRoot(L"C:\\Program Files\\buttonlid\\buttonlid.exe"),
      (std::vector<std::wstring>{L"C:\\Program Files\\buttonlid\\buttonlid.exe",
                                 L"C:\\Program Files\\buttonlid", L"C:\\Program Files", L"C:\\"}));
  EXPECT_EQ(PathToRoot(L"C:\\buttonlid.exe"),
            (std::vector<std::wstring>{L"C:\\buttonlid.exe", L"C:\\"}));
  EXPECT_TRUE(PathToRoot(L"").empty());
}

class StartupTaskSecurity : public FakeTest {};

// Each object on the path is judged as what it is to the exe: a folder above may let users add to
// it, the exe's own folder may not.
TEST_F(StartupTaskSecurity, EveryObjectFromTheExeToTheRootIsJudged) {
  const std::wstring exe = L"C:\\Program Files\\buttonlid\\buttonlid.exe";
  const struct {
    const char* what;
    std::wstring path;
    std::optional<std::wstring> sddl;  // none: it cannot be read
    bool registered;
  } cases[] = {
      {"as installed", L"C:\\", kDriveRoot, true},
      {"Program Files as Windows gives it", L"C:\\Program Files", kProgramFiles, true},
      {"its folder open to Users", L"C:\\Program Files\\buttonlid",
       kInstalledFolder + L"(A;;0x100026;;;BU)", false},
      {"Program Files open to Users", L"C:\\Program Files",
       kProgramFiles + L"(A;OICI;0x1301bf;;;BU)", false},
      {"the exe owned by a standard user", exe, L"O:" + kOther + L"D:(A;;FA;;;SY)", false},
      {"a folder whose security cannot be read", L"C:\\Program Files", std::nullopt, false},
      {"the exe owned by the user who runs buttonlid", exe,
       L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")", true},
      // Whoever may rename what is in the root may rename Program Files away.
      {"the drive's root open to Users", L"C:\\", kDriveRoot + L"(A;;FA;;;BU)", false},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    fake.task.security[c.path] =
        c.sddl ? std::optional<ObjectSecurity>(Parse(*c.sddl)) : std::nullopt;
    fake.task.security[L"C:\\"] = Parse(c.path == L"C:\\" && c.sddl ? *c.sddl : kDriveRoot);
    EXPECT_EQ(OnlyAdministratorsCanChangeFile(exe), c.registered);
    const TaskResult task = RegisterStartupTask();
    EXPECT_EQ(task.outcome, c.registered ? TaskOutcome::kRegistered : TaskOutcome::kChangeable);
    EXPECT_EQ(fake.task.tasks.empty(), !c.registered);
  }
}

// A path that names nothing to judge is not one that only administrators can change.
TEST_F(StartupTaskSecurity, NoPathIsNoSafePath) {
  EXPECT_FALSE(OnlyAdministratorsCanChangeFile(L""));
}

}  // namespace

namespace {

TEST(LockSecurity, OnlyALockThatOnlySystemAndTheAdministratorsMayOpenIsOurs) {
  const struct {
    const char* what;
    std::wstring sddl;
    bool ours;
  } cases[] = {
      {"as buttonlid makes it", L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", true},
      {"owned by SYSTEM", L"O:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)", true},
      {"with a denial for Everyone", L"O:BAD:P(D;;GA;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)", true},
      {"owned by the Administrators, but Everyone may take it",
       L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x1f0001;;;WD)", false},
      {"Users may wait for it", L"O:BAD:(A;;GA;;;BA)(A;;0x100000;;;BU)", false},
      {"owned by a standard user", L"O:S-1-5-21-1-2-3-1002D:P(A;;GA;;;SY)(A;;GA;;;BA)", false},
      {"with no DACL", L"O:BAD:NO_ACCESS_CONTROL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OnlyAdministratorsMayOpen(Parse(c.sddl)), c.ours) << c.what;
  }
}

}  // namespace
