#pragma once
// Opening pages with the system's URL opener.
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/runtime/input/turn_effects.h"

namespace zarn {

// Starts "xdg-open" with the address and does not wait for it.
Status open_url_spawn(const std::string& address);

// Opens each address a turn asked for; a failure is logged and the others still open.
void turn_open_urls(const std::vector<UrlRequest>& urls);

}  // namespace zarn
