// A line from the daemon's socket, read as a reply.
#include <cstdint>
#include <string_view>

#include "app/src/protocol/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vantorell::read_reply(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
