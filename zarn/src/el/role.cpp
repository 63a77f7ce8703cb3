#include "zarn/src/el/role.h"

namespace zarn {

std::optional<uint8_t> role_code_of(std::string_view name) {
  for (size_t i = 0; i < kRoleNames.size(); ++i) {
    // Length first: most names are rejected without touching their bytes.
    if (kRoleNames[i].size() == name.size() && kRoleNames[i] == name) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace zarn
