#include "app/src/update/fetch/client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "zarn-base/src/os_error.h"
#include "zarn-base/src/shared_library.h"

namespace vantorell {
namespace {

// libcurl, opened by the first request: only the self-update asks, and most runs never do.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

std::optional<CurlApi> load_curl() {
  auto lib = zarn::shared_library_open("libcurl.so.4");
  if (!lib) return std::nullopt;
  CurlApi a;
  std::string missing;
  zarn::shared_library_bind(*lib, "curl_global_init", a.global_init, missing);
  zarn::shared_library_bind(*lib, "curl_easy_init", a.easy_init, missing);
  zarn::shared_library_bind(*lib, "curl_easy_cleanup", a.easy_cleanup, missing);
  zarn::shared_library_bind(*lib, "curl_easy_setopt", a.easy_setopt, missing);
  zarn::shared_library_bind(*lib, "curl_easy_perform", a.easy_perform, missing);
  zarn::shared_library_bind(*lib, "curl_easy_getinfo", a.easy_getinfo, missing);
  zarn::shared_library_bind(*lib, "curl_easy_strerror", a.easy_strerror, missing);
  zarn::shared_library_bind(*lib, "curl_slist_append", a.slist_append, missing);
  zarn::shared_library_bind(*lib, "curl_slist_free_all", a.slist_free_all, missing);
  if (!missing.empty()) return std::nullopt;
  a.global_init(CURL_GLOBAL_DEFAULT);
  return a;
}

// Loaded and initialised once for the process; null when the library can't be had, which the
// requests report as a client that couldn't start.
const CurlApi* curl() {
  static const std::optional<CurlApi> api = load_curl();
  return api ? &*api : nullptr;
}

struct EasyFree {
  void operator()(CURL* e) const { curl()->easy_cleanup(e); }
};
struct HeadersFree {
  void operator()(curl_slist* h) const {
    if (h) curl()->slist_free_all(h);
  }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Headers = std::unique_ptr<curl_slist, HeadersFree>;

Easy new_easy() {
  if (!curl()) return Easy();
  return Easy(curl()->easy_init());
}

bool ascii_lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_header_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool visible_ascii_or_tab(std::string_view s) {
  for (unsigned char c : s)
    if (c != '\t' && (c < 0x21 || c > 0x7e)) return false;
  return true;
}

// The ETag of the last answer: a redirect's own headers are forgotten when the next status
// line arrives.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* etag = static_cast<std::optional<std::string>*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    etag->reset();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    if (ascii_lower_equal(line.substr(0, colon), "etag")) {
      std::string_view value = trim_header_space(line.substr(colon + 1));
      if (visible_ascii_or_tab(value))
        *etag = std::string(value);
      else
        etag->reset();
    }
  }
  return size * count;
}

long response_code(CURL* easy) {
  long code = 0;
  curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

struct BodyToMemory {
  std::string body;
  uint64_t limit = 0;
  bool too_large = false;
};

size_t on_body_to_memory(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodyToMemory*>(user);
  size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->too_large = true;
    return 0;  // stops the transfer
  }
  sink->body.append(data, n);
  return n;
}

struct BodyToFile {
  CURL* easy = nullptr;  // only a 200 answer's body is written
  int fd = -1;
  uint64_t written = 0;
  uint64_t limit = 0;
  bool full = false;
  int write_error = 0;
};

size_t on_body_to_file(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodyToFile*>(user);
  size_t n = size * count;
  if (response_code(sink->easy) != 200) return n;
  size_t take = static_cast<size_t>(std::min<uint64_t>(n, sink->limit - sink->written));
  size_t done = 0;
  while (done < take) {
    ssize_t w = ::write(sink->fd, data + done, take - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A disk that takes nothing more says so with ENOSPC; a write of 0 has no errno.
      sink->write_error = w < 0 ? errno : ENOSPC;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  sink->written += take;
  if (take < n) {
    sink->full = true;
    return 0;
  }
  return n;
}

void set_common(CURL* easy, const UpdateClient& client, const std::string& url, char* error_buffer,
                curl_slist* headers, std::chrono::seconds timeout) {
  curl()->easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl()->easy_setopt(easy, CURLOPT_USERAGENT, client.user_agent.c_str());
  curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl()->easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  // The request thread is not the process's only thread; signals are not for curl to take.
  curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl()->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(client.connect_timeout.count()));
  curl()->easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, client.protocols.c_str());
  curl()->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, client.protocols.c_str());
  curl()->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl()->easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl()->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl()->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (client.ca_file) curl()->easy_setopt(easy, CURLOPT_CAINFO, client.ca_file->c_str());
}

std::string curl_failure(CURLcode rc, const char* error_buffer) {
  return error_buffer[0] ? std::string(error_buffer) : std::string(curl()->easy_strerror(rc));
}

}  // namespace

std::string origin_host(std::string_view origin) {
  size_t scheme = origin.find("://");
  std::string_view rest = scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (!rest.empty() && rest[0] == '[') return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool is_loopback_http_origin(std::string_view origin) {
  if (origin.substr(0, 7) != "http://") return false;
  std::string host = origin_host(origin);
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

UpdateClient make_update_client(std::string_view origin,
                                std::optional<std::filesystem::path> ca_file) {
  UpdateClient client;
  client.host = origin_host(origin);
  client.protocols = is_loopback_http_origin(origin) ? "http" : "https";
  client.ca_file = std::move(ca_file);
  return client;
}

std::string unreachable_text(const UpdateClient& client, std::string_view why) {
  return "couldn't reach " + client.host + " (" + std::string(why) + ")";
}

std::string bad_status_text(const UpdateClient& client, long code) {
  return client.host + " answered HTTP " + std::to_string(code);
}

std::string size_mismatch_text(uint64_t found, uint64_t expected) {
  return "the download has " + std::to_string(found) + " bytes, expected " +
         std::to_string(expected);
}

zarn::Result<HttpAnswer> http_get_conditional(const UpdateClient& client, const std::string& url,
                                              uint64_t limit,
                                              const std::optional<std::string>& etag) {
  Easy easy = new_easy();
  if (!easy) return zarn::error(unreachable_text(client, "the HTTP client couldn't start"));
  Headers headers;
  if (etag) headers.reset(curl()->slist_append(nullptr, ("If-None-Match: " + *etag).c_str()));
  char error_buffer[CURL_ERROR_SIZE] = {};
  set_common(easy.get(), client, url, error_buffer, headers.get(), client.manifest_timeout);
  std::optional<std::string> answer_etag;
  curl()->easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl()->easy_setopt(easy.get(), CURLOPT_HEADERDATA, &answer_etag);
  // One byte over the limit is what tells a body that is too large.
  BodyToMemory sink{{}, limit + 1, false};
  curl()->easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body_to_memory);
  curl()->easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl()->easy_perform(easy.get());
  long code = response_code(easy.get());
  bool stopped_by_us = rc == CURLE_WRITE_ERROR && sink.too_large;
  if (rc != CURLE_OK && !stopped_by_us)
    return zarn::error(unreachable_text(client, curl_failure(rc, error_buffer)));
  if (code == 200) {
    if (sink.too_large || sink.body.size() > limit) return zarn::error(kTooLargeText);
    return HttpAnswer{false, std::move(sink.body), std::move(answer_etag)};
  }
  if (code == 304 && etag) return HttpAnswer{true, {}, {}};
  return zarn::error(bad_status_text(client, code));
}

zarn::Status http_download(const UpdateClient& client, const std::string& url, int fd,
                           uint64_t limit) {
  Easy easy = new_easy();
  if (!easy) return zarn::error(unreachable_text(client, "the HTTP client couldn't start"));
  char error_buffer[CURL_ERROR_SIZE] = {};
  set_common(easy.get(), client, url, error_buffer, nullptr, client.download_timeout);
  BodyToFile sink{easy.get(), fd, 0, limit, false, 0};
  curl()->easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body_to_file);
  curl()->easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl()->easy_perform(easy.get());
  if (sink.write_error) return zarn::error(zarn::os_error_text(sink.write_error));
  bool stopped_by_us = rc == CURLE_WRITE_ERROR && sink.full;
  if (rc != CURLE_OK && !stopped_by_us)
    return zarn::error(unreachable_text(client, curl_failure(rc, error_buffer)));
  if (long code = response_code(easy.get()); code != 200)
    return zarn::error(bad_status_text(client, code));
  return {};
}

}  // namespace vantorell
