#include "store/metrics_file.h"

#include <cerrno>
#include <fstream>

#include "store/file_error.h"
#include "store/file_sync.h"
#include "store/metrics_stream.h"

namespace {

void write_temporary(const std::filesystem::path& tmp, metrics::safe_data& data) {
  std::ofstream os(tmp, std::ios::out | std::ios::trunc | std::ios::binary);
  check_stream(os, tmp, "create|open");
  save(os, data);
  check_stream(os, tmp, "write");
  os.flush();
  check_stream(os, tmp, "flush");
  os.close();
  check_stream(os, tmp, "close");
  // On the disk before the rename, or a power loss could leave an empty metrics.json behind.
  sync_file(tmp);
}

}  // namespace

void check_stream(std::ostream& os, const std::filesystem::path& path, std::string_view op) {
  if (!os.fail()) return;
  const int err = errno;  // before anything else can change it
  throw file_error(op, path, err);
}

void save_file(const std::filesystem::path& file, metrics::safe_data& data) {
  auto tmp = file;
  tmp += ".tmp";
  try {
    write_temporary(tmp, data);
    std::filesystem::rename(tmp, file);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw;
  }
  // Makes the rename itself durable. When this fails the new file is already in place and the
  // old one gone, but the rename may not survive a power loss: reported as a failed save.
  sync_directory(file.parent_path());
}
