/*
 * Hands the request to the key index's path match, which takes path before key.
 */
#include "zarn/src/runtime/key_index/flight_key.h"

#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

bool flight_key_matches(std::string_view request, std::optional<std::string_view> key, std::string_view key_path) {
  return key_path_matches(request, key_path, key);
}

}  // namespace zarn
