// An OTEL_EXPORTER_OTLP_ENDPOINT value: only loopback addresses come out.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarn/src/telemetry/otlp_endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto a = zarn::parse_otlp_endpoint(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!a) return 0;
  const bool loopback = a->v6 ? (a->addr == std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                              : a->addr[0] == 127;
  // Aborting makes the input count as a crash; a plain return would pass unnoticed.
  if (!loopback) std::abort();
  (void)zarn::socket_address_text(*a);
  return 0;
}
