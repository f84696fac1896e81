// What a file or a pipe gets of the text that buttonlid prints.
#include <gtest/gtest.h>

#include <string>

#include "utf16.h"

namespace {

// UTF-8 as a file or a pipe gets it: ASCII as it is, each other character whole, and half of a
// pair, which UTF-8 cannot hold, as U+FFFD.
TEST(Utf8Bytes, IsEachCharacterWholeAndASCIIAsItIs) {
  const auto units = [](std::initializer_list<unsigned> list) {
    std::wstring text;
    for (const unsigned unit : list) text += static_cast<wchar_t>(unit);
    return text;
  };
  const struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"", ""},
      {L"show\n00331111\n", "show\n00331111\n"},
      {units({0x7F, 0x80}), "\x7F\xC2\x80"},
      {units({0xC9, L'q', 0xE9}), "\xC3\x89q\xC3\xA9"},  // Équilibré's letters
      {units({0x7FF, 0x800}), "\xDF\xBF\xE0\xA0\x80"},
      {units({0x0431, 0x65E5, 0xFFFF}), "\xD0\xB1\xE6\x97\xA5\xEF\xBF\xBF"},
      {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
      {units({0xD83D, L'x'}), "\xEF\xBF\xBDx"},
      {units({L'x', 0xDE00}), "x\xEF\xBF\xBD"},
      {units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {units({0xD83D}), "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Bytes(c.text), c.bytes) << testing::PrintToString(c.text);
  }
}

}  // namespace
