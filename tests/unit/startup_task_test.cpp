#include "startup_task.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "rows.h"

namespace {

// The whole definition, with `command` as it must stand in the Exec action.
std::wstring ExpectedXml(const std::wstring& command) {
  const std::wstring before =
      LR"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Description>Puts the power button, lid and sleep button actions back at start-up if the machine lost power while buttonlid held them.</Description>
  </RegistrationInfo>
  <Triggers>
    <BootTrigger>
      <Enabled>true</Enabled>
    </BootTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-18</UserId>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <StartWhenAvailable>true</StartWhenAvailable>
    <Enabled>true</Enabled>
    <ExecutionTimeLimit>PT5M</ExecutionTimeLimit>
    <RestartOnFailure>
      <Interval>PT1M</Interval>
      <Count>3</Count>
    </RestartOnFailure>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>&quot;)";
  const std::wstring after =
      LR"(&quot;</Command>
      <Arguments>recover</Arguments>
    </Exec>
  </Actions>
</Task>
)";
  return before + command + after;
}

TEST(StartupTask, TheDefinitionRunsTheExeAtBootAsSystem) {
  EXPECT_EQ(StartupTaskXml(L"C:\\Program Files\\buttonlid\\buttonlid.exe"),
            ExpectedXml(L"C:\\Program Files\\buttonlid\\buttonlid.exe"));
}

TEST(StartupTask, ThePathIsEscapedForXml) {
  const struct {
    const wchar_t* path;
    const wchar_t* command;
  } cases[] = {
      {L"C:\\Tools & Co\\buttonlid.exe", L"C:\\Tools &amp; Co\\buttonlid.exe"},
      {L"C:\\Bob's\\buttonlid.exe", L"C:\\Bob&apos;s\\buttonlid.exe"},
      {L"C:\\<a>\\\"b\"\\buttonlid.exe", L"C:\\&lt;a&gt;\\&quot;b&quot;\\buttonlid.exe"},
      {L"C:\\&amp;\\buttonlid.exe", L"C:\\&amp;amp;\\buttonlid.exe"},  // text, not markup
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartupTaskXml(c.path), ExpectedXml(c.command))
        << testing::PrintToString(std::wstring(c.path));
  }
}

TEST(StartupTask, LiesUnderComparesWholeComponentsCaseAside) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    bool under;
  } cases[] = {
      {L"C:\\Program Files\\buttonlid\\buttonlid.exe", L"C:\\Program Files", true},
      {L"C:\\Program Files\\buttonlid.exe", L"C:\\Program Files", true},
      {L"C:\\Program Files (x86)\\buttonlid\\buttonlid.exe", L"C:\\Program Files", false},
      {L"C:\\Program Filesx\\buttonlid.exe", L"C:\\Program Files", false},
      {L"c:\\PROGRAM FILES\\buttonlid\\buttonlid.exe", L"C:\\Program Files", true},
      {L"C:\\Windows\\buttonlid.exe", L"C:\\windows", true},  // as Wine names it
      {L"C:\\Program Files\\buttonlid\\buttonlid.exe", L"C:\\Program Files\\", true},
      {L"C:\\Program Files\\buttonlid\\buttonlid.exe", L"C:\\Program Files\\\\", true},
      {L"C:\\Program Files", L"C:\\Program Files", false},  // the folder itself
      {L"C:\\Program Files\\", L"C:\\Program Files", false},
      {L"C:\\Program Files", L"C:\\Program Files\\", false},
      {L"C:\\Program", L"C:\\Program Files", false},
      {L"C:\\Program Files\\..\\Users\\bob\\buttonlid.exe", L"C:\\Program Files", false},
      {L"C:\\Program Files\\.\\buttonlid.exe", L"C:\\Program Files", false},
      {L"C:\\Program Files\\..buttonlid\\buttonlid.exe", L"C:\\Program Files", true},
      {L"C:\\Users\\bob\\buttonlid.exe", L"C:\\Program Files\\..\\Users", false},
      {L"Program Files\\buttonlid\\buttonlid.exe", L"C:\\Program Files", false},
      {L"..\\buttonlid.exe", L"C:\\Program Files", false},
      {L"\\\\?\\C:\\Program Files\\buttonlid.exe", L"C:\\Program Files", false},
      {L"C:\\Program Files/buttonlid.exe", L"C:\\Program Files", false},
      {L"D:\\Program Files\\buttonlid.exe", L"C:\\Program Files", false},
      {L"\\buttonlid.exe", L"", false},  // a folder the system did not name
      {L"\\buttonlid.exe", L"\\", false},
      {L"C:\\buttonlid.exe", L"C:\\", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiesUnder(c.path, c.folder), c.under)
        << testing::PrintToString(std::wstring(c.path)) << " under "
        << testing::PrintToString(std::wstring(c.folder));
  }
}

TEST(StartupTask, RegistersOnlyAnExeThatOnlyAdministratorsCanReplace) {
  const struct {
    const char* what;
    const wchar_t* exePath;
    std::uint32_t taskStatus;
    TaskOutcome outcome;
  } cases[] = {
      {"in Program Files", L"C:\\Program Files\\buttonlid\\buttonlid.exe", 0,
       TaskOutcome::kRegistered},
      {"in Program Files (x86)", L"C:\\Program Files (x86)\\b\\buttonlid.exe", 0,
       TaskOutcome::kRegistered},
      {"in the Windows folder", L"C:\\WINDOWS\\buttonlid.exe", 0, TaskOutcome::kRegistered},
      {"in Downloads", L"C:\\Users\\bob\\Downloads\\buttonlid.exe", 0, TaskOutcome::kNotProtected},
      {"in a folder beside Program Files", L"C:\\Program Files2\\buttonlid.exe", 0,
       TaskOutcome::kNotProtected},
      {"at no path", L"", 0, TaskOutcome::kNotProtected},
      {"with the Task Scheduler stopped", L"C:\\Program Files\\buttonlid\\buttonlid.exe",
       0x80041315u, TaskOutcome::kFailed},
  };
  for (const auto& c : cases) {
    Row row(c.what);
    fake.exePath = c.exePath;
    fake.taskStatus = c.taskStatus;
    const TaskResult result = RegisterStartupTask();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.taskStatus);
    EXPECT_EQ(result.exePath, c.exePath);
    if (c.outcome == TaskOutcome::kRegistered) {
      ASSERT_EQ(fake.tasks.size(), 1u);
      EXPECT_EQ(fake.tasks.begin()->first, L"buttonlid recover");
      EXPECT_EQ(fake.tasks.begin()->second, StartupTaskXml(c.exePath));
    } else {
      EXPECT_TRUE(fake.tasks.empty());
    }
    EXPECT_EQ(StartupTaskExists(), c.outcome == TaskOutcome::kRegistered);
  }
}

TEST(StartupTask, NoFolderTheSystemNamesMeansNoTask) {
  Row row("no folders");
  fake.adminFolders.clear();
  EXPECT_EQ(RegisterStartupTask().outcome, TaskOutcome::kNotProtected);
  EXPECT_TRUE(fake.tasks.empty());
}

TEST(StartupTask, DeletingRemovesOnlyItsOwnTask) {
  Row row("delete");
  fake.tasks[L"buttonlid other"] = L"<Task/>";
  ASSERT_EQ(RegisterStartupTask().outcome, TaskOutcome::kRegistered);
  EXPECT_TRUE(StartupTaskExists());
  DeleteStartupTask();
  EXPECT_FALSE(StartupTaskExists());
  EXPECT_EQ(fake.tasks.count(L"buttonlid other"), 1u);
  DeleteStartupTask();  // when none stands
  EXPECT_FALSE(StartupTaskExists());
}

}  // namespace
