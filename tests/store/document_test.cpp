/*
 * Checks how a metrics record becomes a JSON document and how a record is restored from one.
 * Rendering is tested through to_string, whose text is compared with golden literals and with the
 * JSON library's own dump, and through to_json, whose tree is read member by member. The restore
 * tests parse a small document, pass it to from_json and look at what the record holds afterwards.
 * Each test builds its own records, so their order does not matter. The age depends on the steady
 * clock, so tests mask it, bracket it between two clock readings or leave slack before the next
 * whole second.
 */
#include "store/document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "tests/store/record_fields.h"

namespace {

using metrics::data;
using metrics::testing::changed_fields;
using metrics::testing::fields_of;
using metrics::testing::kAtomicFields;
using nlohmann::json;
using std::chrono::steady_clock;

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// Counters 1 to 18 in declaration order, three features, an empty cache path.
data sample_record() {
  data d;
  std::int64_t value = 1;
  // Distinct values make a counter written under the wrong key show up in the goldens. Misses get
  // 11 and revalidations 12, so the derived "200" must read 23.
  for (const auto& f : kAtomicFields) {
    (d.*f.member).store(value++);
  }
  d.version = "1.0.0.0";
  // Given out of order: the goldens list Zulu, staging, älpha, by their first bytes 0x5A, 0x73 and
  // 0xC3.
  d.active_features = {"staging", "Zulu", "\xC3\xA4lpha"};
  // Half a second from the next whole second: the age stays 5 for about 500 ms, so a tree and a
  // text made one after the other agree on it.
  d.period_start = steady_clock::now() - std::chrono::milliseconds(5500);
  return d;
}

// The pattern wants exactly one blank and then bare digits, so a changed separator or a quoted age
// stays unmasked and fails the golden comparison. The mask has no quotes, so the result can be
// compared but no longer parsed as JSON.
std::string without_age(const std::string& text) {
  return std::regex_replace(text, std::regex("\"data_age\": -?[0-9]+"), "\"data_age\": AGE");
}

// Keys stand in byte order at each level, so "200" comes before "dns_errors". The literal ends
// right at the closing brace: a newline after the document would fail the comparison.
const char* const kPrettyGolden = R"({
  "active_features": [
    "Zulu",
    "staging",
    "älpha"
  ],
  "data_age": AGE,
  "general_settings": {
    "cfg_resets": 1
  },
  "reverse_proxy": {
    "cache": {
      "disk_free_gb": 0,
      "disk_size_gb": 0,
      "evicted_bytes": 13,
      "hits": 10,
      "misses": 11,
      "revalidations": 12,
      "used_mb": 0
    },
    "cfg_resets": 2,
    "downstream": {
      "conn_completed": 9,
      "conn_started": 8
    },
    "upstream": {
      "200": 23,
      "4xx": 3,
      "5xx": 4,
      "dns_errors": 6,
      "tcp_resets": 7,
      "timeouts": 5
    }
  },
  "update_plugin": {
    "cfg_resets": 14,
    "locations": {
      "product": {
        "aged": 16,
        "total": 15
      },
      "signatures": {
        "aged": 18,
        "total": 17
      }
    }
  },
  "version": "1.0.0.0"
})";

// Same members in the same order as kPrettyGolden; only the blanks at line starts are gone. The
// blank after each colon stays.
const char* const kFlatGolden = R"({
"active_features": [
"Zulu",
"staging",
"älpha"
],
"data_age": AGE,
"general_settings": {
"cfg_resets": 1
},
"reverse_proxy": {
"cache": {
"disk_free_gb": 0,
"disk_size_gb": 0,
"evicted_bytes": 13,
"hits": 10,
"misses": 11,
"revalidations": 12,
"used_mb": 0
},
"cfg_resets": 2,
"downstream": {
"conn_completed": 9,
"conn_started": 8
},
"upstream": {
"200": 23,
"4xx": 3,
"5xx": 4,
"dns_errors": 6,
"tcp_resets": 7,
"timeouts": 5
}
},
"update_plugin": {
"cfg_resets": 14,
"locations": {
"product": {
"aged": 16,
"total": 15
},
"signatures": {
"aged": 18,
"total": 17
}
}
},
"version": "1.0.0.0"
})";

TEST(Document, IndentedTextMatchesTheGolden) {
  EXPECT_EQ(kPrettyGolden, without_age(metrics::to_string(sample_record(), true)));
}

TEST(Document, UnindentedTextKeepsLineEndsWithoutLeadingBlanks) {
  EXPECT_EQ(kFlatGolden, without_age(metrics::to_string(sample_record(), false)));
}

data record_with_odd_texts() {
  data d;
  // Joins a quote, a backslash, a control byte, DEL, a complete two-byte é and a lone 0xFF, which
  // never occurs in UTF-8. The features add a sequence cut after its lead byte, a tab and an empty
  // name, and kMin64 adds the longest signed 64-bit number.
  d.version = "q\"b\\s\x01\x7f\xC3\xA9\xFF";
  d.active_features = {"caf\xC3", "tab\there", ""};
  d.cache_hits.store(kMin64);
  return d;
}

// The text is written without the library's tree: catches any byte in which it differs from
// the library's dump of the document, for texts that need escapes or replacement too.
TEST(Document, TextIsTheLibrarysDumpOfTheDocument) {
  const data records[] = {data(), sample_record(), record_with_odd_texts()};
  for (const data& d : records) {
    json doc;
    metrics::to_json(doc, d);
    for (const int indent : {0, 2}) {
      EXPECT_EQ(doc.dump(indent, ' ', false, json::error_handler_t::replace),
                metrics::to_string(d, indent == 2));
    }
  }
}

TEST(Document, DefaultRecordRendersZerosAndEmptyTexts) {
  const data d;
  // Parsing the text, rather than calling to_json, also shows that a record without any content
  // still gives valid JSON.
  const json doc = json::parse(metrics::to_string(d, false));
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(json::array(), doc["active_features"]);
  EXPECT_EQ("", doc["version"]);
  EXPECT_EQ(0, doc["data_age"]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_free_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_size_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/used_mb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/upstream/200"_json_pointer]);
}

TEST(Document, DataAgeTruncatesTowardZero) {
  // Rounding down would give -3 in the last case, where truncation gives -2. The offsets leave
  // time until to_json reads the clock: 1.9 seconds can grow by almost 100 ms before the age
  // becomes 2.
  const struct {
    const char* name;
    std::chrono::milliseconds offset;  // period start relative to now
    std::int64_t age;
  } cases[] = {
      {"1.9 seconds ago", std::chrono::milliseconds(-1900), 1},
      {"just now", std::chrono::milliseconds(0), 0},
      {"2.5 seconds ahead", std::chrono::milliseconds(2500), -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data d;
    d.period_start = steady_clock::now() + c.offset;
    json doc;
    metrics::to_json(doc, d);
    EXPECT_EQ(c.age, doc["data_age"].get<std::int64_t>());
  }
}

// A restored start can be anywhere in the 64-bit range; the age must wrap, not overflow.
TEST(Document, DataAgeOfTheEarliestStartWraps) {
  data d;
  d.period_start = steady_clock::time_point::min();
  const auto before = steady_clock::now().time_since_epoch().count();
  json doc;
  metrics::to_json(doc, d);
  const auto after = steady_clock::now().time_since_epoch().count();
  const auto age = doc["data_age"].get<std::int64_t>();
  // The difference now - min is now + 2^63, which a signed 64-bit count cannot hold, and wraps to
  // now - 2^63. The bounds write this as now - kMax64 - 1 because 2^63 is no int64 value either;
  // for a clock at or above zero both steps stay in range. With now at 0 the age would be
  // -9223372036 seconds. The divisor counts clock ticks as nanoseconds.
  EXPECT_LE((before - kMax64 - 1) / 1'000'000'000, age);
  EXPECT_GE((after - kMax64 - 1) / 1'000'000'000, age);
}

TEST(Document, UpstreamOkIsMissesPlusRevalidationsWithoutHits) {
  data d;
  d.cache_hits.store(10);
  d.cache_misses.store(3);
  d.cache_revalidations.store(4);
  json doc;
  metrics::to_json(doc, d);
  EXPECT_EQ(7, doc["/reverse_proxy/upstream/200"_json_pointer]);
  EXPECT_EQ(10, doc["/reverse_proxy/cache/hits"_json_pointer]);

  // The sum wraps like the counters themselves: kMax64 + 1 becomes kMin64. The same tree is filled
  // a second time, so the new figure must also replace the 7.
  d.cache_misses.store(kMax64);
  d.cache_revalidations.store(1);
  metrics::to_json(doc, d);
  EXPECT_EQ(kMin64, doc["/reverse_proxy/upstream/200"_json_pointer]);
}

TEST(Document, FeatureNamesSortByteWise) {
  data d;
  d.active_features = {"beta", "alpha", "Alpha", "_x", "Beta"};
  json doc;
  metrics::to_json(doc, d);
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  // By byte value, capitals come first, then the underscore (0x5F), then small letters.
  EXPECT_EQ((json{"Alpha", "Beta", "_x", "alpha", "beta"}), doc["active_features"]);
}

TEST(Document, TextsEscapeOnlyQuotesBackslashesAndControlCharacters) {
  data d;
  d.version = "q\"b\\s\x01\t\xC3\xA9/";
  const auto text = metrics::to_string(d, false);
  // The first literal is raw, so its backslashes are the ones expected in the output; the second
  // is not, because é is given there as byte escapes. It ends with the closing quote, so nothing
  // may follow the unescaped slash.
  EXPECT_NE(std::string::npos, text.find(R"("version": "q\"b\\s\u0001\t)"
                                         "\xC3\xA9/\""));
}

// Catches a rendering that fails on such a text: the read or the save it serves would lose the
// figures that come with it.
TEST(Document, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string version;
    std::string feature;
    std::string shown_version;
    std::string shown_feature;
  } cases[] = {
      {"stray byte in the version", "1.0\xFF", "ok", "1.0\xEF\xBF\xBD", "ok"},
      {"sequence cut off in a feature", "1.0", "caf\xC3", "1.0", "caf\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data d;
    d.version = c.version;
    d.active_features = {c.feature};
    for (bool pretty : {false, true}) {
      // The library's parser rejects invalid UTF-8, so a stray byte left in the text would already
      // fail here, before the comparisons.
      const json document = json::parse(metrics::to_string(d, pretty));
      EXPECT_EQ(c.shown_version, document.at("version"));
      EXPECT_EQ(json::array({c.shown_feature}), document.at("active_features"));
    }
  }
}

TEST(Document, RoundTripRestoresEveryCounterAndGauge) {
  const data source = sample_record();
  data restored;
  metrics::from_json(json::parse(metrics::to_string(source, true)), restored);
  for (const auto& f : kAtomicFields) {
    EXPECT_EQ((source.*f.member).load(), (restored.*f.member).load()) << f.name;
  }
  EXPECT_EQ("", restored.version);  // not restored
  EXPECT_TRUE(restored.active_features.empty());
}

// No case restores 77, so a field that still holds it was left alone, and a stored 0 can be told
// from an untouched field.
constexpr std::int64_t kSeed = 77;

// One document and the state it must leave behind, also when from_json throws: what was set before
// the error stays set. An age can therefore go with an error. For the document 5 the period start
// moves to now, age 0, and then 306 is thrown.
struct restore_case {
  const char* name;
  const char* document;
  std::optional<std::int64_t> age;  // restored age in seconds; none: period start untouched
  int error;                        // id of the library's exception, 0 for none
  std::map<std::string, std::string> changed;  // fields that no longer hold kSeed
};

// An absent reset count is stored as 0, while an absent group leaves its fields at the seed. So
// each case that ends without an error changes all three counts.
const std::map<std::string, std::string> kResetsZeroed = {
    {"general_cfg_resets", "0"}, {"proxy_cfg_resets", "0"}, {"update_cfg_resets", "0"}};

std::map<std::string, std::string> with_resets_zeroed(std::map<std::string, std::string> m) {
  // insert skips keys that the map already has, so a case's own {"general_cfg_resets", "1"} wins
  // over the "0" from kResetsZeroed.
  m.insert(kResetsZeroed.begin(), kResetsZeroed.end());
  return m;
}

// The error rows pin the read order: the age first, the upstream group before the reset counts,
// and those in the order general, proxy, update. A text proxy count thus leaves general at 0 and
// update at 77. An age of -2^63 seconds becomes 0 because 10^9 contains the factor 2^9, which
// makes the product a multiple of 2^64. Integer reset counts keep their low 32 bits, 4294967297
// being 2^32 + 1 and giving 1, whereas floating-point ones such as 1e10 saturate.
const restore_case kRestoreCases[] = {
    {"age alone", R"({"data_age": 120})", 120, 0, kResetsZeroed},
    {"fractional age is truncated", R"({"data_age": 12.9})", 12, 0, kResetsZeroed},
    {"null age", R"({"data_age": null})", 0, 0, kResetsZeroed},
    {"text age throws before anything is stored", R"({"data_age": "12"})", std::nullopt, 302, {}},
    {"negative age starts the period in the future", R"({"data_age": -10})", -10, 0, kResetsZeroed},
    {"age whose nanoseconds wrap to zero", R"({"data_age": -9223372036854775808})", 0, 0,
     kResetsZeroed},
    {"a wrong member stops the group after what it stored",
     R"({"reverse_proxy": {"upstream": {"4xx": 5, "5xx": true}}})",
     0,
     302,
     {{"upstream_4xx", "5"}}},
    {"null group zeroes its fields", R"({"reverse_proxy": {"upstream": null}})", 0, 0,
     with_resets_zeroed({{"upstream_4xx", "0"},
                         {"upstream_5xx", "0"},
                         {"upstream_timeouts", "0"},
                         {"upstream_dns_errors", "0"},
                         {"upstream_tcp_resets", "0"}})},
    {"number group zeroes its fields", R"({"update_plugin": {"locations": {"product": 3}}})", 0, 0,
     with_resets_zeroed({{"product_total", "0"}, {"product_aged", "0"}})},
    {"groups read their keys", R"({"reverse_proxy": {"downstream": {"conn_started": 4,
       "conn_completed": 18446744073709551615}, "cache": {"hits": 1, "misses": -2,
       "revalidations": 3.7, "evicted_bytes": -3.7}}, "update_plugin": {"locations":
       {"signatures": {"total": 1e300, "aged": -1e300}}}})",
     0, 0,
     with_resets_zeroed({{"conn_started", "4"},
                         {"conn_completed", "-1"},
                         {"cache_hits", "1"},
                         {"cache_misses", "-2"},
                         {"cache_revalidations", "3"},
                         {"cache_evicted_bytes", "-3"},
                         {"signatures_total", "9223372036854775807"},
                         {"signatures_aged", "-9223372036854775808"}})},
    {"a path through a non-object: groups skip it, a reset count on it throws",
     R"({"update_plugin": {"locations": 5}, "reverse_proxy": [{"upstream": {"4xx": 1}}]})",
     0,
     109,
     {{"general_cfg_resets", "0"}}},
    {"reset count true reads as 1", R"({"general_settings": {"cfg_resets": true}})", 0, 0,
     with_resets_zeroed({{"general_cfg_resets", "1"}})},
    {"reset count keeps its low 32 bits",
     R"({"reverse_proxy": {"cfg_resets": 4294967297}, "update_plugin": {"cfg_resets": 2147483648}})",
     0, 0, with_resets_zeroed({{"proxy_cfg_resets", "1"}, {"update_cfg_resets", "-2147483648"}})},
    {"fractional reset count is truncated", R"({"general_settings": {"cfg_resets": -2.9}})", 0, 0,
     with_resets_zeroed({{"general_cfg_resets", "-2"}})},
    {"reset count beyond 32 bits saturates",
     R"({"general_settings": {"cfg_resets": 1e10}, "update_plugin": {"cfg_resets": -1e10}})", 0, 0,
     with_resets_zeroed(
         {{"general_cfg_resets", "2147483647"}, {"update_cfg_resets", "-2147483648"}})},
    {"null reset count throws", R"({"general_settings": {"cfg_resets": null}})", 0, 302, {}},
    {"text reset count throws after the earlier counts",
     R"({"reverse_proxy": {"cfg_resets": "1"}})",
     0,
     302,
     {{"general_cfg_resets", "0"}}},
    {"array on a reset count's path", R"({"general_settings": []})", 0, 109, {}},
    {"number on a reset count's path", R"({"general_settings": 7})", 0, 0, kResetsZeroed},
    {"document that is a number", "5", 0, 306, {}},
    {"document that is an array", R"([{"data_age": 3}])", 0, 306, {}},
    {"document that is null", "null", 0, 306, {}},
};

TEST(Document, RestoreFollowsTheReadOrderAndStopsAtTheFirstError) {
  for (const auto& c : kRestoreCases) {
    SCOPED_TRACE(c.name);
    data d;
    for (const auto& f : kAtomicFields) {
      (d.*f.member).store(kSeed);
    }
    const auto seeded_start = d.period_start;
    const auto seeded = fields_of(d);

    int error = 0;
    const auto before = steady_clock::now();
    // Caught here because the half-restored record is checked afterwards. The base class covers
    // both parse_error (109) and type_error (302 and 306).
    try {
      metrics::from_json(json::parse(c.document), d);
    } catch (const json::exception& e) {
      error = e.id;
    }
    const auto after = steady_clock::now();

    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.changed, changed_fields(seeded, fields_of(d)));
    if (c.age) {
      // from_json reads the clock between the two readings, so the start must lie between them,
      // each less the age. A negative age moves both bounds ahead: -10 puts them ten seconds after
      // the readings.
      EXPECT_LE(before - std::chrono::seconds(*c.age), d.period_start);
      EXPECT_GE(after - std::chrono::seconds(*c.age), d.period_start);
    } else {
      EXPECT_EQ(seeded_start, d.period_start);
    }
  }
}

TEST(Document, RestoredAgeContinuesInTheNextRendering) {
  data d;
  metrics::from_json(json::parse(R"({"data_age": 120})"), d);
  json doc;
  // Has to run within a second of the restore, or the age would already read 121.
  metrics::to_json(doc, d);
  EXPECT_EQ(120, doc["data_age"]);
}

TEST(Document, ValueOrReadsIntegersAndDefaultsOnlyOnAbsence) {
  const json obj = json::parse(R"({"int": -5, "max": 18446744073709551615, "pos": 3.7,
      "neg": -3.7, "huge": 1e300, "tiny": -1e300, "null": null, "Key": 1, "bool": true,
      "text": "12", "array": [1], "object": {"a": 1}})");
  // The NaN row builds its object in code because JSON text has no NaN. In the row for "max",
  // 18446744073709551615 is 2^64 - 1, whose bits read as a signed number are -1.
  const struct {
    const char* name;
    json obj;
    const char* key;
    std::int64_t expected;  // when error is 0
    int error;
  } cases[] = {
      {"signed integer", obj, "int", -5, 0},
      {"unsigned keeps its bit pattern", obj, "max", -1, 0},
      {"positive float truncates", obj, "pos", 3, 0},
      {"negative float truncates", obj, "neg", -3, 0},
      {"float above the range saturates", obj, "huge", kMax64, 0},
      {"float below the range saturates", obj, "tiny", kMin64, 0},
      {"NaN reads as 0", json{{"nan", std::nan("")}}, "nan", 0, 0},
      {"null gives the default", obj, "null", 42, 0},
      {"missing key gives the default", obj, "none", 42, 0},
      {"keys compare byte for byte", obj, "key", 42, 0},
      {"array is not an object", json::array({1, 2}), "int", 42, 0},
      {"number is not an object", json(5), "int", 42, 0},
      {"boolean throws", obj, "bool", 0, 302},
      {"text throws", obj, "text", 0, 302},
      {"array throws", obj, "array", 0, 302},
      {"object throws", obj, "object", 0, 302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The default 42 is the value of no member, so a default cannot pass for a value that was
      // read.
      EXPECT_EQ(c.expected, metrics::value_or(c.obj, c.key, 42));
      // Reached only when value_or returns, so a row that expects an exception fails here if none
      // comes. When it throws, the expected value is not compared.
      EXPECT_EQ(0, c.error);
    } catch (const json::type_error& e) {
      EXPECT_EQ(c.error, e.id);
    }
  }
}

}  // namespace
