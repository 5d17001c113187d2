#pragma once

namespace metrics {

// Names the plugin's logger and its log file.
inline constexpr char COMPONENT_NAME[] = "metrics";

}  // namespace metrics
