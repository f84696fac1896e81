/*
 * Checks the boot-time recovery task from its definition text through to its registration and
 * removal. The XML that StartupTaskXml builds is searched as plain text by Element, and is also
 * handed as a file to xmllint, which holds it against the Task Scheduler's schema. The remaining
 * tests set fields of fake.task, such as the exe's path, the administrators' folders and the
 * status to return, and only then call the code under test. They judge the outcome by the tasks
 * and folders that the fake holds afterwards. Registration is expected to refuse an exe outside
 * the administrators' folders, and LiesUnder is tested separately as a comparison of path text.
 */
#include "startup_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_platform.h"
#include "fixtures.h"

namespace {

class StartupTask : public FakeTest {};

// The text of the element that `path` names ("Actions/Exec/Command"), each step found inside the
// one before; "(none)" when one is missing.
std::wstring Element(const std::wstring& xml, const std::wstring& path) {
  // The position only moves forward: each step is looked for after the opening tag of the step
  // before. For "Principals/Principal/UserId" that takes the search past "<Principals>" before it
  // looks for "<Principal", which would otherwise match the start of the longer name.
  std::size_t at = 0;
  std::wstring tag;
  // The last step has no slash after it, so end becomes path.size() and start becomes one more
  // than that, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    tag = path.substr(start, end - start);
    // The tag is sought without its closing bracket, so that an element with attributes is found
    // too, such as <Principal id="Author">.
    at = xml.find(L"<" + tag, at);
    if (at == std::wstring::npos) return L"(none)";
    // Goes past the whole opening tag, attributes included, so that the text returned begins with
    // the element's content.
    at = xml.find(L'>', at) + 1;
    start = end + 1;
  }
  const std::size_t close = xml.find(L"</" + tag + L">", at);
  // The content comes back as it is written in the XML, with its entities not decoded. Expected
  // values must therefore be spelled as markup, such as &quot; for a quote.
  return close == std::wstring::npos ? L"(none)" : xml.substr(at, close - at);
}

// The repeating trigger fires every minute from a start date long past. IgnoreNew keeps a second
// instance from starting while one still runs, and the two-minute limit ends one that hangs, so
// that it cannot block the later ones for good.
TEST_F(StartupTask, TheDefinitionRunsTheExeAtBootAsSystem) {
  const std::wstring xml = StartupTaskXml(L"C:\\Program Files\\buttonlid\\buttonlid.exe");
  const struct {
    const wchar_t* element;
    const wchar_t* text;
  } cases[] = {
      {L"Triggers/BootTrigger/Enabled", L"true"},
      {L"Triggers/TimeTrigger/Enabled", L"true"},
      {L"Triggers/TimeTrigger/StartBoundary", L"2000-01-01T00:00:00"},
      {L"Triggers/TimeTrigger/Repetition/Interval", L"PT1M"},  // every minute
      {L"Triggers/TimeTrigger/Repetition/StopAtDurationEnd", L"false"},
      {L"Settings/MultipleInstancesPolicy", L"IgnoreNew"},
      {L"Settings/ExecutionTimeLimit", L"PT2M"},
      {L"Principals/Principal/UserId", L"S-1-5-18"},  // SYSTEM
      {L"Principals/Principal/RunLevel", L"HighestAvailable"},
      {L"Settings/DisallowStartIfOnBatteries", L"false"},
      {L"Settings/StopIfGoingOnBatteries", L"false"},
      {L"Settings/StartWhenAvailable", L"true"},
      {L"Settings/Enabled", L"true"},
      // In quotes, which a path with spaces needs.
      {L"Actions/Exec/Command", L"&quot;C:\\Program Files\\buttonlid\\buttonlid.exe&quot;"},
      {L"Actions/Exec/Arguments", L"recover --startup-task"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Element(xml, c.element), c.text) << testing::PrintToString(std::wstring(c.element));
  }
  // With a start position of 0, rfind can match only at the very beginning, so this also fails if
  // anything stands before the XML declaration.
  EXPECT_EQ(xml.rfind(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0), 0u);
  EXPECT_NE(xml.find(L"<Principal id=\"Author\">"), std::wstring::npos);
  EXPECT_NE(xml.find(L"<Actions Context=\"Author\">"), std::wstring::npos)
      << "the action runs as the principal";
  // Without a Duration the Task Scheduler repeats a trigger indefinitely; with one, the repetition
  // would stop when that time had passed.
  EXPECT_EQ(Element(xml, L"Triggers/TimeTrigger/Repetition/Duration"), L"(none)")
      << "repeated for as long as it stands";
}

// The text as UTF-8, which xmllint reads without a converter for UTF-16.
std::string Utf8(const std::wstring& text) {
  std::string bytes;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

// What xmllint says of the definition against the Task Scheduler's schema, "" when it is valid.
std::string SchemaErrors(const std::wstring& xml) {
  std::string text = Utf8(xml);
  const std::string declared = "encoding=\"UTF-16\"";
  const std::size_t at = text.find(declared);
  // The declaration must agree with the bytes, which are UTF-8 by now. Text that declares no
  // encoding is left as it is, since XML without one is read as UTF-8.
  if (at != std::string::npos) text.replace(at, declared.size(), "encoding=\"UTF-8\"");
  const std::string file = std::string(BUTTONLID_TEST_FILES) + "/startup-task.xml";
  const std::string saidFile = file + ".said";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // xmllint opens it. Each call overwrites the files of the call before.
  std::ofstream(file, std::ios::binary) << text;
  // The shell of either system reads the redirections alike.
  const std::string command = std::string(BUTTONLID_XMLLINT) + " --noout --schema " +
                              BUTTONLID_TASK_SCHEMA + " " + file + " > " + saidFile + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream saidStream(saidFile, std::ios::binary);
  const std::string said{std::istreambuf_iterator<char>(saidStream),
                         std::istreambuf_iterator<char>()};
  // The exit status decides, not the output: xmllint also prints a line when the file validates.
  if (status == 0) return "";
  // A failure never comes back as "", not even one that printed nothing, because callers take ""
  // to mean valid.
  return said.empty() ? "xmllint did not run" : said;
}

// The Task Scheduler refuses a definition that breaks its schema, such as a trigger's elements
// out of their order.
TEST_F(StartupTask, TheDefinitionMeetsTheTaskSchedulersSchema) {
  // Linux's build requires xmllint; a Windows machine may lack it.
  if (std::string(BUTTONLID_XMLLINT).empty()) {
    GTEST_SKIP() << "xmllint was not found when the build was configured";
  }
  // The second path puts an ampersand, angle brackets and a letter outside ASCII into the
  // definition. If the path went in unescaped, the text would not be well-formed XML.
  for (const wchar_t* path : {L"C:\\Program Files\\buttonlid\\buttonlid.exe",
                              L"C:\\Tools & Co\\<b>\\b\u00fcttonlid.exe"}) {
    EXPECT_EQ(SchemaErrors(StartupTaskXml(path)), "") << testing::PrintToString(std::wstring(path));
  }
  // The schema is read, and refuses what breaks it.
  EXPECT_NE(
      SchemaErrors(L"<?xml version=\"1.0\"?>\n<Task "
                   L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                   L"<Triggers><TimeTrigger><StartBoundary>2000-01-01T00:00:00</StartBoundary>"
                   L"<Enabled>true</Enabled></TimeTrigger></Triggers><Actions><Exec>"
                   L"<Command>x</Command></Exec></Actions></Task>\n"),
      "");
}

// The task runs as SYSTEM, named by its SID, which every language's Windows shares, as a service
// account; only SYSTEM and the Administrators may change it, and no one else is granted anything.
TEST_F(StartupTask, IsRegisteredForSystemBySidAsAServiceAccount) {
  const std::wstring exe = L"C:\\Program Files\\buttonlid\\buttonlid.exe";
  // An assertion rather than an expectation, as is the next one: the registration is dereferenced
  // below, so the test has to stop here if there is none.
  ASSERT_EQ(RegisterStartupTask().outcome, TaskOutcome::kRegistered);
  ASSERT_TRUE(fake.task.registered);
  const TaskRegistration& task = *fake.task.registered;
  EXPECT_EQ(task.folder, L"\\buttonlid");
  EXPECT_EQ(task.name, L"recover");
  EXPECT_EQ(task.user, L"S-1-5-18");
  EXPECT_EQ(task.logonType, 5) << "TASK_LOGON_SERVICE_ACCOUNT";
  // The P protects the DACL from inherited entries, so the two listed are all it has.
  EXPECT_EQ(task.security, L"D:P(A;;FA;;;SY)(A;;FA;;;BA)");
  EXPECT_EQ(task.xml, StartupTaskXml(exe));
}

// The ampersands that escaping adds must not be escaped again: < has to become &lt; and not
// &amp;lt;. One that is already in the path must be, so a folder really named "&amp;" becomes
// "&amp;amp;".
TEST_F(StartupTask, ThePathIsEscapedForXml) {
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
    EXPECT_EQ(Element(StartupTaskXml(c.path), L"Actions/Exec/Command"),
              L"&quot;" + std::wstring(c.command) + L"&quot;")
        << testing::PrintToString(std::wstring(c.path));
  }
}

// A plain prefix test would accept "C:\Program Files (x86)" as lying under "C:\Program Files".
// Components that are exactly "." or ".." are refused in the path, and ".." in the folder as well,
// because the text alone does not show where they lead; a name that merely begins with dots, such
// as "..buttonlid", is an ordinary one. Backslashes at the folder's end make no difference, but a
// folder that is empty or a lone backslash has nothing under it.
TEST_F(StartupTask, LiesUnderComparesWholeComponentsCaseAside) {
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

TEST_F(StartupTask, RegistersOnlyAnExeThatOnlyAdministratorsCanReplace) {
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
    const Row row(c.what);
    fake.task.exePath = c.exePath;
    fake.task.status = c.taskStatus;
    const TaskResult result = RegisterStartupTask();
    EXPECT_EQ(result.outcome, c.outcome);
    // The Task Scheduler's status is passed on unchanged, so a caller can report the code itself.
    EXPECT_EQ(result.status, c.taskStatus);
    // The path is returned whatever the outcome, also when the exe was refused.
    EXPECT_EQ(result.exePath, c.exePath);
    if (c.outcome == TaskOutcome::kRegistered) {
      ASSERT_EQ(fake.task.tasks.size(), 1u);
      EXPECT_EQ(fake.task.tasks.begin()->first, L"\\buttonlid\\recover");
      EXPECT_EQ(fake.task.tasks.begin()->second, StartupTaskXml(c.exePath));
    } else {
      // Neither a refusal nor a failure may leave a task behind.
      EXPECT_TRUE(fake.task.tasks.empty());
    }
    EXPECT_EQ(StartupTaskExists(), c.outcome == TaskOutcome::kRegistered);
  }
}

// With no folders to compare against, registration refuses even an exe that would otherwise be
// accepted, rather than skipping the check.
TEST_F(StartupTask, NoFolderTheSystemNamesMeansNoTask) {
  fake.task.adminFolders.clear();
  EXPECT_EQ(RegisterStartupTask().outcome, TaskOutcome::kNotProtected);
  EXPECT_TRUE(fake.task.tasks.empty());
}

TEST_F(StartupTask, DeletingRemovesOnlyItsOwnTask) {
  // Put straight into the fake, as a second task in the same folder. It has to outlast the
  // deletion, and the folder has to stay because of it.
  fake.task.tasks[L"\\buttonlid\\other"] = L"<Task/>";
  ASSERT_EQ(RegisterStartupTask().outcome, TaskOutcome::kRegistered);
  EXPECT_TRUE(StartupTaskExists());
  DeleteStartupTask();
  EXPECT_FALSE(StartupTaskExists());
  EXPECT_EQ(fake.task.tasks.count(L"\\buttonlid\\other"), 1u);
  EXPECT_EQ(fake.task.folders.count(L"\\buttonlid"), 1u) << "it holds another task";
  DeleteStartupTask();  // when none stands
  EXPECT_FALSE(StartupTaskExists());
}

// Whoever deletes the last task in the folder deletes the folder, so that none stays in the
// library after the last run or the uninstall.
TEST_F(StartupTask, TheFolderGoesWithItsLastTask) {
  // The counterpart of the test above: here the folder holds nothing but this task, so one
  // deletion must empty the fake's folders too.
  ASSERT_EQ(RegisterStartupTask().outcome, TaskOutcome::kRegistered);
  EXPECT_EQ(fake.task.folders.count(L"\\buttonlid"), 1u);
  DeleteStartupTask();
  EXPECT_FALSE(StartupTaskExists());
  EXPECT_TRUE(fake.task.folders.empty());
}

}  // namespace
