// Version strings as a daemon's --version or a manifest gives them: what parses prints back
// to a text that parses to the same version.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/src/daemon/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = vantorell::parse_semver(text);
  if (!v) return 0;
  auto again = vantorell::parse_semver(vantorell::semver_text(*v));
  if (!again || vantorell::compare_semver(*v, *again) != 0) std::abort();
  return 0;
}
