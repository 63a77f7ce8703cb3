// The strict JSON reader on any bytes.
#include <cstdint>
#include <string_view>

#include "app/src/protocol/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vantorell::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
