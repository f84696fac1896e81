/*
 * Four table-driven tests check how a typed command line becomes the path of a program, and how
 * what is found there is classed. The tests that need files work on the global fake: each row
 * first builds a Row, which resets the fake, then arranges fake.files, and only then calls the
 * function. The fake's state thus never carries over from one row to the next. The device-name
 * test works on text alone and arranges nothing.
 */
#include "command_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixtures.h"

namespace {

using Files = std::map<std::wstring, std::string>;

// The result is a count of leading characters of the command, not a path. For `C:\Tools\My
// Apps\x.exe arg` it is 22, which leaves ` arg` out. Where `x` is typed without its extension it
// is 18, the length as typed, although the file that matches is x.exe. A command with a quote
// anywhere in it gives 0.
TEST(UnquotedPathLength, FindsTheLongestPathWhoseQuotesWereForgotten) {
  const struct {
    // The files that exist for this row. Some have empty contents and still match, so it is
    // presence that counts here, not the bytes.
    Files files;
    const wchar_t* command;
    const wchar_t* path;  // empty: none
  } cases[] = {
      {{{L"C:\\Tools\\My Apps\\x.exe", kProgram}},
       L"C:\\Tools\\My Apps\\x.exe arg",
       L"C:\\Tools\\My Apps\\x.exe"},
      {{{L"C:\\Tools\\My Apps\\x.exe", kProgram}},
       L"C:\\Tools\\My Apps\\x arg",
       L"C:\\Tools\\My Apps\\x"},
      {{{L"C:\\Tools\\My Apps\\x.exe", kProgram}, {L"C:\\Tools\\My.exe", kProgram}},
       L"C:\\Tools\\My Apps\\x.exe",
       L"C:\\Tools\\My Apps\\x.exe"},
      {{{L"a b", ""}, {L"a b c", ""}}, L"a b c", L"a b c"},
      {{{L"a  b", ""}}, L"a  b", L"a  b"},                     // the blanks as typed
      {{{L"setup.exe", kProgram}}, L"setup.exe /quiet", L""},  // one word is no forgotten quote
      {{{L"C:\\My Apps\\x.exe", kProgram}}, L"\"C:\\My Apps\\x.exe\" y", L""},
      {{{L"C:\\My Apps\\x.exe", kProgram}}, L"C:\\My \"Apps\\x.exe\"", L""},
      {{}, L"C:\\Tools\\My Apps\\x.exe", L""},
  };
  for (const auto& c : cases) {
    // Must come before the fake is arranged, since its constructor resets the fake and would wipe
    // the row's files.
    const Row row(testing::PrintToString(std::wstring(c.command)));
    fake.files.byPath = c.files;
    const std::wstring command = c.command;
    // A length of 0 cuts out the empty string, which is how the rows that expect no path are met.
    EXPECT_EQ(command.substr(0, UnquotedPathLength(command)), c.path);
  }
}

// A bare name is tried in the folders of PATH in their order, and within a folder .com comes
// before .exe. A name with a folder or a drive in it is looked for only there. A bare x.msi in the
// current folder is still told as an installer package, while hostname.exe there gives
// kInCurrentFolder and no path.
TEST(FindCommand, LooksInTheFoldersOfPathOnlyAndTellsWhatItFound) {
  // The quotes around an entry must come off, and an entry that ends in a backslash must not get a
  // second one. The four entries after the quoted one depend on a current folder and have to be
  // passed over.
  const std::wstring path =
      L"C:\\Tools;\"C:\\Program Files\\App\";.;relative;C:.;C:tools;C:\\Windows\\;"
      L"\\\\server\\tools;D:/bin";
  const struct {
    const wchar_t* name;
    Files files;
    CommandFound found;
    // Filled also for a file that is found but cannot be started as a program; empty for
    // kNotFound, kInCurrentFolder, kCmdBuiltIn and kDevice.
    const wchar_t* program;
  } cases[] = {
      {L"tool", {{L"C:\\Tools\\tool.exe", kProgram}}, CommandFound::kFound, L"C:\\Tools\\tool.exe"},
      {L"tool",
       {{L"C:\\Tools\\tool.exe", kProgram}, {L"C:\\Tools\\tool.com", kProgram}},
       CommandFound::kFound,
       L"C:\\Tools\\tool.com"},
      {L"TOOL.EXE",
       {{L"C:\\Tools\\TOOL.EXE", kProgram}},
       CommandFound::kFound,
       L"C:\\Tools\\TOOL.EXE"},
      {L"tool", {{L"C:\\Tools\\tool", kProgram}}, CommandFound::kNotFound, L""},  // no extension
      {L"app",
       {{L"C:\\Program Files\\App\\app.exe", kProgram}, {L"C:\\Windows\\app.exe", kProgram}},
       CommandFound::kFound,
       L"C:\\Program Files\\App\\app.exe"},  // the first folder wins
      {L"win",
       {{L"C:\\Windows\\win.exe", kProgram}},
       CommandFound::kFound,
       L"C:\\Windows\\win.exe"},
      {L"share",
       {{L"\\\\server\\tools\\share.exe", kProgram}},
       CommandFound::kFound,
       L"\\\\server\\tools\\share.exe"},  // a folder on a share is absolute too
      {L"slash", {{L"D:/bin\\slash.exe", kProgram}}, CommandFound::kFound, L"D:/bin\\slash.exe"},
      // One that cannot be opened to read (an app execution alias, a file in use) is left to the
      // start, which says why.
      {L"C:\\x\\alias.exe", {{L"C:\\x\\alias.exe", ""}}, CommandFound::kFound, L"C:\\x\\alias.exe"},
      // Never the current folder, nor a folder of PATH relative to it, for a bare name.
      {L"hostname",
       {{L"hostname.exe", kProgram},
        {L".\\hostname.exe", kProgram},
        {L"relative\\hostname.exe", kProgram},
        {L"C:.\\hostname.exe", kProgram},
        {L"C:tools\\hostname.exe", kProgram}},
       CommandFound::kInCurrentFolder,
       L""},
      {L"hostname",
       {{L"hostname.exe", kProgram}, {L"C:\\Windows\\hostname.exe", kProgram}},
       CommandFound::kFound,
       L"C:\\Windows\\hostname.exe"},
      {L".\\hostname", {{L".\\hostname.exe", kProgram}}, CommandFound::kFound, L".\\hostname.exe"},
      {L"C:.\\hostname.exe",
       {{L"C:.\\hostname.exe", kProgram}},
       CommandFound::kFound,
       L"C:.\\hostname.exe"},  // named with its folder, as the user meant
      {L"sub/x.exe", {{L"sub/x.exe", kProgram}}, CommandFound::kFound, L"sub/x.exe"},
      {L"C:\\x.y\\z", {{L"C:\\x.y\\z.exe", kProgram}}, CommandFound::kFound, L"C:\\x.y\\z.exe"},
      // What is found but is not a program.
      {L"build.cmd",
       {{L"C:\\Tools\\build.cmd", "@echo"}},
       CommandFound::kBatchFile,
       L"C:\\Tools\\build.cmd"},
      {L"C:\\x\\show-arg.BAT",
       {{L"C:\\x\\show-arg.BAT", "@echo"}},
       CommandFound::kBatchFile,
       L"C:\\x\\show-arg.BAT"},
      {L".\\x.msi",
       {{L".\\x.msi", "\xD0\xCF\x11\xE0"}},
       CommandFound::kInstallerPackage,
       L".\\x.msi"},
      {L"x.msi", {{L"x.msi", "\xD0\xCF\x11\xE0"}}, CommandFound::kInstallerPackage, L"x.msi"},
      {L"C:\\x\\job.PS1",
       {{L"C:\\x\\job.PS1", "Get-Date"}},
       CommandFound::kPowerShellScript,
       L"C:\\x\\job.PS1"},
      {L"C:\\x\\notes.exe",
       {{L"C:\\x\\notes.exe", "hello"}},
       CommandFound::kNotAProgram,
       L"C:\\x\\notes.exe"},
      {L".\\empty", {{L".\\empty.exe", ""}}, CommandFound::kNotAProgram, L".\\empty.exe"},
      // cmd's own commands, unless a program of the name is in PATH.
      {L"dir", {}, CommandFound::kCmdBuiltIn, L""},
      {L"ECHO", {{L"echo.exe", kProgram}}, CommandFound::kCmdBuiltIn, L""},
      {L"start",
       {{L"C:\\Tools\\start.exe", kProgram}},
       CommandFound::kFound,
       L"C:\\Tools\\start.exe"},
      {L"C:\\x\\dir", {}, CommandFound::kNotFound, L""},
      {L"nothing", {}, CommandFound::kNotFound, L""},
      // A device is refused by its name, before anything is looked for or opened.
      {L"COM1", {{L"C:\\Tools\\COM1.exe", kProgram}}, CommandFound::kDevice, L""},
      {L"C:\\Tools\\nul.exe", {{L"C:\\Tools\\nul.exe", kProgram}}, CommandFound::kDevice, L""},
      // What opens as something other than a regular file is not read from.
      {L"C:\\x\\pipe.exe",
       {{L"C:\\x\\pipe.exe", kProgram}},
       CommandFound::kNotAFile,
       L"C:\\x\\pipe.exe"},
  };
  for (const auto& c : cases) {
    const Row row(testing::PrintToString(std::wstring(c.name)));
    fake.files.searchPath = path;
    fake.files.byPath = c.files;
    // This sets alias.exe apart from empty.exe: both have no bytes, but the one that cannot be
    // read is kFound and the one that can is kNotAProgram.
    fake.files.unreadable = {L"C:\\x\\alias.exe"};
    // COM1.exe and nul.exe are listed so that opening them would show as kNotAFile, as it does for
    // pipe.exe. Their rows expect kDevice, which proves that the name is judged first.
    fake.files.devices = {L"C:\\x\\pipe.exe", L"C:\\Tools\\COM1.exe", L"C:\\Tools\\nul.exe"};
    // Not empty at the start, so that a row expecting no path fails unless FindCommand clears the
    // string itself.
    std::wstring program = L"unset";
    EXPECT_EQ(FindCommand(c.name, &program), c.found);
    EXPECT_EQ(program, c.program);
  }
}

// Only the last part of a path counts, after a backslash, a slash or a drive's colon, and of that
// only what precedes the first dot, without trailing blanks and in either case. So `nul.txt.exe`
// is judged as `nul`, while `C:\CON\tool.exe` is judged as `tool`. The digit after COM or LPT must
// be a single one, and COM0 is no device.
TEST(IsDeviceName, TellsTheNamesThatWindowsOpensAsDevices) {
  const struct {
    const wchar_t* name;
    bool device;
  } cases[] = {
      {L"CON", true},
      {L"con", true},
      {L"PRN", true},
      {L"AUX", true},
      {L"NUL", true},
      {L"COM1", true},
      {L"com9", true},
      {L"LPT1", true},
      {L"lpt9", true},
      {L"CONIN$", true},
      {L"conout$", true},
      {L"CON.exe", true},
      {L"nul.txt.exe", true},
      {L"CON .exe", true},
      {L"C:\\Windows\\NUL", true},
      {L".\\aux.com", true},
      {L"x/prn.exe", true},
      {L"C:con", true},
      {L"COM0", false},
      {L"COM10", false},
      {L"LPT", false},
      {L"CONSOLE", false},
      {L"nully.exe", false},
      {L"xcon", false},
      {L"CON\\x.exe", false},
      {L"C:\\CON\\tool.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    // There is no Row here to name the failing case, so the name goes into the message.
    EXPECT_EQ(IsDeviceName(c.name), c.device) << testing::PrintToString(std::wstring(c.name));
  }
}

// The kind comes from the contents: the file has the same name in each row, without an extension
// that could give a hint.
TEST(DescribeFile, SaysWhatAFileThatIsNotAProgramIs) {
  const struct {
    // Some literals below are split after a hex escape because \x takes in every hex digit that
    // follows: unsplit, the E of ELF would become part of the \x7F before it.
    std::string bytes;
    const wchar_t* kind;
  } cases[] = {
      {"PK\x03\x04rest", L"a zip archive"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest",
       L"a compound file, such as an installer package or an Office document"},
      {"%PDF-1.7", L"a PDF document"},
      {"echo hello\r\n", L"a text file"},
      {"\xFF\xFE"
       "a\0",
       L"a text file"},
      {std::string("\x7F"
                   "ELF\x02\x01",
                   6),
       L"a file that does not begin as a Windows program does"},
      {"", L"an empty file"},
  };
  for (const auto& c : cases) {
    const Row row(c.bytes);
    fake.files.byPath = {{L"C:\\x\\file", c.bytes}};
    // The wstring makes this a comparison of text, since c.kind is a bare pointer.
    EXPECT_EQ(std::wstring(DescribeFile(L"C:\\x\\file")), c.kind);
  }
}

}  // namespace
