#pragma once

#include <string>

// Turns a form-encoded request body, in place, into the bare cipher text: drops one final "&",
// decodes percent escapes, keeps what follows the first "json=" and removes all white space.
// Decoding stops quietly at the first escape it cannot read; what was decoded before it stays.
void normalize_body(std::string& text);
