#pragma once
// Addresses built from what the daemon reports: its values are checked and encoded before
// they become part of a page address, so a daemon cannot steer the browser elsewhere.
#include <string>
#include <string_view>

namespace vantorell {

// The service's web application, for pages asked for before any machine is known.
inline constexpr std::string_view kWebAppOrigin = "https://app.vantorell.com";
// The service's site: release manifests, downloads and the download page "/connect".
inline constexpr std::string_view kSiteOrigin = "https://vantorell.com";

// Whether the text is an origin of the form https://host[:port], optionally with one
// trailing "/": no user, path, query or fragment.
bool is_https_origin(std::string_view origin);

// The origin pages of a connected machine start with: the daemon's `apiOrigin` without its
// trailing "/" when it is a plain https origin, else the service's own (and a log line says
// what was refused). An empty origin is taken as none given.
std::string machine_web_origin(std::string_view api_origin);

// The text percent-encoded as one path segment: everything but letters, digits and
// "-._~" is escaped, "/" included.
std::string encode_path_segment(std::string_view text);

}  // namespace vantorell
