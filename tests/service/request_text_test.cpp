/*
 * Checks the text form in which received bytes reach the log. A table pairs raw input with the
 * exact expected output, and one loop passes the rows through escape_for_log. The rows cover
 * control bytes, malformed UTF-8, invisible or reordering characters together with their harmless
 * neighbours, and the cut at logged_request_bytes.
 */
#include "service/request_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using metrics::escape_for_log;
using metrics::logged_request_bytes;

// what labels a failure. text is a std::string so that it can contain a NUL byte, and logged is
// the complete expected output, including the note about the length when the text is cut.
struct escape_case {
  const char* what;
  std::string text;
  std::string logged;
};

// The longest text that is logged without a cut: 4096 bytes, since one byte more is reported as
// 4097.
const std::string cut = std::string(logged_request_bytes, 'a');

// Catches a byte or character that could end a log line, reorder it, drive a terminal or read back
// ambiguously reaching the log as it is, a character that is fine being mangled, and a long text
// logged whole.
TEST(EscapeForLog, EscapesControlBytesBackslashAndWhatIsNotUtf8AndCutsLongTexts) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\xC3A" would
  // be one escape, not the byte C3 and the letter A. In the row across the limit, 4095 letters are
  // followed by a three-byte character and a z, 4099 bytes in all. The character would fill bytes
  // 4096 to 4098, so it is dropped whole and 4095 letters remain before the note.
  const escape_case cases[] = {
      {"printable ASCII", "json=Ab0+/= ~", "json=Ab0+/= ~"},
      {"empty", "", ""},
      {"line feed, carriage return, tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"other control bytes", "\x01\x1B[2J\x1F\x7F", "\\x01\\x1B[2J\\x1F\\x7F"},
      {"a backslash itself", R"(a\nb\\)", R"(a\\nb\\\\)"},
      {"UTF-8 of two, three and four bytes", "\xC3\x84 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\x84 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"bytes that never start a character", "\xFF\xFE\xC0\xC1\xF5", "\\xFF\\xFE\\xC0\\xC1\\xF5"},
      {"stray continuation byte", "a\x80z", "a\\x80z"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF",
       "\\xC0\\xAF\\xE0\\x80\\xAF\\xF0\\x80\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"lead byte before ASCII",
       "\xC3"
       "A",
       "\\xC3A"},
      {"character cut at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
      {"C1 controls: first, NEL, CSI, last", "a\xC2\x80\xC2\x85\xC2\x9B[2J\xC2\x9Fz",
       "a\\xC2\\x80\\xC2\\x85\\xC2\\x9B[2J\\xC2\\x9Fz"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9c"},
      {"bidirectional embeddings and overrides U+202A to U+202E",
       "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
       "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD\\xE2\\x80\\xAE"},
      {"bidirectional isolates U+2066 to U+2069",
       "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
      {"bidirectional marks U+061C, U+200E, U+200F",
       "a\xD8\x9C"
       "b\xE2\x80\x8E"
       "c\xE2\x80\x8F"
       "d",
       "a\\xD8\\x9Cb\\xE2\\x80\\x8Ec\\xE2\\x80\\x8Fd"},
      {"neighbours of the marks stay: U+061B, U+061D, U+200D, U+2010",
       "\xD8\x9B\xD8\x9D\xE2\x80\x8D\xE2\x80\x90", "\xD8\x9B\xD8\x9D\xE2\x80\x8D\xE2\x80\x90"},
      {"neighbours of the escaped ranges stay: U+00A0, U+2027, U+202F, U+2065, U+206A",
       "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      {"exactly the limit", cut, cut},
      {"one byte more", cut + "b", cut + " ... (4097 bytes)"},
      {"a 64 KiB body", std::string(65536, 'a'), cut + " ... (65536 bytes)"},
      {"a character across the limit is left out", cut.substr(1) + "\xE2\x82\xAC" + "z",
       cut.substr(1) + " ... (4099 bytes)"},
      {"the limit counts received bytes", std::string(logged_request_bytes + 2, '\n'),
       [] {
         // Of 4098 line feeds the first 4096 are kept and each becomes two characters. The logged
         // part is thus 8192 characters long, which shows that the limit applies before escaping
         // and not to the output.
         std::string escaped;
         for (std::size_t i = 0; i < logged_request_bytes; ++i) escaped += "\\n";
         return escaped + " ... (4098 bytes)";
       }()},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share one EXPECT.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.logged, escape_for_log(c.text));
  }
}

}  // namespace
