#pragma once

#include <istream>
#include <ostream>

#include "store/data.h"

// The metrics document read from and written to a stream, as the metrics file holds it.

template <typename T>
std::istream& load(std::istream& is, T& data);
template <>
std::istream& load<metrics::safe_data>(std::istream& is, metrics::safe_data& data);

template <typename T>
std::ostream& save(std::ostream& os, T& data);
template <>
std::ostream& save<metrics::safe_data>(std::ostream& os, metrics::safe_data& data);
