#pragma once

#include <cstdint>

// The published Blowfish initial values: the P-array, then the S-boxes S0 to S3 of 256 words each,
// one after the other. Read-only; every key schedule starts from a copy.
namespace metrics::blowfish_tables {

extern const std::uint32_t initial_parray[18];
extern const std::uint32_t initial_sbox[1024];

}  // namespace metrics::blowfish_tables
