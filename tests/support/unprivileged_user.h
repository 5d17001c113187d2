#pragma once

#include <filesystem>
#include <functional>

namespace metrics::testing {

// Runs checks that rely on permission bits, which do not stop the superuser: as root, in a child
// process that first hands work_dir (and everything below it) to the unprivileged user 65534 and
// then becomes that user; as any other user, in place. A failed check in the child fails the
// calling test. The child shares nothing with the caller afterwards but the files.
void as_unprivileged_user(const std::filesystem::path& work_dir,
                          const std::function<void()>& checks);

}  // namespace metrics::testing
