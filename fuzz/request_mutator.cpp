// libFuzzer's mutation hook for the request path's target. A mutated cipher text deciphers to
// noise that stops at the first parse error, so a body is deciphered with the fuzz key, its request
// text is mutated, and the text is enciphered and form-encoded again: the bodies stay well formed
// and differ in their calls and parameters. A share of the inputs, and every input that does not
// decipher, is mutated as raw bytes, which keeps the form decoding and the cipher's errors in
// reach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "fuzz/fuzz_key.h"
#include "service/cipher.h"
#include "service/normalize_body.h"
#include "stand_in_host/form_body.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

// One input in kRawShare, chosen by libFuzzer's seed, is mutated as raw bytes.
constexpr unsigned kRawShare = 10;

// The request text of a body as the plugin reads it (a C string, then the form decoding and the
// cipher), or nothing when it does not decipher to a text.
std::optional<std::string> request_text(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  std::string body(bytes, std::find(bytes, bytes + size, '\0'));
  if (body.empty()) return std::nullopt;
  try {
    normalize_body(body);
    std::string text = decrypt(metrics::fuzzing::request_key, body);
    if (!text.empty()) return text;
  } catch (const std::exception&) {
    // Not a body of the fuzz key.
  }
  return std::nullopt;
}

// A text's body is about one and a half times its length; this much text usually fits into
// max_size bytes of body.
std::size_t text_room(std::size_t max_size) { return std::max<std::size_t>(max_size * 5 / 8, 1); }

// Writes the body of text into out, when it fits into max_size bytes; returns its size, else 0.
std::size_t write_body(const std::string& text, std::uint8_t* out, std::size_t max_size) {
  if (text.empty()) return 0;
  const std::string body = host::form_body(encrypt(metrics::fuzzing::request_key, text));
  if (body.size() > max_size) return 0;
  std::copy(body.begin(), body.end(), out);
  return body.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  if (seed % kRawShare != 0) {
    if (std::optional<std::string> text = request_text(data, size)) {
      const std::size_t room = text_room(max_size);
      const std::size_t kept = std::min(text->size(), room);
      text->resize(room);
      text->resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text->data()), kept, room));
      if (const std::size_t written = write_body(*text, data, max_size)) return written;
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
