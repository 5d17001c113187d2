#include "service/cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/base64.h"

namespace {

using namespace std::string_literals;

std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Published vectors write each half of a block big-endian; the wire holds each half little-endian.
std::string to_wire_order(const std::string& block) {
  return {block[3], block[2], block[1], block[0], block[7], block[6], block[5], block[4]};
}

std::uint32_t big_endian_word(const std::string& bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
  return word;
}

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::string encode_with(const std::string& key, const std::string& plain) {
  class_blowfish cipher;
  cipher.initialize(bytes_of(key), key.size());
  std::string out(class_blowfish::padded_length(plain.size()), '\xAA');
  cipher.encode(bytes_of(plain), reinterpret_cast<std::uint8_t*>(out.data()), plain.size());
  return out;
}

std::string decode_with(const std::string& key, const std::string& cipher_bytes) {
  class_blowfish cipher;
  cipher.initialize(bytes_of(key), key.size());
  std::string out(class_blowfish::padded_length(cipher_bytes.size()), '\xAA');
  cipher.decode(bytes_of(cipher_bytes), reinterpret_cast<std::uint8_t*>(out.data()),
                cipher_bytes.size());
  return out;
}

std::string text_without_zero_bytes(std::size_t size) {
  std::mt19937 random(static_cast<std::uint32_t>(size));
  std::uniform_int_distribution<int> byte(1, 255);
  std::string text(size, '\0');
  for (auto& c : text) c = static_cast<char>(byte(random));
  return text;
}

struct ecb_vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The published ECB test set, halves written big-endian.
const ecb_vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishVectors, BlockFunctionsMatchPublishedEcbVectors) {
  for (const auto& v : kEcbVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.plain);
    const std::string key = from_hex(v.key);
    const std::string plain = from_hex(v.plain);
    const std::string cipher_bytes = from_hex(v.cipher);
    class_blowfish cipher;
    cipher.initialize(bytes_of(key), key.size());
    std::uint32_t l = big_endian_word(plain, 0);
    std::uint32_t r = big_endian_word(plain, 4);
    cipher.encrypt_block(l, r);
    EXPECT_EQ(big_endian_word(cipher_bytes, 0), l);
    EXPECT_EQ(big_endian_word(cipher_bytes, 4), r);
    cipher.decrypt_block(l, r);
    EXPECT_EQ(big_endian_word(plain, 0), l);
    EXPECT_EQ(big_endian_word(plain, 4), r);
  }
}

TEST(BlowfishVectors, EncodeAndDecodeReadEachHalfLittleEndian) {
  for (const auto& v : kEcbVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.plain);
    const std::string key = from_hex(v.key);
    const std::string wire_plain = to_wire_order(from_hex(v.plain));
    const std::string wire_cipher = to_wire_order(from_hex(v.cipher));
    EXPECT_EQ(wire_cipher, encode_with(key, wire_plain));
    EXPECT_EQ(wire_plain, decode_with(key, wire_cipher));
  }
}

TEST(BlowfishVectors, KeysOfOneTo24BytesMatchPublishedSetKeyVectors) {
  const std::string long_key = from_hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const std::string wire_plain = to_wire_order(from_hex("FEDCBA9876543210"));
  const char* const ciphers[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
      "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
      "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
      "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
      "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  for (std::size_t n = 1; n <= 24; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(to_wire_order(from_hex(ciphers[n - 1])),
              encode_with(long_key.substr(0, n), wire_plain));
  }
}

TEST(BlowfishKeys, KeyBytesRepeatAndOnlyTheFirst72TakeEffect) {
  const std::string key73 = text_without_zero_bytes(73);
  const std::string key72 = key73.substr(0, 72);
  const std::string key56 = key73.substr(0, 56);
  auto changed_last = [](std::string key) {
    key.back() = static_cast<char>(key.back() ^ 1);
    return key;
  };
  struct key_pair {
    const char* name;
    std::string a;
    std::string b;
    bool same_cipher;
  };
  const key_pair cases[] = {
      {"a 1-byte key equals its repetition", "k", std::string(72, 'k'), true},
      {"the 56th byte counts", key56, changed_last(key56), false},
      {"the 72nd byte counts", key72, changed_last(key72), false},
      {"a 72-byte key differs from its first 56 bytes", key72, key56, false},
      {"a 73-byte key equals its first 72 bytes", key73, key72, true},
  };
  const std::string plain = text_without_zero_bytes(24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.same_cipher, encrypt(c.a, plain) == encrypt(c.b, plain));
  }
}

TEST(ClassBlowfish, PaddedLengthRoundsUpToWholeBlocks) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}};
  for (const auto& [n, padded] : cases) EXPECT_EQ(padded, class_blowfish::padded_length(n)) << n;
}

TEST(ClassBlowfish, EveryBlockOfAMessageIsEncipheredOnItsOwn) {
  const std::string key = "ecb key";
  const std::string message = text_without_zero_bytes(9 * 8 + 5);
  std::string blockwise_cipher;
  for (std::size_t o = 0; o < message.size(); o += 8) {
    blockwise_cipher += encode_with(key, message.substr(o, 8));
  }
  EXPECT_EQ(blockwise_cipher, encode_with(key, message));
  const std::string padded = message + std::string(3, '\0');
  EXPECT_EQ(padded, decode_with(key, blockwise_cipher));
}

TEST(ClassBlowfish, EncodePadsTheLastBlockWithZeroBytes) {
  const std::string key = "padding key";
  class_blowfish cipher;
  cipher.initialize(bytes_of(key), key.size());
  std::string out(8, '\xAA');
  EXPECT_EQ(8u, cipher.encode(bytes_of("xyz"s), reinterpret_cast<std::uint8_t*>(out.data()), 3));
  EXPECT_EQ(encode_with(key, "xyz\0\0\0\0\0"s), out);
}

TEST(Encrypt, PublishedVectorComesOutAsBase64OfTheWireBytes) {
  // All-zero key and block: 4EF997456198DD78, halves reversed, in base64.
  EXPECT_EQ("RZf5TnjdmGE=", encrypt(std::string(8, '\0'), std::string(8, '\0')));
}

TEST(Encrypt, TextLengthFollowsTheBlockCount) {
  struct length_case {
    std::size_t plain;
    std::size_t text;
    std::size_t padding;
  };
  const length_case cases[] = {{1, 12, 1}, {8, 12, 1}, {9, 24, 2}, {16, 24, 2}, {24, 32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    const std::string text = encrypt("length key", text_without_zero_bytes(c.plain));
    ASSERT_EQ(c.text, text.size());
    EXPECT_EQ(c.padding, text.size() - text.find_last_not_of('=') - 1);
  }
}

TEST(CipherRoundTrip, DecryptReturnsThePlaintextOfEveryLength) {
  for (std::size_t size : {1u, 7u, 8u, 9u, 16u, 24u, 64u * 1024u}) {
    SCOPED_TRACE(size);
    const std::string plain = text_without_zero_bytes(size);
    EXPECT_EQ(plain, decrypt("round trip key", encrypt("round trip key", plain)));
  }
}

TEST(Decrypt, PlaintextComesBackCutAtItsFirstZeroByte) {
  EXPECT_EQ("abc", decrypt("key", encrypt("key", "abc\0def"s)));
  EXPECT_EQ("", decrypt("key", encrypt("key", "\0abc"s)));
}

TEST(Decrypt, ShortLastBlockIsCompletedWithZeroBytes) {
  const std::string key = "short block key";
  const std::string three = "\x12\x34\x56"s;
  const std::string block = decode_with(key, three + std::string(5, '\0'));
  EXPECT_EQ(block, decode_with(key, three));
  EXPECT_EQ(block.substr(0, block.find('\0')), decrypt(key, metrics::base64::encode(three)));
}

TEST(Decrypt, TextStartingWithAZeroByteGivesEmptyPlaintext) {
  EXPECT_EQ("", decrypt("key", "\0RZf5TnjdmGE="s));
}

TEST(Decrypt, BrokenBase64Throws) {
  const std::string text = encrypt("key", "twelve bytes");
  ASSERT_EQ('=', text.back());
  for (const std::string& broken : {text.substr(0, text.size() - 1), text + "\n", text + "A",
                                    text.substr(0, 4) + " " + text.substr(4)}) {
    EXPECT_THROW(decrypt("key", broken), metrics::base64::parse_error) << broken;
  }
}

TEST(Cipher, EmptyKeyOrInputThrowsFromBothFunctions) {
  using cipher_function = std::string (*)(const std::string&, const std::string&);
  const std::pair<std::string, std::string> arguments[] = {{"", "input"}, {"key", ""}, {"", ""}};
  for (cipher_function f : {&encrypt, &decrypt}) {
    for (const auto& [key, input] : arguments) {
      try {
        f(key, input);
        ADD_FAILURE() << "no exception for key '" << key << "' and input '" << input << "'";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ("encryption key and input must be non-empty", e.what());
      }
    }
  }
}

}  // namespace
