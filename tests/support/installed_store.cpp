#include "tests/support/installed_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "store/install_root.h"

namespace metrics::testing {

installed_store::installed_store() {
  const std::filesystem::path root = install_root();
  const std::filesystem::path var = root / "var";
  file_ = var / "metrics" / "metrics.json";
  std::filesystem::create_directories(var);
  // Outside var/metrics, so that clearing the metrics directory leaves the lock alone.
  const std::string lock = (var / "metrics-tests.lock").string();
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0) {
    throw std::runtime_error("cannot lock " + lock);
  }
  std::filesystem::remove_all(file_.parent_path());
}

installed_store::~installed_store() {
  std::error_code ignored;
  std::filesystem::remove_all(file_.parent_path(), ignored);
  ::close(lock_fd_);  // releases the lock
}

bool installed_store::file_exists() const { return std::filesystem::exists(file_); }

nlohmann::json installed_store::read() const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return nullptr;
  return nlohmann::json::parse(in);
}

void installed_store::remove_file() const { std::filesystem::remove(file_); }

}  // namespace metrics::testing
