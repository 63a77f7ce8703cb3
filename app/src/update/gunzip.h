#pragma once
// Unpacking one gzip member from a file into another.
#include <cstdint>

namespace vantorell {

// Inflates the gzip member that `in` starts with into `out`, checking its trailer; false on a
// read, write or stream error, or when the output would pass `max_out` bytes.
bool gunzip_file(int in, int out, uint64_t max_out);

}  // namespace vantorell
