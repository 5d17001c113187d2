// The request cipher against libcrypto's Blowfish and base64, which serve only as a yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "service/base64.h"
#include "service/cipher.h"

#if __has_include(<openssl/blowfish.h>)
// Set only when the Blowfish header is found; otherwise every Libcrypto benchmark below drops out
// and the rest still builds.
#define METRICS_BENCH_LIBCRYPTO 1
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#endif

namespace {

// 65,536 is a multiple of 8, which the libcrypto block loops rely on, and leaves a remainder of 1
// when divided by 3, so base64 has a partial last group to handle.
constexpr std::size_t kMessageBytes = 64 * 1024;

// Built on first use and kept until the program exits, so the pointer from key_bytes() stays valid
// in every benchmark.
const std::string& key() {
  static const std::string k = "a request key of 24 bytes";
  return k;
}

const std::uint8_t* key_bytes() { return reinterpret_cast<const std::uint8_t*>(key().data()); }

// A xorshift generator with a fixed seed: every call with the same size gives the same bytes, so
// the plugin's cipher and libcrypto work on identical input. The seed must not be zero, because
// the shifts and XORs would then yield zero for ever.
std::vector<std::uint8_t> message(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Setting the lowest bit makes every byte odd, so the message holds no zero byte: 0x00 becomes
    // 0x01, while 0x41 stays as it is.
    b = static_cast<std::uint8_t>(x | 1);
  }
  return bytes;
}

void KeySchedule(benchmark::State& state) {
  class_blowfish cipher;
  for (auto _ : state) {
    // The same object is keyed again on each pass, so construction stays outside the timing.
    cipher.initialize(key_bytes(), key().size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(KeySchedule);

void BlockEncrypt64KiB(benchmark::State& state) {
  class_blowfish cipher;
  // Keyed once before the loop, so the rate covers the block work and not the key schedule.
  cipher.initialize(key_bytes(), key().size());
  const auto in = message(kMessageBytes);
  std::vector<std::uint8_t> out(kMessageBytes);
  for (auto _ : state) {
    cipher.encode(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(BlockEncrypt64KiB);

void BlockDecrypt64KiB(benchmark::State& state) {
  class_blowfish cipher;
  cipher.initialize(key_bytes(), key().size());
  // This is not ciphertext, but Blowfish deciphers any 8-byte block with the same work, and the
  // output is not checked.
  const auto in = message(kMessageBytes);
  std::vector<std::uint8_t> out(kMessageBytes);
  for (auto _ : state) {
    cipher.decode(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(BlockDecrypt64KiB);

void Base64Encode64KiB(benchmark::State& state) {
  const auto in = message(kMessageBytes);
  // Only a view of the vector's bytes, so `in` has to outlive the loop.
  const std::string_view bytes(reinterpret_cast<const char*>(in.data()), in.size());
  for (auto _ : state) benchmark::DoNotOptimize(metrics::base64::encode(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(Base64Encode64KiB);

void Base64Decode64KiB(benchmark::State& state) {
  const auto in = message(kMessageBytes);
  const std::string text =
      metrics::base64::encode({reinterpret_cast<const char*>(in.data()), in.size()});
  for (auto _ : state) benchmark::DoNotOptimize(metrics::base64::decode(text));
  // Counts the decoded bytes, not the longer base64 text, so the rate compares directly with the
  // encoding one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(Base64Decode64KiB);

// What one request costs the cipher: a reply enciphered and a body deciphered, two key schedules.
void EncryptDecrypt2KiB(benchmark::State& state) {
  const auto bytes = message(2 * 1024);
  const std::string plain(bytes.begin(), bytes.end());
  for (auto _ : state) benchmark::DoNotOptimize(decrypt(key(), encrypt(key(), plain)));
}
BENCHMARK(EncryptDecrypt2KiB)->Unit(benchmark::kMicrosecond);

#ifdef METRICS_BENCH_LIBCRYPTO

void LibcryptoKeySchedule(benchmark::State& state) {
  BF_KEY schedule;
  for (auto _ : state) {
    BF_set_key(&schedule, static_cast<int>(key().size()), key_bytes());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LibcryptoKeySchedule);

void LibcryptoBlockEncrypt64KiB(benchmark::State& state) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key().size()), key_bytes());
  const auto in = message(kMessageBytes);
  std::vector<std::uint8_t> out(kMessageBytes);
  for (auto _ : state) {
    // BF_ecb_encrypt handles exactly one 8-byte block, hence 8,192 calls per pass. A message size
    // that is not a multiple of 8 would make the last call run past both buffers.
    for (std::size_t o = 0; o < kMessageBytes; o += 8) {
      BF_ecb_encrypt(in.data() + o, out.data() + o, &schedule, BF_ENCRYPT);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(LibcryptoBlockEncrypt64KiB);

void LibcryptoBlockDecrypt64KiB(benchmark::State& state) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key().size()), key_bytes());
  const auto in = message(kMessageBytes);
  std::vector<std::uint8_t> out(kMessageBytes);
  for (auto _ : state) {
    for (std::size_t o = 0; o < kMessageBytes; o += 8) {
      BF_ecb_encrypt(in.data() + o, out.data() + o, &schedule, BF_DECRYPT);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(LibcryptoBlockDecrypt64KiB);

void LibcryptoBase64Encode64KiB(benchmark::State& state) {
  const auto in = message(kMessageBytes);
  // Four characters for each started group of three bytes, plus the terminating NUL that
  // EVP_EncodeBlock writes: 21,846 groups give 87,384 + 1 bytes.
  std::vector<unsigned char> out((kMessageBytes + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(LibcryptoBase64Encode64KiB);

void LibcryptoBase64Decode64KiB(benchmark::State& state) {
  const auto in = message(kMessageBytes);
  const std::string text =
      metrics::base64::encode({reinterpret_cast<const char*>(in.data()), in.size()});
  // EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero bytes,
  // so 87,384 characters need 65,538 bytes, two more than the message.
  std::vector<unsigned char> out(text.size() / 4 * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(),
                                             reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(LibcryptoBase64Decode64KiB);

#endif

}  // namespace

BENCHMARK_MAIN();
