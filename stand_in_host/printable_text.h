#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Text from the input or from the plugin as a message may show it on a terminal: at most
// max_bytes of it, cut before the first character that would pass them and then marked "...".
// What could move the cursor, reorder the line or start another is escaped as \xHH, one per
// byte: C0 controls, DEL, C1 controls, the line and paragraph separators, the bidirectional
// controls, and bytes that are not well-formed UTF-8. A backslash becomes \\.
std::string printable_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace host
