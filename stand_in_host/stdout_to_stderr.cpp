#include "stand_in_host/stdout_to_stderr.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace host {

stdout_to_stderr::stdout_to_stderr() {
  std::cout.flush();
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  if (saved_ >= 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
}

stdout_to_stderr::~stdout_to_stderr() {
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
}

}  // namespace host
