/*
 * Checks the reply document built from call results, and the errors that keep a reply from being
 * made. The table tests encipher with make_response and decrypt again with the same key, so they
 * compare the exact text a peer would read. The hook tests convert the result types through
 * nlohmann::json directly, without the cipher. The remaining tests pin which exception leaves
 * make_response for bad output text, a name that is not UTF-8, or an empty key.
 */
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/cipher.h"
#include "service/jsonrpc.h"

namespace {

const std::string key = "reply key";

// The reply text as a peer holding the key reads it.
std::string reply_text(const std::vector<call_result>& results) {
  // Comparing the decrypted text and not a parsed document keeps member order, blanks and escapes
  // visible to the tests.
  return decrypt(key, make_response(key, results));
}

// Indented and with its members out of order on purpose. The reply must contain it parsed and
// dumped again: no blanks, and names in byte order, so "Age" comes first because capitals sort
// before small letters.
const std::string indented_document = R"({
  "version": "1.0.0.0",
  "counters": {
    "requests": 12,
    "bytes": 3
  },
  "Age": 5
})";

// name also becomes the test's name, so it may hold letters, digits and underscores only and must
// be unique. text is the whole decrypted reply.
struct reply_case {
  std::string name;
  std::vector<call_result> results;
  std::string text;
};

// An error_result without a name leaves the member "name" out instead of writing null. The largest
// code, 0xFFFFFFFF, must appear as 4294967295; a detour through a signed 32-bit integer would
// print -1.
std::vector<reply_case> reply_cases() {
  return {
      {"NoReadableCall",
       {error_result{3, std::nullopt}},
       R"({"Mirvestan.Metrics":[{"error":3,"output":{}}]})"},
      {"NoResults", {}, R"({"Mirvestan.Metrics":[]})"},
      {"GetMetricsThenNotImplemented",
       {get_metrics_result{0, indented_document}, error_result{1, "Foo"}},
       R"({"Mirvestan.Metrics":[{"@name":"GetMetrics","error":0,"output":)"
       R"({"Age":5,"counters":{"bytes":3,"requests":12},"version":"1.0.0.0"}},)"
       R"({"error":1,"name":"Foo","output":{}}]})"},
      {"UnreadParameters",
       {get_metrics_result{3, "{}"}},
       R"({"Mirvestan.Metrics":[{"@name":"GetMetrics","error":3,"output":{}}]})"},
      {"NonAsciiNameKeptAsUtf8",
       {error_result{1,
                     "Gr\xc3\xb6\xc3\x9f"
                     "e"}},
       "{\"Mirvestan.Metrics\":[{\"error\":1,\"name\":\"Gr\xc3\xb6\xc3\x9f"
       "e\",\"output\":{}}]}"},
      {"QuoteLineBreakAndControlEscaped",
       {error_result{1, "a\"b\nc\\d\x01"}},
       R"({"Mirvestan.Metrics":[{"error":1,"name":"a\"b\nc\\d\u0001","output":{}}]})"},
      {"LargestCodeStaysUnsigned",
       {error_result{0xFFFFFFFFu, std::nullopt}},
       R"({"Mirvestan.Metrics":[{"error":4294967295,"output":{}}]})"},
  };
}

void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }

class ReplyTextTest : public ::testing::TestWithParam<reply_case> {};

// Catches members out of order, blanks or line breaks, escaped UTF-8 and codes gone negative.
TEST_P(ReplyTextTest, WritesCompactReplyDocument) {
  EXPECT_EQ(reply_text(GetParam().results), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTextTest, ::testing::ValuesIn(reply_cases()),
                         [](const auto& info) { return info.param.name; });

// The hooks must be found by the library itself, not only when called by name.
TEST(ReplyHooksTest, LibraryConversionsUseTheHooks) {
  // The assignment names no hook, so it tests that the library finds the conversion by
  // argument-dependent lookup on the type.
  nlohmann::json j = error_result{1, "Foo"};
  EXPECT_EQ(j, nlohmann::json::parse(R"({"error":1,"name":"Foo","output":{}})"));
  // The output is given as text but must arrive as a nested object, not as a JSON string.
  j = get_metrics_result{0, R"({"a": 1})"};
  EXPECT_EQ(j, nlohmann::json::parse(R"({"@name":"GetMetrics","error":0,"output":{"a":1}})"));
  const std::vector<call_result> results{error_result{3, std::nullopt}};
  // The library can turn a vector into a plain array by itself. Getting the object with the
  // "Mirvestan.Metrics" member shows that the hook for the whole list is preferred.
  j = results;
  EXPECT_EQ(j, nlohmann::json::parse(R"({"Mirvestan.Metrics":[{"error":3,"output":{}}]})"));
}

// Under LeakSanitizer this also catches a partly built reply left behind by the throwing hook.
TEST(MakeResponseTest, OutputThatIsNoJsonTextThrowsParseError) {
  // A complete object followed by a stray x: the parser has to insist on the end of the text and
  // not stop after the first value.
  const std::vector<call_result> results{get_metrics_result{0, R"({"a": 1} x)"}};
  EXPECT_THROW(make_response(key, results), nlohmann::json::parse_error);
}

TEST(MakeResponseTest, InvalidUtf8NameThrowsTypeError316) {
  // The byte FF cannot occur in UTF-8. Nothing checks the name while the tree is built; the
  // library refuses it when it dumps the string.
  const std::vector<call_result> results{error_result{1, "bad\xff"}};
  try {
    make_response(key, results);
    // Without this line the test would pass silently if nothing were thrown. The try block is
    // needed because EXPECT_THROW does not show the exception's id.
    ADD_FAILURE() << "no exception";
  } catch (const nlohmann::json::type_error& e) {
    EXPECT_EQ(e.id, 316);
  }
}

// The reply's tree meets every output's parse error before its dump meets a bad name.
TEST(MakeResponseTest, ParseErrorOfALaterOutputComesBeforeTheTypeErrorOfAName) {
  // The bad name stands first and the truncated output second, so the order of the results alone
  // would suggest the type error.
  const std::vector<call_result> results{error_result{1, "bad\xff"},
                                         get_metrics_result{0, R"({"a": )"}};
  EXPECT_THROW(make_response(key, results), nlohmann::json::parse_error);
}

TEST(MakeResponseTest, EmptyKeyThrowsInsteadOfSendingPlainText) {
  EXPECT_THROW(make_response("", {error_result{3, std::nullopt}}), std::runtime_error);
}

}  // namespace
