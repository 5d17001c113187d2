#include "frame/exception_barrier.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>

#include "frame/log.h"

void log_exception(const char* op) {
  // A type that is both a standard and a Boost exception is told by its what() text.
  try {
    throw;
  } catch (const std::exception& e) {
    metrics::logging::error("{}(): {}", op, e.what());
  } catch (const boost::exception& e) {
    metrics::logging::error("{}(): {}", op, boost::diagnostic_information(e, true));
  } catch (...) {
    metrics::logging::error("{}(): unknown exception", op);
  }
}
