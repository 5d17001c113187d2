#include "store/install_root.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

std::filesystem::path install_root() {
  std::array<char, 1024> buffer{};
  const auto link = std::filesystem::path("/proc") / std::to_string(::getpid()) / "exe";
  std::filesystem::path executable;
  // One byte short of the buffer, so the text always ends in a zero; a longer target is cut.
  if (::readlink(link.c_str(), buffer.data(), buffer.size() - 1) != -1) {
    executable = buffer.data();
  }
  if (!executable.has_parent_path() || !executable.parent_path().has_parent_path()) {
    return {};
  }
  return std::filesystem::canonical(executable.parent_path().parent_path());
}
