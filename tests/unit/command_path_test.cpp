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

}  // namespace
