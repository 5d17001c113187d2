#include "service/normalize_body.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct body_case {
  const char* what;
  std::string body;
  std::string expected;
};

// Each row names the fault it would catch if the decoder drifted from how peers are answered.
const body_case kCases[] = {
    {"plain text passes", "abc", "abc"},
    {"one final & is dropped", "abc&", "abc"},
    {"of two final & only the last goes", "abc&&", "abc&"},
    {"an escaped final & stays", "abc%26", "abc&"},
    {"a lone & becomes empty", "&", ""},
    {"+ is not a blank", "a+b", "a+b"},
    {"escapes in upper case", "%2B%2F%3D", "+/="},
    {"escapes in lower case", "%2b%2f%3d", "+/="},
    {"% at the end is dropped", "ab%", "ab"},
    {"% with one byte after it is dropped", "ab%4", "ab"},
    {"& is dropped before a short escape is looked at", "ab%4&", "ab"},
    {"two non-digits end the decoding", "ab%zzcd", "ab"},
    {"a second % is no digit", "ab%%41cd", "ab"},
    {"two blanks are no number", "ab%  cd", "ab"},
    {"a sign without digit is no number", "ab%- cd", "ab"},
    {"one digit then a non-digit appends it and ends", "ab%4zcd", "ab\x04"s},
    {"leading blank before a digit is skipped", "ab% 4cd",
     "ab\x04"
     "cd"s},
    {"a plus sign is taken", "ab%+4cd",
     "ab\x04"
     "cd"s},
    {"minus one is byte 0xFF", "ab%-1cd",
     "ab\xFF"
     "cd"s},
    {"minus f is byte 0xF1", "ab%-fcd",
     "ab\xF1"
     "cd"s},
    {"0x reads the zero and ends", "ab%0xcd", "ab\0"s},
    {"an escaped tab is removed as white space", "ab%09cd", "abcd"},
    {"an escaped line feed is removed", "ab%0Acd", "abcd"},
    {"an escaped blank is removed", "ab%20cd", "abcd"},
    {"a zero byte stays", "a%00b", "a\0b"s},
    {"high bytes stay",
     "a\x80\xFF"
     "b",
     "a\x80\xFF"
     "b"},
    {"every C white space is removed", "a b\r\nc\td\v\fe", "abcde"},
    {"text after json= is kept", "json=abc", "abc"},
    {"fields around json= stay after it", "x=1&json=abc&y=2", "abc&y=2"},
    {"json= is found inside a word", "xjson=abc", "abc"},
    {"json= made by an escape counts", "json%3Dabc", "abc"},
    {"only the first json= counts", "json=a json=b", "ajson=b"},
    {"no json= keeps the whole decoded text", "a%41b", "aAb"},
};

TEST(NormalizeBody, DecodesEscapesFieldAndWhiteSpaceExactly) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text = c.body;
    normalize_body(text);
    EXPECT_EQ(c.expected, text);
  }
}

TEST(NormalizeBody, EmptyTextStaysEmpty) {
  std::string text;
  normalize_body(text);
  EXPECT_EQ("", text);
}

}  // namespace
