/*
 * Drives json_text_writer by hand through one nested value and compares its text with the JSON
 * library's dump at three indents.
 */
#include "store/json_text_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Containers that the metrics document never holds empty, nested in either kind.
TEST(JsonTextWriter, WritesTheLibrarysLayoutForEmptyAndNestedContainers) {
  const json value = json::parse(R"({"a": {}, "b": [[], {}, {"c": [1, "x"]}], "d": -1})");
  for (const int indent : {0, 2, 4}) {
    json_text_writer writer(indent);
    writer.begin_object();
    // The library keeps object keys sorted, so the calls must name a, b and d in this order for
    // the texts to match. Empty containers stay {} and [] at each indent.
    writer.key("a");
    writer.begin_object();
    writer.end_object();
    writer.key("b");
    writer.begin_array();
    writer.begin_array();
    writer.end_array();
    writer.begin_object();
    writer.end_object();
    writer.begin_object();
    writer.key("c");
    writer.begin_array();
    writer.integer(1);
    writer.string("x");
    writer.end_array();
    writer.end_object();
    writer.end_array();
    writer.key("d");
    writer.integer(-1);
    writer.end_object();
    EXPECT_EQ(value.dump(indent, ' ', false), writer.take()) << "indent " << indent;
  }
}

}  // namespace
