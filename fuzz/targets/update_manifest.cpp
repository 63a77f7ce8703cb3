// A release manifest (the first byte says which kind), read and then checked against a site.
#include <cstdint>
#include <string_view>

#include "app/src/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool with_kind = data[0] & 1;
  auto m = vantorell::read_manifest(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), with_kind);
  if (!m) return 0;
  (void)vantorell::check_manifest(*m, "https://example.test",
                                  with_kind ? vantorell::kAppDownloadPrefix : vantorell::kDaemonDownloadPrefix);
  return 0;
}
