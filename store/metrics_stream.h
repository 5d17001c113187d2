#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "store/data.h"

// The metrics document read from and written to a stream, as the metrics file holds it.

// The text of the metrics file for the record: the indented document and one line feed. Throws
// what rendering throws, std::bad_alloc among it, so that no save writes a text cut short.
std::string metrics_file_text(metrics::safe_data& data);

template <typename T>
std::istream& load(std::istream& is, T& data);
template <>
std::istream& load<metrics::safe_data>(std::istream& is, metrics::safe_data& data);

template <typename T>
std::ostream& save(std::ostream& os, T& data);
template <>
std::ostream& save<metrics::safe_data>(std::ostream& os, metrics::safe_data& data);
