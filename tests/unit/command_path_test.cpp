#include "command_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

TEST(UnquotedPathLength, FindsTheLongestPathWhoseQuotesWereForgotten) {
  const struct {
    std::vector<std::wstring> files;
    std::vector<const wchar_t*> arguments;
    int words;
    const wchar_t* path;
  } cases[] = {
      {{L"C:\\Tools\\My Apps\\x.exe"},
       {L"C:\\Tools\\My", L"Apps\\x.exe", L"arg"},
       2,
       L"C:\\Tools\\My Apps\\x.exe"},
      {{L"C:\\Tools\\My Apps\\x.exe"},
       {L"C:\\Tools\\My", L"Apps\\x", L"arg"},
       2,
       L"C:\\Tools\\My Apps\\x"},
      {{L"C:\\Tools\\My Apps\\x.exe", L"C:\\Tools\\My.exe"},
       {L"C:\\Tools\\My", L"Apps\\x.exe"},
       2,
       L"C:\\Tools\\My Apps\\x.exe"},
      {{L"a b", L"a b c"}, {L"a", L"b", L"c"}, 3, L"a b c"},
      {{L"setup.exe"}, {L"setup.exe", L"/quiet"}, 0, L""},  // one word is no forgotten quote
      {{}, {L"C:\\Tools\\My", L"Apps\\x.exe"}, 0, L""},
  };
  for (const auto& c : cases) {
    fake = FakePlatform{};
    fake.files = c.files;
    wchar_t path[64] = L"";
    const int words =
        UnquotedPathLength(static_cast<int>(c.arguments.size()), c.arguments.data(), path, 64);
    EXPECT_EQ(words, c.words) << testing::PrintToString(c.arguments);
    if (c.words > 0) {
      EXPECT_EQ(std::wstring(path), c.path);
    }
  }
}

TEST(FindCommand, LooksInTheFoldersOfPathOnlyAndTriesComThenExe) {
  const std::wstring path = L"C:\\Tools;\"C:\\Program Files\\App\";.;relative;C:\\Windows\\";
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> files;
    CommandFound found;
    const wchar_t* program;
  } cases[] = {
      {L"tool", {L"C:\\Tools\\tool.exe"}, CommandFound::kFound, L"C:\\Tools\\tool.exe"},
      {L"tool",
       {L"C:\\Tools\\tool.exe", L"C:\\Tools\\tool.com"},
       CommandFound::kFound,
       L"C:\\Tools\\tool.com"},
      {L"tool.exe", {L"C:\\Tools\\tool.exe"}, CommandFound::kFound, L"C:\\Tools\\tool.exe"},
      {L"tool", {L"C:\\Tools\\tool"}, CommandFound::kNotFound, L""},  // no extension to run
      {L"app",
       {L"C:\\Program Files\\App\\app.exe", L"C:\\Windows\\app.exe"},
       CommandFound::kFound,
       L"C:\\Program Files\\App\\app.exe"},  // the first folder wins
      {L"win", {L"C:\\Windows\\win.exe"}, CommandFound::kFound, L"C:\\Windows\\win.exe"},
      // Never the current folder, nor a relative folder of PATH, for a bare name.
      {L"hostname",
       {L"hostname.exe", L".\\hostname.exe", L"relative\\hostname.exe"},
       CommandFound::kInCurrentFolder,
       L""},
      {L"hostname",
       {L"hostname.exe", L"C:\\Windows\\hostname.exe"},
       CommandFound::kFound,
       L"C:\\Windows\\hostname.exe"},
      {L".\\hostname", {L".\\hostname.exe"}, CommandFound::kFound, L".\\hostname.exe"},
      {L"sub/x.exe", {L"sub/x.exe"}, CommandFound::kFound, L"sub/x.exe"},
      {L"C:\\x\\y.exe", {L"C:\\x\\y.exe"}, CommandFound::kFound, L"C:\\x\\y.exe"},
      {L"C:\\x.y\\z", {L"C:\\x.y\\z.exe"}, CommandFound::kFound, L"C:\\x.y\\z.exe"},
      {L"build.cmd", {L"C:\\Tools\\build.cmd"}, CommandFound::kBatchFile, L"C:\\Tools\\build.cmd"},
      {L"C:\\x\\show-arg.BAT",
       {L"C:\\x\\show-arg.BAT"},
       CommandFound::kBatchFile,
       L"C:\\x\\show-arg.BAT"},
      {L"nothing", {}, CommandFound::kNotFound, L""},
  };
  for (const auto& c : cases) {
    fake = FakePlatform{};
    fake.searchPath = path;
    fake.files = c.files;
    wchar_t program[128];
    EXPECT_EQ(FindCommand(c.name, program, 128), c.found) << testing::PrintToString(c.files);
    EXPECT_EQ(std::wstring(program), c.program) << testing::PrintToString(c.files);
  }
}

}  // namespace
