#pragma once

namespace metrics::fuzzing {

// Ends the process with a message unless this executable runs from <temporary root>/bin, as
// ./build.sh fuzz starts it: a plugin's store writes below the executable's parent directory, and
// a fuzzer must not write into the build or source tree.
void require_temporary_root();

}  // namespace metrics::fuzzing
