#include "command_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandText, TheProgramNameEndsAtABlankOutsideQuotes) {
  const struct {
    const wchar_t* line;
    const wchar_t* name;
    const wchar_t* rest;
  } cases[] = {
      {L"buttonlid.exe run x", L"buttonlid.exe", L" run x"},
      {L"\"C:\\Program Files\\buttonlid\\buttonlid.exe\" run",
       L"C:\\Program Files\\buttonlid\\buttonlid.exe", L" run"},
      {L"C:\\\"Program Files\"\\b.exe\trun", L"C:\\Program Files\\b.exe", L"\trun"},
      {L"C:\\dir\\\" x", L"C:\\dir\\ x", L""},  // no escapes in a program name
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring name;
    const wchar_t* rest = ProgramNameWord(c.line, &name);
    EXPECT_EQ(name, c.name) << testing::PrintToString(std::wstring(c.line));
    EXPECT_EQ(std::wstring(rest), c.rest) << testing::PrintToString(std::wstring(c.line));
  }
}

TEST(CommandText, ArgumentsFollowTheRulesOfTheStartUpCode) {
  const struct {
    const wchar_t* text;
    const wchar_t* argument;
    const wchar_t* rest;
  } cases[] = {
      {L"run x", L"run", L" x"},
      {L"\"run\" x", L"run", L" x"},
      {L"\"two words\" x", L"two words", L" x"},
      {L"a\\\\b c", L"a\\\\b", L" c"},              // backslashes not before a quote are literal
      {L"a\\\"b c", L"a\"b", L" c"},                // an odd one makes the quote literal
      {L"a\\\\\\\"b c", L"a\\\"b", L" c"},          // three: one backslash, then a literal quote
      {L"\"C:\\dir\\\\\" x", L"C:\\dir\\", L" x"},  // a pair before the closing quote
      {L"\"\" x", L"", L" x"},
      {L"\"a\"\"b\" x", L"a\"b", L" x"},  // "" within quotes is a quote
      {L"a\"b c\"d e", L"ab cd", L" e"},
      {L"--quiet\t-- x", L"--quiet", L"\t-- x"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring argument;
    const wchar_t* rest = ArgumentWord(c.text, &argument);
    EXPECT_EQ(argument, c.argument) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(std::wstring(rest), c.rest) << testing::PrintToString(std::wstring(c.text));
  }
  EXPECT_EQ(std::wstring(SkipBlanks(L" \t x ")), L"x ");
}

}  // namespace
