// The tests' JSON reader: the comparisons of status --json stand on it, so a value that it reads
// wrong, or text that it takes for JSON when no script's parser would, hides a fault.
#include "json_reader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds literal text to ParsedJson and compares the tree it returns with values built by Json's
// own factories, or by kind where no factory exists, as for arrays and objects. Valid text must
// give equal values; text that is not JSON must give kMissing and one reported failure, which the
// last test catches so that it does not fail itself.
TEST(JsonReader, ReadsEveryKindOfValue) {
  const Json value = ParsedJson(
      " {\"n\": -12.5e1, \"pid\": 500, \"t\": true, \"f\": false, \"none\": null,\n"
      "  \"list\": [1, \"two\", [], {}], \"empty\": \"\"}\n");
  EXPECT_EQ(value["n"], Json::Number(-125));
  EXPECT_EQ(value["pid"], Json::Number(500));
  EXPECT_EQ(value["t"], Json::Bool(true));
  EXPECT_EQ(value["f"], Json::Bool(false));
  EXPECT_EQ(value["none"], Json::Null());
  EXPECT_EQ(value["list"].size(), 4u);
  EXPECT_EQ(value["list"][1], Json::String("two"));
  EXPECT_EQ(value["list"][2].kind(), Json::Kind::kArray);
  EXPECT_EQ(value["list"][3].kind(), Json::Kind::kObject);
  EXPECT_EQ(value["empty"], Json::String(""));
  EXPECT_EQ(value["absent"].kind(), Json::Kind::kMissing);
  // operator== refuses kMissing on either side, so even the same missing value differs from
  // itself; a test has to ask for kind() to see that something is absent.
  EXPECT_NE(value["absent"], value["absent"]) << "what is not there equals nothing";
  // The list has four items, so index 4 is the first past its end.
  EXPECT_EQ(value["list"][4].kind(), Json::Kind::kMissing);
}

TEST(JsonReader, ComparesValuesWhateverTheOrderOfTheKeysAndTheSpacing) {
  EXPECT_EQ(ParsedJson("{\"a\": 1, \"b\": [true, null]}"),
            ParsedJson("{\"b\":[true,null],\"a\":1}"));
  EXPECT_NE(ParsedJson("{\"a\": 1}"), ParsedJson("{\"a\": 2}"));
  EXPECT_NE(ParsedJson("{\"a\": 1}"), ParsedJson("{\"a\": 1, \"b\": 1}"));
  EXPECT_NE(ParsedJson("[1, 2]"), ParsedJson("[2, 1]")) << "an array keeps its order";
  EXPECT_NE(ParsedJson("{\"a\": \"1\"}"), ParsedJson("{\"a\": 1}"));
  // Both sides hold the default false in boolean_, so only the kind tells them apart.
  EXPECT_NE(ParsedJson("{\"a\": null}"), ParsedJson("{\"a\": false}"));
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairs) {
  const struct {
    const char* json;
    std::string text;  // UTF-8
  } cases[] = {
      {"\"x \\\"a b\\\" C:\\\\dir\\\\\"", "x \"a b\" C:\\dir\\"},
      {"\"\\/\\b\\f\\n\\r\\t\"", "/\b\f\n\r\t"},
      {"\"tab\\u0009\\u000A\"", "tab\t\n"},
      {"\"\\u00e9t\\u00e9 \\u043a\"", "\xC3\xA9t\xC3\xA9 \xD0\xBA"},
      {"\"\\u20ac\"", "\xE2\x82\xAC"},
      {"\"a\\ud83d\\ude00\"", "a\xF0\x9F\x98\x80"},
      {"\"\\ufffd\"", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // For the pair d83d, de00 the parser adds 0x10000, 0x3D shifted left by 10 and 0x200, which
    // makes 0x1F600, in UTF-8 F0 9F 98 80.
    EXPECT_EQ(ParsedJson(c.json), Json::String(c.text)) << c.json;
  }
}

// What is not JSON reads as missing, and fails the test that reads it.
TEST(JsonReader, TakesNothingThatIsNotJson) {
  for (const char* text : {"",
                           "{",
                           "{\"a\" 1}",
                           "{\"a\": 1,}",
                           "[1 2]",
                           "{\"a\": 1} x",
                           "01",
                           "1.",
                           "-",
                           "+1",
                           "\"a",
                           "\"\\x\"",
                           "\"\\u12\"",
                           "\"\\ud83d\"",
                           "\"\\ud83dx\"",
                           "\"\\ude00\"",
                           "\"\\ud83d\\u0041\"",
                           "\"tab\there\"",
                           "tru",
                           "{\"a\": 1, \"a\": 2}",
                           "{a: 1}"}) {
    // The macro wants exactly one failure, with these words in it. The parser reports only its
    // first, as Fail clears ok_; were the kind not kMissing, the inner EXPECT_EQ would add a
    // second and the row would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ParsedJson(text).kind(), Json::Kind::kMissing) << text,
                            "not JSON");
  }
}

}  // namespace
