/*
 * Hands addresses to xdg-open as detached child processes. A batch goes through the check one
 * address at a time; what passes is spawned, and what fails gets a reason worked out afterwards
 * from the raw text. Both kinds of failure end in the same log line, which shows the address in
 * its shortened, escaped form.
 */
#include "zarn/src/platform/open_url.h"

#include <algorithm>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/platform/link_open_check.h"

namespace zarn {
namespace {

// Why a handler's address is not opened.
std::string refusal(std::string_view address) {
  const std::string_view trimmed = trim_white_space(address);
  if (trimmed.empty()) return "empty link";
  const size_t colon = trimmed.find(':');
  // Without a colon the scheme is empty, which makes `plain` false and leads to the general
  // message.
  const std::string_view scheme = trimmed.substr(0, colon == std::string_view::npos ? 0 : colon);
  // Only a scheme made of these characters is quoted in the message, so arbitrary input does not
  // reach it.
  const bool plain = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  const bool known = ascii_equal_ignore_case(scheme, "http") || ascii_equal_ignore_case(scheme, "https") ||
                     ascii_equal_ignore_case(scheme, "mailto");
  if (plain && !known) return "links with the " + std::string(scheme) + " scheme can't be opened";
  return "not a valid link";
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
  return s;
}

std::string url_log_form(std::string_view address) {
  return escaped(address.substr(0, address.find_first_of("?#")), '\0');
}

void open_urls(const std::vector<UrlRequest>& urls) {
  for (const UrlRequest& url : urls) {
    std::optional<std::string> address = handler_url_check(url.address);
    Status r = address ? open_url_spawn(*address) : error(refusal(url.address));
    if (!r) log("open_url(" + url_log_form(url.address) + "): " + r.error());
  }
}

}  // namespace zarn
