#include "service/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
namespace base64 = metrics::base64;

struct rfc_vector {
  std::string_view bytes;
  std::string_view text;
};

// RFC 4648, section 10.
const rfc_vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesTheRfcVectors) {
  for (const auto& v : kRfcVectors) EXPECT_EQ(v.text, base64::encode(v.bytes)) << v.bytes;
}

TEST(Base64, DecodesTheRfcVectors) {
  for (const auto& v : kRfcVectors) EXPECT_EQ(v.bytes, base64::decode(v.text)) << v.text;
}

TEST(Base64, EverySymbolMapsToItsValue) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The 6-bit values 0 to 63 in order.
  const std::string_view bytes =
      "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7"
      "\x9f"
      "\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf"sv;
  EXPECT_EQ(bytes, base64::decode(alphabet));
  EXPECT_EQ(alphabet, base64::encode(bytes));
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(bytes, base64::decode(base64::encode(bytes)));
}

struct decode_case {
  const char* why;
  std::string_view text;
};

TEST(Base64, RejectsTextsOutsideTheWireFormat) {
  const decode_case cases[] = {
      {"missing padding of a 1-byte group", "Zg"sv},
      {"missing padding of a 2-byte group", "Zm8"sv},
      {"too little padding", "Zg="sv},
      {"extra padding after ==", "Zg==="sv},
      {"extra padding after =", "Zm8=="sv},
      {"space", "Zm9v Zg=="sv},
      {"tab", "Zm9v\tZg=="sv},
      {"line break", "Zm9v\nZm9v"sv},
      {"trailing line break", "Zm9v\r\n"sv},
      {"URL alphabet minus", "-m9v"sv},
      {"URL alphabet underscore", "Zm9_"sv},
      {"group after padding", "Zg==Zm9v"sv},
      {"symbol after the first =", "Zg=v"sv},
      {"single symbol, padded", "Zm9vZ==="sv},
      {"single symbol, unpadded", "Zm9vZ"sv},
      {"= first in a group", "=m9v"sv},
      {"= first in a later group", "Zm9v===="sv},
      {"byte 128", "Zm9\x80"sv},
      {"byte 255", "\xffm9v"sv},
      {"zero byte inside a group", "Zm\0v"sv},
      {"zero byte before the padding is complete", "Zg=\0"sv},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(base64::decode(c.text), base64::parse_error) << c.why;
  }
}

TEST(Base64, AcceptsZeroByteEndsAndUnusedLowBits) {
  struct accepted_case {
    const char* why;
    std::string_view text;
    std::string_view bytes;
  };
  const accepted_case cases[] = {
      {"zero byte after a full group ends the text", "Zm9v\0!!"sv, "foo"sv},
      {"zero byte after a padded group ends the text", "Zg==\0Zg"sv, "f"sv},
      {"zero byte first gives no bytes", "\0Zm9v"sv, ""sv},
      {"unused low bits of a 1-byte group", "Zh=="sv, "f"sv},
      {"unused low bits of a 2-byte group", "Zm9="sv, "fo"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bytes, base64::decode(c.text)) << c.why;
  }
}

}  // namespace
