#include "zarn/src/platform/open_url.h"

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"

namespace zarn {

Status open_url_spawn(const std::string& address) {
  auto opener = find_program("xdg-open", process_search_path());
  if (!opener) return error("xdg-open was not found on the PATH");
  auto pid = spawn_detached(ChildCommand{*opener, {address}, {}}, -1, -1);
  if (!pid) return error(pid.error());
  return {};
}

void turn_open_urls(const std::vector<UrlRequest>& urls) {
  for (const UrlRequest& url : urls)
    if (auto r = open_url_spawn(url.address); !r) log("open_url(" + url.address + "): " + r.error());
}

}  // namespace zarn
