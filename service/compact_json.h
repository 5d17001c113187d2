#pragma once

#include <string>
#include <string_view>

// Appends to out the text that the JSON library's compact dump (indent -1, no ASCII escaping) of
// text's parsed value writes, without parsing it into a value. It does so only for a JSON text in
// the form such a dump keeps token for token: object keys ascending and unique, integers of at
// most 18 digits and no "-0", strings of printable ASCII without escapes, nesting at most 64 deep.
// For any other text, one that is no JSON included, it returns false with out as it was, and the
// caller parses and dumps.
bool append_compact_json(std::string& out, std::string_view text);
