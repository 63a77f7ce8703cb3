#include "zarn/src/platform/open_url.h"

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/platform/link_open_check.h"

namespace zarn {
namespace {

bool ipv4_loopback(std::string_view host) {
  // Four decimal parts, the first 127.
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3) return false;
    int v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255 || (parts == 0 && v != 127)) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

// The host of an http(s) address that `link_open_check` accepted.
std::string_view url_host(std::string_view s) {
  std::string_view rest = s.substr(s.find("//") + 2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

Status open_url_spawn(const std::string& address) {
  auto opener = find_program("xdg-open", process_search_path());
  if (!opener) return error("couldn't open the link: xdg-open was not found on the PATH");
  auto pid = spawn_detached(ChildCommand{*opener, {address}, {}}, -1, -1);
  if (!pid) return error("couldn't open the link: " + pid.error());
  return {};
}

std::optional<std::string> handler_url_check(std::string_view address) {
  std::optional<std::string> s = link_open_check(address);
  if (!s || s->empty() || (*s)[0] == '-') return std::nullopt;
  const size_t colon = s->find(':');
  const std::string_view scheme = std::string_view(*s).substr(0, colon);
  if (ascii_equal_ignore_case(scheme, "https")) return s;
  if (!ascii_equal_ignore_case(scheme, "http")) return std::nullopt;
  const std::string_view host = url_host(*s);
  if (ascii_equal_ignore_case(host, "localhost") || host == "[::1]" || ipv4_loopback(host)) return s;
  return std::nullopt;
}

std::string url_log_form(std::string_view address) {
  return escaped(address.substr(0, address.find_first_of("?#")), '\0');
}

void open_urls(const std::vector<UrlRequest>& urls) {
  for (const UrlRequest& url : urls) {
    std::optional<std::string> address = handler_url_check(url.address);
    Status r = address ? open_url_spawn(*address) : error("only https pages (or http on this machine) are opened");
    if (!r) log("open_url(" + url_log_form(url.address) + "): " + r.error());
  }
}

}  // namespace zarn
