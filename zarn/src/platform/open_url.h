#pragma once
// Opening pages with the system's URL opener. Addresses that handlers hand over may come from
// outside the process (the daemon, pasted text), so only web pages and mail links are opened (http,
// https, mailto); the opener is started directly, never through a shell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/platform/url_request.h"

namespace zarn {

// Starts "xdg-open" with the address and does not wait for it.
Status open_url_spawn(const std::string& address);

// The address, trimmed, when a handler may open it: it passes `link_open_check` (http, https or
// mailto) and does not start with "-", so the opener never reads it as an option.
std::optional<std::string> handler_url_check(std::string_view address);

// How a log line shows an address: without its query and fragment (they may carry codes or
// tokens), escaped so that it cannot break the line.
std::string url_log_form(std::string_view address);

// Opens each address in order; one that is refused or fails to start is logged and the others
// still open.
void open_urls(const std::vector<UrlRequest>& urls);

}  // namespace zarn
