#include "store/metrics_file.h"

#include <exception>
#include <string>

#include "frame/log.h"
#include "store/directory_sync.h"
#include "store/metrics_stream.h"
#include "store/stale_temporaries.h"
#include "store/temporary_file.h"

void save_file(const std::filesystem::path& file, metrics::safe_data& data) {
  // Rendered first: the walk of the cache directory can take long, and the temporary file lives
  // only for the writing. Into a string, not a stream, which would swallow a lack of memory.
  const std::string text = metrics_file_text(data);
  remove_stale_temporaries(file);
  {
    temporary_file tmp(file);
    tmp.write(text);
    // On the disk before the rename, or a power loss could leave an empty metrics.json behind.
    tmp.sync();
    tmp.close();
    tmp.rename_over_target();
  }
  try {
    sync_directory(file.parent_path());
  } catch (const std::exception& e) {
    metrics::logging::warn("{}(): {}", "~storage", e.what());
  }
}
