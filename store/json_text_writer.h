#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes JSON text in the layout of the JSON library's dump with an indent of 0 or more: each
// member and element on a line of its own, a blank after each colon. Members must come in the
// order the library's objects keep (byte order of the names); names are written as given.
// Strings are written as the library writes them, bytes that are not UTF-8 as U+FFFD. One
// document per object; not for sharing between threads.
class json_text_writer {
 public:
  explicit json_text_writer(int indent) : indent_(indent) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void integer(std::int64_t value);
  void string(const std::string& value);

  std::string take() { return std::move(text_); }

 private:
  struct level {
    bool empty = true;
  };

  void begin_value();
  void open(char bracket);
  void close(char bracket);
  void new_line(std::size_t depth);

  int indent_;
  bool after_key_ = false;
  std::vector<level> levels_;
  std::string text_;
};
