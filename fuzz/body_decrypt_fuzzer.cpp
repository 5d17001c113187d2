// A request body as the pipeline unwraps it: the form decoding, then the cipher under a fixed key.
// Whatever deciphers must survive a second encryption unchanged.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_key.h"
#include "fuzz/quiet_logger.h"
#include "service/base64.h"
#include "service/cipher.h"
#include "service/normalize_body.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  metrics::fuzzing::install_quiet_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (metrics::base64::decode(metrics::base64::encode(bytes)) != bytes) __builtin_trap();

  // The pipeline never normalises an empty body.
  if (bytes.empty()) return 0;
  std::string text = bytes;
  std::string plain;
  try {
    normalize_body(text);
    plain = decrypt(metrics::fuzzing::request_key, text);
  } catch (const std::exception&) {
    return 0;
  }
  if (!plain.empty() && decrypt(metrics::fuzzing::request_key,
                                encrypt(metrics::fuzzing::request_key, plain)) != plain) {
    __builtin_trap();
  }
  return 0;
}
