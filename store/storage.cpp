#include "store/storage.h"

#include "store/install_root.h"
#include "store/storage_steps.h"

storage::storage() {
  // Computed once per process; a throw leaves it uncomputed, so the next store tries again.
  static const std::filesystem::path root = install_root();
  const auto dir = root / "var/metrics";
  file = dir / "metrics.json";
  restore_record(dir, file, record);
}

storage::~storage() { save_record(file, record); }
