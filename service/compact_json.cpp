#include "service/compact_json.h"

#include <cstddef>

namespace {

constexpr int kMaxDepth = 64;
// Fewer digits than this always fit the library's 64-bit integers.
constexpr std::size_t kMaxDigits = 18;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A recursive reader of the accepted form; each read_* appends what it read, without blanks, and
// returns false at anything outside that form.
class canonical_reader {
 public:
  canonical_reader(std::string_view text, std::string& out) : text_(text), out_(out) {}

  bool read_document() {
    skip_space();
    if (!read_value(0)) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_json_space(text_[at_])) ++at_;
  }
  bool next_is(char c) const { return at_ < text_.size() && text_[at_] == c; }

  bool read_value(int depth) {
    if (at_ == text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return read_object(depth + 1);
      case '[':
        return read_array(depth + 1);
      case '"':
        return read_string().data() != nullptr;
      case 't':
        return read_literal("true");
      case 'f':
        return read_literal("false");
      case 'n':
        return read_literal("null");
      default:
        return read_integer();
    }
  }

  bool read_literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    out_ += word;
    at_ += word.size();
    return true;
  }

  // The string's contents as it stands in text, or a null view when it is outside the form.
  std::string_view read_string() {
    const std::size_t start = ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        const std::string_view contents = text_.substr(start, at_ - start);
        ++at_;
        out_ += '"';
        out_ += contents;
        out_ += '"';
        return contents;
      }
      if (c == '\\' || c < 0x20 || c > 0x7e) return {};
      ++at_;
    }
    return {};
  }

  bool read_integer() {
    const std::size_t start = at_;
    if (next_is('-')) ++at_;
    const std::size_t first_digit = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    const std::size_t digits = at_ - first_digit;
    if (digits == 0 || digits > kMaxDigits) return false;
    // A leading zero is the number 0 alone; "-0" would be written as 0.
    if (text_[first_digit] == '0' && (digits > 1 || first_digit != start)) return false;
    // A fraction or an exponent makes a float, which the dump writes in a form of its own.
    if (next_is('.') || next_is('e') || next_is('E')) return false;
    out_ += text_.substr(start, at_ - start);
    return true;
  }

  // An object or an array: members or elements separated by commas, up to the closing bracket.
  template <typename ReadMember>
  bool read_container(int depth, char close, ReadMember read_member) {
    if (depth > kMaxDepth) return false;
    out_ += text_[at_++];
    skip_space();
    for (bool first = true; !next_is(close); first = false) {
      if (!first) {
        if (!next_is(',')) return false;
        ++at_;
        out_ += ',';
        skip_space();
      }
      if (!read_member(first)) return false;
      skip_space();
    }
    ++at_;
    out_ += close;
    return true;
  }

  bool read_object(int depth) {
    std::string_view previous_key;
    return read_container(depth, '}', [this, depth, &previous_key](bool first) {
      if (!next_is('"')) return false;
      const std::string_view key = read_string();
      // The library's object keeps its members in byte order of their names, one per name.
      if (key.data() == nullptr || (!first && !(previous_key < key))) return false;
      previous_key = key;
      skip_space();
      if (!next_is(':')) return false;
      ++at_;
      out_ += ':';
      skip_space();
      return read_value(depth);
    });
  }

  bool read_array(int depth) {
    return read_container(depth, ']', [this, depth](bool) { return read_value(depth); });
  }

  std::string_view text_;
  std::string& out_;
  std::size_t at_ = 0;
};

}  // namespace

bool append_compact_json(std::string& out, std::string_view text) {
  const std::size_t mark = out.size();
  if (canonical_reader(text, out).read_document()) return true;
  out.resize(mark);
  return false;
}
