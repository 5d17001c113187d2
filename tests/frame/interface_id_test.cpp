/*
 * Checks that interface ids and the general settings struct have the memory layout the host uses.
 * Each table row states one id twice, as sixteen bytes in memory order and as two 64-bit words,
 * and one test compares the constant with both forms. The other tests cover id comparison and the
 * offsets of two settings fields.
 */
#include "frame/host/interface_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/host/host_services.h"

namespace {

struct id_case {
  const char* name;
  interface_id id;
  unsigned char bytes[16];
  // The words are little-endian and the low one lies first: for A the bytes b3 1a 55 66 a3 fc 90
  // bc form low 0xbc90fca366551ab3, and the last eight form high.
  std::uint64_t high;
  std::uint64_t low;
};

const id_case kIds[] = {
    {"A",
     PLUGIN_IID_A,
     {0xb3, 0x1a, 0x55, 0x66, 0xa3, 0xfc, 0x90, 0xbc, 0x5f, 0x42, 0xc5, 0xf7, 0x92, 0xe2, 0x4b,
      0x51},
     0x514be292f7c5425full,
     0xbc90fca366551ab3ull},
    {"B",
     PLUGIN_IID_B,
     {0x23, 0x23, 0x4e, 0x41, 0xd0, 0x04, 0x33, 0x98, 0x76, 0x41, 0x88, 0x7c, 0x5d, 0x82, 0x52,
      0xe9},
     0xe952825d7c884176ull,
     0x983304d0414e2323ull},
    {"C",
     PLUGIN_IID_C,
     {0xe1, 0x80, 0xaa, 0x8b, 0x18, 0x7f, 0x6a, 0x90, 0x92, 0xcc, 0x3f, 0x75, 0x18, 0x7f, 0xa3,
      0x8d},
     0x8da37f18753fcc92ull,
     0x906a7f188baa80e1ull},
    {"D",
     PLUGIN_IID_D,
     {0x2e, 0x74, 0x32, 0x3f, 0x70, 0x00, 0x94, 0xac, 0x96, 0x40, 0x2a, 0x51, 0x72, 0x24, 0x8d,
      0xfe},
     0xfe8d2472512a4096ull,
     0xac9400703f32742eull},
    {"dispatcher",
     DISPATCHER_IID,
     {0x94, 0x59, 0x23, 0xd1, 0x66, 0xf8, 0x80, 0xb7, 0x73, 0x46, 0x8b, 0xb0, 0xcd, 0x29, 0x3f,
      0xd6},
     0xd63f29cdb08b4673ull,
     0xb780f866d1235994ull},
    {"general settings",
     GENERAL_SETTINGS_IID,
     {0xda, 0x66, 0xbd, 0xeb, 0x05, 0x38, 0xe0, 0x8c, 0x10, 0x46, 0xae, 0x99, 0x10, 0xb3, 0x3c,
      0x04},
     0x043cb31099ae4610ull,
     0x8ce03805ebbd66daull},
    {"log settings",
     LOG_SETTINGS_IID,
     {0xfd, 0x8d, 0x5b, 0x59, 0x15, 0x16, 0x0f, 0x80, 0x69, 0x42, 0xa0, 0x12, 0x2d, 0xd0, 0x6a,
      0x98},
     0x986ad02d12a04269ull,
     0x800f1615595b8dfdull},
};

TEST(InterfaceId, MemoryBytesAndWordsMatchTheTable) {
  for (const auto& c : kIds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, std::memcmp(&c.id, c.bytes, 16));
    EXPECT_EQ(c.high, c.id.high);
    EXPECT_EQ(c.low, c.id.low);
  }
}

TEST(InterfaceId, EqualityNeedsBothWords) {
  EXPECT_TRUE(same_iid(PLUGIN_IID_A, PLUGIN_IID_A));
  // Braces fill the low word first, so this is A with its words swapped.
  EXPECT_FALSE(same_iid(PLUGIN_IID_A, interface_id{PLUGIN_IID_A.high, PLUGIN_IID_A.low}));
  // Shares only the high word with A; a comparison of that word alone would call them equal.
  EXPECT_FALSE(same_iid(PLUGIN_IID_A, interface_id{PLUGIN_IID_B.low, PLUGIN_IID_A.high}));
}

TEST(GeneralSettings, FieldsSitWhereTheHostPutsThem) {
  unsigned char raw[120] = {};
  const char* key = "k";
  std::memcpy(raw + 24, &key, sizeof key);
  raw[116] = 1;
  GeneralSettings settings;
  // Copies sizeof settings bytes out of raw, so the struct may not be larger than the 120 bytes
  // there.
  std::memcpy(&settings, raw, sizeof settings);
  EXPECT_EQ(key, settings.request_key);
  EXPECT_TRUE(settings.allow_access);
}

}  // namespace
