/*
 * Checks the settings object that the log settings plugin gets to fill: its defaults, and setters
 * that store numbers as given and keep their own copy of text.
 */
#include "frame/logger_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(LoggerSettings, StartsWithTheDefaults) {
  logger_settings s;
  // Level 2 is info in spdlog's numbering.
  EXPECT_EQ(2, s.get_level());
  EXPECT_STREQ("var/log/tolvane", s.get_path());
  EXPECT_STREQ("%Y-%m-%d %T.%e %n [P:%P][T:%t] [%l] %v", s.get_pattern());
  EXPECT_EQ(10, s.get_max_size_mb());
  EXPECT_EQ(3, s.get_max_files());
}

// The host sets the values through the interface's slots; nothing is checked or normalised.
TEST(LoggerSettings, SettersThroughTheInterfaceStoreValuesUnchanged) {
  std::unique_ptr<ilogger_settings> s = std::make_unique<logger_settings>();
  s->set_level(-3);
  s->set_path("/srv/logs/");
  s->set_pattern("");
  s->set_max_size_mb(0);
  s->set_max_files(250000);
  EXPECT_EQ(-3, s->get_level());
  EXPECT_STREQ("/srv/logs/", s->get_path());
  EXPECT_STREQ("", s->get_pattern());
  EXPECT_EQ(0, s->get_max_size_mb());
  EXPECT_EQ(250000, s->get_max_files());
}

TEST(LoggerSettings, TextSettersCopyTheCharacters) {
  logger_settings s;
  std::string text = "logs";
  s.set_path(text.c_str());
  // Changing the caller's buffer afterwards must not show in the settings.
  text[0] = 'x';
  EXPECT_STREQ("logs", s.get_path());
}

// A setter may get a pointer into the value it replaces.
TEST(LoggerSettings, TextSetterGivenItsOwnValueOrPartOfIt) {
  logger_settings s;
  s.set_path(s.get_path());
  EXPECT_STREQ("var/log/tolvane", s.get_path());
  // The source lies inside the string being replaced, so its characters must survive the
  // assignment: skipping the 4 characters of var/ leaves log/tolvane.
  s.set_path(s.get_path() + 4);
  EXPECT_STREQ("log/tolvane", s.get_path());
  s.set_pattern(s.get_pattern() + 3);
  EXPECT_STREQ("%m-%d %T.%e %n [P:%P][T:%t] [%l] %v", s.get_pattern());
}

TEST(LoggerSettings, NullTextLeavesTheValue) {
  logger_settings s;
  // Null does not stand for an empty text here: it means no change.
  s.set_path(nullptr);
  s.set_pattern(nullptr);
  EXPECT_STREQ("var/log/tolvane", s.get_path());
  EXPECT_STREQ("%Y-%m-%d %T.%e %n [P:%P][T:%t] [%l] %v", s.get_pattern());
}

}  // namespace
