#include "run_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = RunLine::Kind;

TEST(ParseRunLine, ReadsRunsOptionsAndLeavesTheCommandAsTyped) {
  const struct {
    const wchar_t* line;
    Kind kind;
    bool quiet;
    bool display;
    const wchar_t* command;
    const wchar_t* program;
  } cases[] = {
      {L"buttonlid.exe run x", Kind::kRequest, false, false, L"x", L"x"},
      {L"\"C:\\Program Files\\buttonlid\\buttonlid.exe\" run x /y", Kind::kRequest, false, false,
       L"x /y", L"x"},
      {L"b run --quiet --display setup.exe /quiet", Kind::kRequest, true, true, L"setup.exe /quiet",
       L"setup.exe"},
      {L"b \"run\" --display -- --x --quiet", Kind::kRequest, false, true, L"--x --quiet", L"--x"},
      {L"b run   x   a\t\tb  ", Kind::kRequest, false, false, L"x   a\t\tb  ", L"x"},
      {L"b run \"C:\\My Apps\\x.exe\" \"a b\"", Kind::kRequest, false, false,
       L"\"C:\\My Apps\\x.exe\" \"a b\"", L"C:\\My Apps\\x.exe"},
      {L"b run x --quiet", Kind::kRequest, false, false, L"x --quiet", L"x"},
      {L"b run x /?", Kind::kRequest, false, false, L"x /?", L"x"},
      {L"b run /?", Kind::kHelp, false, false, L"", L""},
      {L"b run --quiet -h", Kind::kHelp, true, false, L"", L""},
      {L"b run --help x", Kind::kHelp, false, false, L"", L""},
      {L"b run", Kind::kUsage, false, false, L"", L""},
      {L"b run --quiet", Kind::kUsage, true, false, L"", L""},
      {L"b run --   ", Kind::kUsage, false, false, L"", L""},
      {L"b run --quite x", Kind::kRefused, false, false, L"", L""},
      {L"b run -x", Kind::kRefused, false, false, L"", L""},
      {L"b run - x", Kind::kRefused, false, false, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const RunLine line = ParseRunLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.options.quiet, c.quiet);
    EXPECT_EQ(line.options.display, c.display);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.program, c.program);
    EXPECT_EQ(line.refusal.empty(), c.kind != Kind::kRefused);
  }
}

}  // namespace
