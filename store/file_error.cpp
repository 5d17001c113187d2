/*
 * Builds the exception but leaves throwing to the caller, taking the error number as an argument,
 * not from errno.
 */
#include "store/file_error.h"

#include <fmt/format.h>

#include <cstring>

std::runtime_error file_error(std::string_view op, const std::filesystem::path& path, int err) {
  if (err == 0) return std::runtime_error(fmt::format("{} {} failed", op, path.string()));
  return std::runtime_error(
      fmt::format("{} {}: {} ({})", op, path.string(), std::strerror(err), err));
}
