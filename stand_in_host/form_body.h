#pragma once

#include <string>
#include <string_view>

// The form body that a peer posts to "/metrics". The plugin reads it back with normalize_body;
// metrics-query, the tests, the fuzz targets and the benchmarks make it here.
namespace host {

// The cipher text with "+", "/" and "=" percent-escaped, the base64 symbols that a form decoder
// would otherwise misread.
std::string form_escaped(std::string_view cipher_text);

// "json=" and the escaped cipher text.
std::string form_body(std::string_view cipher_text);

}  // namespace host
