#pragma once

#include <cstddef>

namespace metrics::testing {

// Entries of /proc/self/task: the threads of this process.
std::size_t running_threads();

// The thread count once it is back at expected, or what it is when a deadline of 10 s has passed.
// The kernel lists a joined thread for a moment after the join has returned; a thread that never
// ends still shows.
std::size_t running_threads_settled_at(std::size_t expected);

}  // namespace metrics::testing
