#include <gtest/gtest.h>

#include <string>

#include "file_security.h"
#include "fixtures.h"
#include "lock_security.h"
#include "sddl.h"
#include "startup_task.h"

namespace {

const std::wstring kUser = FakeSelf{}.userSid;       // the administrator who runs buttonlid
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

// Only SYSTEM, the Administrators and TrustedInstaller may own or change the file or what its
// path leads to; not the administrator who runs buttonlid, whose programs that UAC did not
// elevate carry the same SID.
TEST(FileSecurity, OnlyAdministratorsMayChangeTheFileOrWhatItsPathLeadsTo) {
  const struct {
    const char* what;
    std::wstring sddl;
    PathPart part;
    bool safe;
  } cases[] = {
      {"Program Files, above the exe", kProgramFiles, PathPart::kFolderAbove, true},
      {"an installed folder under it", kInstalledFolder, PathPart::kFolder, true},
      {"the exe in it", kInstalledFolder, PathPart::kFile, true},
      {"the installed folder with Users given Modify", kInstalledFolder + L"(A;OICI;0x1301bf;;;BU)",
       PathPart::kFolder, false},
      {"a vendor's folder above the exe with Users given Modify",
       kInstalledFolder + L"(A;OICI;0x1301bf;;;BU)", PathPart::kFolderAbove, false},
      {"an exe that Users may write", kInstalledFolder + L"(A;;FW;;;BU)", PathPart::kFile, false},
      {"an exe that Everyone may delete", kInstalledFolder + L"(A;;SD;;;WD)", PathPart::kFile,
       false},
      {"an exe whose entries Users may rewrite", kInstalledFolder + L"(A;;WD;;;BU)",
       PathPart::kFile, false},
      {"an exe that Users may take for their own", kInstalledFolder + L"(A;;WO;;;BU)",
       PathPart::kFile, false},
      {"an exe that Users may write, as a generic right", kInstalledFolder + L"(A;;GW;;;BU)",
       PathPart::kFile, false},
      {"an exe whose data Users may write, and no more", kInstalledFolder + L"(A;;0x2;;;BU)",
       PathPart::kFile, false},
      {"the exe's folder, where Users may add a file and no more",
       kInstalledFolder + L"(A;;0x2;;;BU)", PathPart::kFolder, false},
      {"an exe whose attributes Users may write", kInstalledFolder + L"(A;;0x100;;;BU)",
       PathPart::kFile, false},
      {"an exe whose extended attributes Users may write", kInstalledFolder + L"(A;;0x10;;;BU)",
       PathPart::kFile, false},
      {"the exe's folder, where Users may delete what is in it",
       kInstalledFolder + L"(A;;0x40;;;BU)", PathPart::kFolder, false},
      {"a folder above, where Users may rename what is in it", kInstalledFolder + L"(A;;0x40;;;BU)",
       PathPart::kFolderAbove, false},
      {"a folder above that Users have every right to, as a generic right",
       kInstalledFolder + L"(A;;GA;;;BU)", PathPart::kFolderAbove, false},
      {"C:\\Windows\\Temp, where the exe lies", kWindowsTemp, PathPart::kFolder, false},
      {"C:\\Windows\\Temp, above the exe's folder", kWindowsTemp, PathPart::kFolderAbove, true},
      {"a folder owned by a standard user", L"O:" + kOther + L"D:PAI(A;OICI;FA;;;SY)",
       PathPart::kFolderAbove, false},
      {"the drive's root, above the exe", kDriveRoot, PathPart::kFolderAbove, true},
      {"the drive's root, where the exe lies", kDriveRoot, PathPart::kFolder, false},
      {"no DACL at all", L"O:BAD:NO_ACCESS_CONTROL", PathPart::kFolderAbove, false},
      {"a denial of what would be refused", kInstalledFolder + L"(D;;FA;;;BU)", PathPart::kFile,
       true},
      {"Users given Modify for what is made inside only",
       kInstalledFolder + L"(A;OICIIO;0x1301bf;;;BU)", PathPart::kFolder, true},
      {"what Wine reports for every file", kWine, PathPart::kFile, false},
      {"an exe owned by the running user", L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;BA)",
       PathPart::kFile, false},
      {"an exe that the running user may write", kInstalledFolder + L"(A;;FW;;;" + kUser + L")",
       PathPart::kFile, false},
      {"a folder above that the running user owns", L"O:" + kUser + L"D:PAI(A;OICI;FA;;;SY)",
       PathPart::kFolderAbove, false},
      {"an exe owned by TrustedInstaller", L"O:TID:(A;;FA;;;TI)(A;;0x1200a9;;;BU)", PathPart::kFile,
       true},
      {"owned by SYSTEM", L"O:SYD:(A;;FA;;;SY)", PathPart::kFile, true},
      {"no owner", L"O:D:(A;;FA;;;SY)", PathPart::kFile, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        WhoElseCanChange(Parse(c.sddl), c.part, TrustedAccounts()).why == Changer::Why::kNobody,
        c.safe)
        << c.what;
  }
}

// What keeps a file from the task is told with who may change it.
TEST(FileSecurity, WhoElseCanChangeIsNamed) {
  ObjectSecurity link = Parse(kInstalledFolder);
  link.reparsePoint = true;
  const struct {
    const char* what;
    ObjectSecurity object;
    Changer::Why why;
    std::wstring sid;
  } cases[] = {
      {"owned by the running user", Parse(L"O:" + kUser + L"D:(A;;FA;;;SY)"), Changer::Why::kOwner,
       kUser},
      {"writable by Users", Parse(kInstalledFolder + L"(A;;FW;;;BU)"), Changer::Why::kGranted,
       L"S-1-5-32-545"},
      {"an entry of a kind that is not read", Parse(kInstalledFolder + L"(A;;GA;;;)"),
       Changer::Why::kGranted, L""},
      {"no DACL", Parse(L"O:BAD:NO_ACCESS_CONTROL"), Changer::Why::kNoDacl, L""},
      // Its own security says nothing of what its name leads to.
      {"a junction or symbolic link, however it is secured", link, Changer::Why::kLink, L""},
      {"as installed", Parse(kInstalledFolder), Changer::Why::kNobody, L""},
  };
  for (const auto& c : cases) {
    const Changer changer = WhoElseCanChange(c.object, PathPart::kFolder, TrustedAccounts());
    EXPECT_EQ(changer.why, c.why) << c.what;
    EXPECT_EQ(changer.sid, c.sid) << c.what;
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
    bool link = false;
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
       L"O:" + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")", false},
      // Whoever may rename what is in the root may rename Program Files away.
      {"the drive's root open to Users", L"C:\\", kDriveRoot + L"(A;;FA;;;BU)", false},
      // A junction's own entries are judged in place of its target's and the folders above that.
      {"its folder a junction", L"C:\\Program Files\\buttonlid", kInstalledFolder, false, true},
      {"the exe a symbolic link", exe, kInstalledFolder, false, true},
  };
  for (const auto& c : cases) {
    const Row row(c.what);
    fake.task.security.clear();
    std::optional<ObjectSecurity> security;
    if (c.sddl) security = Parse(*c.sddl);
    if (security) security->reparsePoint = c.link;
    fake.task.security[c.path] = security;
    if (c.path != L"C:\\") fake.task.security[L"C:\\"] = Parse(kDriveRoot);
    const FileChanger changer = WhoElseCanChangeFile(exe);
    EXPECT_EQ(changer.changer.why == Changer::Why::kNobody, c.registered);
    const TaskResult task = RegisterStartupTask();
    EXPECT_EQ(task.outcome, c.registered ? TaskOutcome::kRegistered : TaskOutcome::kChangeable);
    EXPECT_EQ(fake.task.tasks.empty(), !c.registered);
    // The words name what to fix.
    EXPECT_EQ(task.changeable.object, c.registered ? L"" : c.path);
  }
}

// A path that names nothing to judge is not one that only administrators can change.
TEST_F(StartupTaskSecurity, NoPathIsNoSafePath) {
  EXPECT_EQ(WhoElseCanChangeFile(L"").changer.why, Changer::Why::kUnreadable);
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
