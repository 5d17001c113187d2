#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/compact_json.h"
#include "store/data.h"
#include "store/document.h"

namespace {

using nlohmann::json;

std::string library_compact(const std::string& text) {
  return json::parse(text).dump(-1, ' ', false, json::error_handler_t::strict);
}

// A record's document as the "GetMetrics" call renders it.
std::string rendered_document(const std::string& feature) {
  metrics::data record;
  record.version = "2.5.0.1";
  record.active_features = {"Alpha", "beta", feature};
  record.cache_hits.store(-7);
  record.product_total.store(123456789012345678);
  return metrics::to_string(record, false);
}

struct compact_case {
  std::string name;
  std::string text;
  bool copied;  // false: the caller must go through the library's tree
};

std::vector<compact_case> compact_cases() {
  return {
      {"RenderedMetricsDocument", rendered_document("gamma"), true},
      {"NestedWithBlanksAndLineEnds", "{ \"a\" : [0, {\"b\": [ ] , \"c\":{}}],\r\n\t\"d\": null }",
       true},
      {"Scalars", R"([true, false, null, -123456789012345678, 123456789012345678, "x y", ""])",
       true},
      {"TopLevelNumber", " 42 ", true},
      {"KeysInByteOrderUpperCaseFirst", R"({"Age": 5, "age": 6})", true},
      {"KeysOutOfOrder", R"({"version": 1, "Age": 5})", false},
      {"DuplicateKey", R"({"a": 1, "a": 2})", false},
      {"FloatReformatted", R"({"a": 1.50})", false},
      {"ExponentReformatted", R"([1E2])", false},
      {"NegativeZeroWrittenAsZero", "[-0]", false},
      {"NineteenDigits", "[1234567890123456789]", false},
      {"EscapedString", R"({"a": "\u0041"})", false},
      {"NonAsciiString",
       rendered_document("gr\xc3\xb6\xc3\x9f"
                         "e"),
       false},
      {"KeyThatNeedsAnEscape", R"({"a\nb": 1})", false},
      {"DeeperThanTheLimit", std::string(65, '[') + std::string(65, ']'), false},
  };
}

void PrintTo(const compact_case& c, std::ostream* os) { *os << c.name; }

class CompactJsonTest : public ::testing::TestWithParam<compact_case> {};

// Catches any byte that differs from what the reply wrote when it parsed the text and dumped it.
TEST_P(CompactJsonTest, CopiesOnlyWhatTheLibraryWouldWriteAlike) {
  std::string out = "[prefix]";
  const bool copied = append_compact_json(out, GetParam().text);
  EXPECT_EQ(copied, GetParam().copied);
  EXPECT_EQ(out, copied ? "[prefix]" + library_compact(GetParam().text) : "[prefix]");
}

INSTANTIATE_TEST_SUITE_P(Texts, CompactJsonTest, ::testing::ValuesIn(compact_cases()),
                         [](const auto& info) { return info.param.name; });

// What the library refuses must reach its parser, which throws the error the reply reports.
TEST(CompactJsonErrorTest, TextThatIsNoJsonIsLeftToTheLibrary) {
  for (const std::string text : {"", "{", R"({"a": 1} x)", R"({"a" 1})", "[1,]", R"({"a":1,})",
                                 "[01]", "[-]", "[tru]", "[1 2]", "\"open"}) {
    EXPECT_THROW((void)json::parse(text).dump(), json::parse_error) << text;
    std::string out = "kept";
    EXPECT_FALSE(append_compact_json(out, text)) << text;
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
