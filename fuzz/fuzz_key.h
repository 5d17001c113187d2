#pragma once

#include <string>

namespace metrics::fuzzing {

// The request key of the fuzz targets; the enciphered seeds of fuzz/corpus/ are made with it.
inline const std::string request_key = "fuzz-request-key";

}  // namespace metrics::fuzzing
