#pragma once

namespace metrics::testing {

// How many create-to-destroy rounds the lifecycle test runs (--rounds=N).
int& lifecycle_rounds();

}  // namespace metrics::testing
