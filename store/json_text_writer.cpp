#include "store/json_text_writer.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

void json_text_writer::new_line(std::size_t depth) {
  text_ += '\n';
  text_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

// A member's value follows its key on the same line; an element stands on a line of its own.
void json_text_writer::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) text_ += ',';
  levels_.back().empty = false;
  new_line(levels_.size());
}

void json_text_writer::open(char bracket) {
  begin_value();
  text_ += bracket;
  levels_.push_back({});
}

// An empty container closes on its own line in no layout of the library: it is written "{}" or
// "[]".
void json_text_writer::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) new_line(levels_.size());
  text_ += bracket;
}

void json_text_writer::key(std::string_view name) {
  if (!levels_.back().empty) text_ += ',';
  levels_.back().empty = false;
  new_line(levels_.size());
  text_ += '"';
  text_ += name;
  text_ += "\": ";
  after_key_ = true;
}

void json_text_writer::integer(std::int64_t value) {
  begin_value();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
}

void json_text_writer::string(const std::string& value) {
  begin_value();
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\';
  });
  if (plain) {
    text_ += '"';
    text_ += value;
    text_ += '"';
    return;
  }
  // The library's own escaping, which a string writes alike in every layout.
  text_ += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
