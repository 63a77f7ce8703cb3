#pragma once
// The updater's HTTP client: one GET at a time over libcurl with the system's root
// certificates, redirects kept on the origin's scheme, and every failure as one line of text.
// Plain http is spoken only to a loopback origin (the tests' own server); any other origin,
// the built-in one included, is https only, and so is every redirect from it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"

namespace vantorell {

inline constexpr std::string_view kUpdateUserAgent = "vantorell-connect/0.2.0";

struct UpdateClient {
  std::string user_agent{kUpdateUserAgent};
  std::string host;       // the origin's host name, for the failure texts
  std::string protocols;  // what curl may speak, redirects included: "https", or "http"
  std::optional<std::filesystem::path> ca_file;  // none: the system's store
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds manifest_timeout{60};
  std::chrono::seconds download_timeout{1800};
};

// A client for everything under `origin` ("scheme://host[:port]").
UpdateClient make_update_client(std::string_view origin,
                                std::optional<std::filesystem::path> ca_file = {});

// The host of "scheme://host[:port]/…"; for "[::1]:8080" the bracketed form.
std::string origin_host(std::string_view origin);
// Whether plain http may be spoken to the origin: http to 127.0.0.1, [::1] or localhost.
bool is_loopback_http_origin(std::string_view origin);

// The failure texts of requests and downloads; a local file failure is the system's own text.
std::string unreachable_text(const UpdateClient& client, std::string_view why);
std::string bad_status_text(const UpdateClient& client, long code);
inline constexpr const char* kTooLargeText = "the answer was larger than expected";
std::string size_mismatch_text(uint64_t found, uint64_t expected);
inline constexpr const char* kHashMismatchText =
    "the download's SHA-256 doesn't match the manifest";

struct HttpAnswer {
  bool not_modified = false;
  std::string body;
  std::optional<std::string> etag;
};

// A GET of at most `limit` body bytes under the manifest time-out, conditional when an ETag
// is given: 200 gives the body and its ETag, 304 (only when asked conditionally) gives
// not_modified, any other status fails.
zarn::Result<HttpAnswer> http_get_conditional(const UpdateClient& client, const std::string& url,
                                              uint64_t limit,
                                              const std::optional<std::string>& etag);

// A GET under the download time-out whose body goes to `fd`, at most `limit` bytes of it; a
// longer body stops there without failing, so the caller sees the length. A failing write is
// the system's error text; a lost connection, the unreachable text.
zarn::Status http_download(const UpdateClient& client, const std::string& url, int fd,
                           uint64_t limit);

}  // namespace vantorell
