#include "stand_in_host/command_reader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "stand_in_host/number.h"
#include "stand_in_host/printable_text.h"
#include "stand_in_host/report_ids.h"

namespace host {

namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr const char* kCommandList =
    "add ID DELTA, set ID VALUE, setstr ID TEXT, addstr ID TEXT, rmstr ID TEXT, staging on|off, "
    "reset, level N";
// Enough of a word to recognise it, and of a reason to understand it.
constexpr std::size_t kShownWordBytes = 32;
constexpr std::size_t kShownReasonBytes = 200;

struct verb_form {
  std::string_view word;
  verb what;
  const char* arguments;  // what follows the verb, for messages
  std::size_t count;      // words after the verb; TEXT counts as one and takes the rest
};

constexpr std::array<verb_form, 8> kVerbs{{
    {"add", verb::add, "ID DELTA", 2},
    {"set", verb::set, "ID VALUE", 2},
    {"setstr", verb::setstr, "ID TEXT", 2},
    {"addstr", verb::addstr, "ID TEXT", 2},
    {"rmstr", verb::rmstr, "ID TEXT", 2},
    {"staging", verb::staging, "on|off", 1},
    {"reset", verb::reset, "no argument", 0},
    {"level", verb::level, "N", 1},
}};

bool takes_text(verb v) { return v == verb::setstr || v == verb::addstr || v == verb::rmstr; }

bool takes_id(verb v) { return v == verb::add || v == verb::set || takes_text(v); }

// A word of the input between double quotes, as a message shows it.
std::string quoted(std::string_view word) {
  return "\"" + printable_prefix(word, kShownWordBytes) + "\"";
}

// Splits off the next word; the rest starts at its first non-blank.
std::string_view next_word(std::string_view& rest) {
  const auto start = rest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = std::min(rest.find_first_of(kBlanks), rest.size());
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  const auto next = rest.find_first_not_of(kBlanks);
  rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
  return word;
}

command_error wrong_count(const verb_form& form) {
  return {std::string(form.word) + " takes " + form.arguments};
}

template <typename T>
std::optional<T> read_number(std::string_view word) {
  return parse_number<T>(word, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

template <typename T>
command_error not_a_number(const verb_form& form, const char* what, std::string_view word) {
  return {std::string(form.word) + ": " + what + " " + quoted(word) + " is not a number from " +
          std::to_string(std::numeric_limits<T>::min()) + " to " +
          std::to_string(std::numeric_limits<T>::max())};
}

}  // namespace

std::string_view verb_word(verb what) {
  for (const verb_form& f : kVerbs) {
    if (f.what == what) {
      return f.word;
    }
  }
  return {};
}

parsed_line parse_command(std::string_view line) {
  std::string_view rest = line;
  const std::string_view word = next_word(rest);
  if (word.empty()) {
    return blank_line{};
  }
  const verb_form* form = nullptr;
  for (const verb_form& f : kVerbs) {
    if (f.word == word) {
      form = &f;
    }
  }
  if (form == nullptr) {
    return command_error{"unknown command " + quoted(word) + "; commands: " + kCommandList};
  }

  report_command command;
  command.what = form->what;
  std::vector<std::string_view> words;
  while (!rest.empty() && !(takes_text(form->what) && words.size() == 1)) {
    words.push_back(next_word(rest));
  }
  if (takes_text(form->what)) {
    // The text keeps its inner blanks; only those around it are dropped.
    rest = rest.substr(0, rest.find_last_not_of(kBlanks) + 1);
    if (words.size() != 1 || rest.empty()) {
      return wrong_count(*form);
    }
    command.text = std::string(rest);
  } else if (words.size() != form->count) {
    return wrong_count(*form);
  }

  switch (form->what) {
    case verb::add:
    case verb::set:
    case verb::setstr:
    case verb::addstr:
    case verb::rmstr: {
      auto id = read_number<std::uint32_t>(words[0]);
      if (!id) {
        return not_a_number<std::uint32_t>(*form, "ID", words[0]);
      }
      command.id = *id;
      if (!takes_text(form->what)) {
        auto number = read_number<std::int64_t>(words[1]);
        if (!number) {
          return not_a_number<std::int64_t>(*form, form->what == verb::add ? "DELTA" : "VALUE",
                                            words[1]);
        }
        command.number = *number;
      }
      break;
    }
    case verb::staging:
      if (words[0] != "on" && words[0] != "off") {
        return command_error{"staging takes on or off, not " + quoted(words[0])};
      }
      command.number = words[0] == "on" ? 1 : 0;
      break;
    case verb::level:
      if (auto level = parse_number<int>(words[0], 0, 6)) {
        command.number = *level;
      } else {
        return command_error{"level: N " + quoted(words[0]) + " is not a number from 0 to 6"};
      }
      break;
    case verb::reset:
      break;
  }
  return command;
}

void apply(const report_command& command, report_targets& targets) {
  switch (command.what) {
    case verb::add:
      targets.stats.Add(command.id, command.number);
      break;
    case verb::set:
      targets.stats.Set(command.id, command.number);
      break;
    case verb::setstr:
      targets.stats.SetString(command.id, command.text.c_str());
      break;
    case verb::addstr:
      targets.stats.AddString(command.id, command.text.c_str());
      break;
    case verb::rmstr:
      targets.stats.RemoveString(command.id, command.text.c_str());
      break;
    case verb::staging:
      targets.general_settings.change_staging(command.number != 0);
      break;
    case verb::reset:
      targets.general_settings.reset_config();
      break;
    case verb::level:
      targets.log_settings.change_level(static_cast<int>(command.number));
      break;
  }
}

namespace {

// "setstr 0", or the verb alone for a command without an id.
std::string command_name(const report_command& command) {
  std::string name(verb_word(command.what));
  return takes_id(command.what) ? name + " " + std::to_string(command.id) : name;
}

// Applies the command; the reason when it threw. The plugin's text operations may let
// std::bad_alloc out, and on the reader's thread that would end the host before the plugin saves.
std::optional<std::string> failure_of(const report_command& command, report_targets& targets) {
  try {
    apply(command, targets);
    return std::nullopt;
  } catch (const std::exception& e) {
    return printable_prefix(e.what(), kShownReasonBytes);
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace

void read_commands(line_reader& lines, report_targets& targets, std::ostream& errors) {
  std::size_t number = 0;
  while (auto line = lines.next()) {
    ++number;
    if (line->too_long) {
      errors << "metrics-host: line " << number << ": longer than " << kMaxLineBytes
             << " bytes; skipped" << std::endl;
      continue;
    }
    const parsed_line parsed = parse_command(line->text);
    if (const auto* command = std::get_if<report_command>(&parsed)) {
      // The plugin hears of it all the same: what it ignores is its own decision.
      if (auto failure = failure_of(*command, targets)) {
        errors << "metrics-host: line " << number << ": " << command_name(*command)
               << " failed: " << *failure << std::endl;
      } else if (auto reason = ignored_because(*command)) {
        errors << "metrics-host: line " << number << ": \"" << command_name(*command)
               << "\" is ignored by the plugin: " << *reason << std::endl;
      }
    } else if (const auto* error = std::get_if<command_error>(&parsed)) {
      errors << "metrics-host: line " << number << ": " << error->message << std::endl;
    }
  }
}

}  // namespace host
