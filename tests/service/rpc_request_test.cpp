/*
 * Checks how the text of a request becomes a list of calls, and what is logged when it is refused.
 * A row gives the request, the expected calls and the expected log lines; the parameterised test
 * turns the parsed calls into short descriptions and compares both lists in order. Calls for
 * unknown methods are kept as results, whereas a malformed request yields an empty list. The last
 * tests call from_json and the parameter hook directly, below the point where parse_commands
 * catches the library's exceptions.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/jsonrpc.h"
#include "tests/support/log_capture.h"

namespace {

// Turns a call into text so that a mismatch is readable in the test output. Alternative 0 of the
// variant is the name of a method that is not implemented.
std::string describe(const rpc_call& call) {
  if (const auto* name = std::get_if<0>(&call)) return "not implemented: " + *name;
  // Alternative 1 is a GetMetrics call, which tests false when its parameters could not be read.
  return std::get<1>(call) ? "GetMetrics" : "GetMetrics without parameters";
}

std::vector<std::string> describe(const std::vector<rpc_call>& calls) {
  std::vector<std::string> described;
  for (const auto& call : calls) described.push_back(describe(call));
  return described;
}

// The argument is pasted in as raw JSON, so a row can also put null, a number or an object where
// the list of calls belongs.
std::string request_with_calls(const std::string& calls) {
  return R"({"type": "zimro", "data": {"Mirvestan.Metrics": )" + calls + "}}";
}

// Exactly 75 characters long, a length on which the column expected in the TrailingCharacter row
// depends.
const std::string valid_request = request_with_calls(R"([{"@name": "GetMetrics"}])");

// A missing type is logged but does not end the reading: calls can still follow this line.
const std::string missing_type_line =
    R"(error|from_json(): The JSON Request is missing the "type": "zimro" field)";
// A type that is a string but not exactly "zimro" ends the reading before the data is looked at,
// so a missing "data" adds no second line.
const std::string wrong_type_line = "error|from_json(): Failed to parse JSON request";
const std::string missing_name_line =
    "error|from_json(): Invalid JSON Request - the method name cannot be missing";

// The name is expected in its escaped form, so rows with control characters pass the escaped text
// here while their expected call keeps the raw bytes.
std::string not_implemented_line(const std::string& name) {
  return "error|RPC method '" + name + "' is not implemented";
}
// For exceptions of the JSON library, whose own message is quoted. The rows therefore depend on
// the wording of the library's messages.
std::string library_error_line(const std::string& what) {
  return "error|parse_commands(): " + what;
}
// For text that is valid JSON but no request, such as [] or 5, which is quoted back after
// escaping.
std::string not_a_request_line(const std::string& text) {
  return "error|parse_commands(): failed to parse JSON request: " + text;
}

// calls holds the descriptions made by describe. lines must be the complete log, so a row with an
// empty list also states that nothing is logged.
struct request_case {
  std::string name;
  std::string text;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
};

// "Mirvestan.Metrics" is a single member name, not a path through two objects. A call list given
// as an object is read in byte order of its member names, so "a" comes before "b" whatever their
// order in the text. A null or empty list gives no calls and no log line, whereas a string, number
// or boolean is visited as one element without a name and logs one line. If a later element is
// bad, the calls read before it are dropped as well, though their log lines stay.
std::vector<request_case> request_cases() {
  // The library's message up to the type it found; the rows append "number" or "null".
  const std::string not_string_302 = "[json.exception.type_error.302] type must be string, but is ";
  // Columns count from 1 and point at the offending byte. The truncated object has 16 characters,
  // so its end is met at column 17; the x after the 75 characters of valid_request is at column
  // 76; and in the row with the byte FF ten characters come before it, which gives column 11. The
  // parser quotes what it read last, so its messages carry request bytes too and must be escaped
  // like the rest.
  return {
      {"ValidRequest", valid_request, {"GetMetrics"}, {}},
      {"WhiteSpaceAroundRequest", " \n\t" + valid_request + " \r\n", {"GetMetrics"}, {}},
      {"MissingTypeIsReadOn",
       R"({"data": {"Mirvestan.Metrics": [{"@name": "GetMetrics"}]}})",
       {"GetMetrics"},
       {missing_type_line}},
      {"TypeInOtherLetterCaseIgnoresMissingData", R"({"type": "Zimro"})", {}, {wrong_type_line}},
      {"TypeWithTrailingBlank",
       R"({"type": "zimro ", "data": {"Mirvestan.Metrics": [{"@name": "GetMetrics"}]}})",
       {},
       {wrong_type_line}},
      {"TypeNumber",
       R"({"type": 5, "data": {"Mirvestan.Metrics": [{"@name": "GetMetrics"}]}})",
       {},
       {library_error_line(not_string_302 + "number")}},
      {"TypeNull", R"({"type": null})", {}, {library_error_line(not_string_302 + "null")}},
      {"TypeAloneWithoutData",
       R"({"type": "zimro"})",
       {},
       {library_error_line("[json.exception.out_of_range.403] key 'data' not found")}},
      {"DataWithoutCallList",
       R"({"type": "zimro", "data": {"Mirvestan": {"Metrics": []}}})",
       {},
       {library_error_line("[json.exception.out_of_range.403] key 'Mirvestan.Metrics' not found")}},
      {"DataArray",
       R"({"type": "zimro", "data": [{"@name": "GetMetrics"}]})",
       {},
       {library_error_line("[json.exception.parse_error.109] parse error: array index "
                           "'Mirvestan.Metrics' is not a number")}},
      {"DataString",
       R"({"type": "zimro", "data": "Mirvestan.Metrics"})",
       {},
       {library_error_line(
           "[json.exception.out_of_range.404] unresolved reference token 'Mirvestan.Metrics'")}},
      {"LowerCaseMethodName",
       request_with_calls(R"([{"@name": "getmetrics"}])"),
       {"GetMetrics"},
       {}},
      {"UpperCaseMethodName",
       request_with_calls(R"([{"@name": "GETMETRICS"}])"),
       {"GetMetrics"},
       {}},
      {"MethodNameWithTrailingBlankIsNotGetMetrics",
       request_with_calls(R"([{"@name": "GetMetrics "}])"),
       {"not implemented: GetMetrics "},
       {not_implemented_line("GetMetrics ")}},
      {"NameMemberWithCapitalN",
       request_with_calls(R"([{"@Name": "GetMetrics"}])"),
       {},
       {missing_name_line}},
      {"CallWithoutMembers", request_with_calls("[{}]"), {}, {missing_name_line}},
      {"CallsKeepArrayOrder",
       request_with_calls(R"([{"@name": "Foo"}, {"@name": "GetMetrics"}])"),
       {"not implemented: Foo", "GetMetrics"},
       {not_implemented_line("Foo")}},
      {"ObjectCallListInByteOrderOfNames",
       request_with_calls(R"({"b": {"@name": "Foo"}, "a": {"@name": "GetMetrics"}})"),
       {"GetMetrics", "not implemented: Foo"},
       {not_implemented_line("Foo")}},
      {"LaterCallNotAnObjectDropsAll",
       request_with_calls(R"([{"@name": "Foo"}, 5])"),
       {},
       {not_implemented_line("Foo"), missing_name_line}},
      {"LaterNameNotAStringDropsAll",
       request_with_calls(R"([{"@name": "GetMetrics"}, {"@name": 7}])"),
       {},
       {library_error_line(not_string_302 + "number")}},
      {"CallListNull", request_with_calls("null"), {}, {}},
      {"CallListEmptyArray", request_with_calls("[]"), {}, {}},
      {"CallListEmptyObject", request_with_calls("{}"), {}, {}},
      {"CallListString", request_with_calls(R"("x")"), {}, {missing_name_line}},
      {"CallListNumber", request_with_calls("1"), {}, {missing_name_line}},
      {"CallListBoolean", request_with_calls("true"), {}, {missing_name_line}},
      {"EmptyObjectText", "{}", {}, {not_a_request_line("{}")}},
      {"ArrayText", "[]", {}, {not_a_request_line("[]")}},
      {"NumberText", "5", {}, {not_a_request_line("5")}},
      {"NullText", "null", {}, {not_a_request_line("null")}},
      {"TruncatedObject",
       R"({"type": "zimro")",
       {},
       {library_error_line("[json.exception.parse_error.101] parse error at line 1, column 17: "
                           "syntax error while parsing object - unexpected end of input; "
                           "expected '}'")}},
      {"TrailingCharacter",
       valid_request + "x",
       {},
       {library_error_line("[json.exception.parse_error.101] parse error at line 1, column 76: "
                           "syntax error while parsing value - invalid literal; last read: "
                           "'\"GetMetrics\"}]}}x'; expected end of input")}},
      {"CommentRefused",
       R"({"type": "zimro" /* c */})",
       {},
       {library_error_line("[json.exception.parse_error.101] parse error at line 1, column 18: "
                           "syntax error while parsing object - invalid literal; last read: "
                           "'\"zimro\" /'; expected '}'")}},
      {"ExtraMembersIgnored",
       R"({"id": 1, "type": "zimro", "data": {"x": 2, "Mirvestan.Metrics": )"
       R"([{"@name": "GetMetrics", "params": {"since": 0}}]}})",
       {"GetMetrics"},
       {}},
      {"EscapedNonAsciiNameReadAsUtf8",
       request_with_calls(R"([{"@name": "\u00c4nderung"}])"),
       {"not implemented: \xc3\x84nderung"},
       {not_implemented_line("\xc3\x84nderung")}},
      {"MethodNameWithLineBreakAndTerminalEscapeLoggedEscaped",
       request_with_calls(R"([{"@name": "Foo\n\u001b[2J"}])"),
       {"not implemented: Foo\n\x1b[2J"},
       {not_implemented_line(R"(Foo\n\x1B[2J)")}},
      {"TextThatIsNoRequestLoggedEscaped",
       R"(["\\"])"
       "\n",
       {},
       {not_a_request_line(R"(["\\\\"]\n)")}},
      {"BytesThatAreNotUtf8QuotedByTheParserLoggedEscaped",
       "{\"type\": \"\xFF\"}",
       {},
       {library_error_line("[json.exception.parse_error.101] parse error at line 1, column 11: "
                           "syntax error while parsing value - invalid string: ill-formed UTF-8 "
                           "byte; last read: '\"\\xFF'")}},
  };
}

// Names the case instead of dumping its bytes in test listings.
void PrintTo(const request_case& c, std::ostream* os) { *os << c.name; }

class ParseCommandsTest : public ::testing::TestWithParam<request_case> {};

// Catches calls read, dropped or reordered wrongly and refusals logged with the wrong reason.
TEST_P(ParseCommandsTest, ReadsCallsAndLogsRefusals) {
  // The reference stays valid because GoogleTest keeps the parameter alive for the whole test.
  const auto& c = GetParam();
  // Has to exist before parse_commands runs, or the lines would be missed.
  metrics::testing::log_capture log;
  EXPECT_EQ(describe(parse_commands(c.text)), c.calls);
  // Compares the whole log in order: in the row with the later element 5, the line about Foo must
  // precede the one about the missing name.
  EXPECT_EQ(log.lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Requests, ParseCommandsTest, ::testing::ValuesIn(request_cases()),
                         [](const auto& info) { return info.param.name; });

// The reader itself leaves the library's errors to its caller instead of swallowing them.
TEST(RequestReaderTest, ThrowsForUnreachableCallList) {
  metrics::testing::log_capture log;
  // The braces make the object {"type": "zimro"}. Its type is accepted, so the reader goes on to
  // look for "data" and fails there with out_of_range.
  EXPECT_THROW(from_json(nlohmann::json{{"type", "zimro"}}), nlohmann::json::out_of_range);
  // The type is a number, so reading it as a string throws before "data" is looked for.
  EXPECT_THROW(from_json(nlohmann::json{{"type", 1}}), nlohmann::json::type_error);
}

// The parameter hook is the one the library finds for get<>(), so both paths read alike.
TEST(RequestReaderTest, GetMetricsParametersReadThroughTheLibrary) {
  // The unknown member shows that extra content in a call does not make its parameters unreadable.
  const auto call = nlohmann::json::parse(R"({"@name": "GetMetrics", "extra": [1]})");
  EXPECT_NO_THROW(call.get<get_metrics_params>());
  // safe_get reports failure through an empty optional, so a value here means that it found the
  // same hook as get<>() above.
  EXPECT_TRUE(safe_get<get_metrics_params>(call).has_value());
}

}  // namespace
