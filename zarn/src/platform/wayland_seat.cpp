#include "zarn/src/platform/wayland_seat.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "zarn/src/clipboard/wayland_client.h"

namespace zarn {
namespace {

void registry_global(void* data, wl_proxy*, uint32_t, const char* iface, uint32_t) {
  if (iface && std::string_view(iface) == "wl_seat") *static_cast<bool*>(data) = true;
}
void registry_remove(void*, wl_proxy*, uint32_t) {}
const WaylandFn kRegistryListener[] = {wayland_fn(registry_global), wayland_fn(registry_remove)};

bool socket_there() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::filesystem::path path = name && *name ? name : "wayland-0";
  if (path.is_relative()) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return false;
    path = std::filesystem::path(dir) / path;
  }
  std::error_code ec;
  return std::filesystem::is_socket(path, ec);
}

std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // SDL takes each entry as it stands, spaces and all.
    if (const std::string_view e = list.substr(0, comma); !e.empty()) out.push_back(e);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return out;
}

// SDL matches driver names without regard to case.
bool is_wayland(std::string_view e) { return e.size() == 7 && strncasecmp(e.data(), "wayland", 7) == 0; }

}  // namespace

WaylandSeat wayland_seat_probe() {
  if (std::getenv("WAYLAND_SOCKET") || !socket_there()) return WaylandSeat::Unknown;
  const WaylandClient* wl = wayland_client();
  if (!wl) return WaylandSeat::Unknown;
  wl_display* display = wl->display_connect(nullptr);
  if (!display) return WaylandSeat::Unknown;
  auto* d = reinterpret_cast<wl_proxy*>(display);
  bool seat = false;
  wl_proxy* registry = wl->proxy_marshal_flags(d, 1, wl->registry, wl->proxy_get_version(d), 0, nullptr);
  WaylandSeat found = WaylandSeat::Unknown;
  if (registry) {
    wl->proxy_add_listener(registry, const_cast<WaylandFn*>(kRegistryListener), &seat);
    if (wl->display_roundtrip(display) >= 0) found = seat ? WaylandSeat::Offered : WaylandSeat::Missing;
    wl->proxy_destroy(registry);
  }
  wl->display_disconnect(display);
  return found;
}

std::optional<std::string> video_drivers_without_wayland(const char* asked) {
  if (!asked || !*asked) return "x11";
  std::string out;
  for (std::string_view e : entries(asked)) {
    if (is_wayland(e)) continue;
    if (!out.empty()) out += ',';
    out += e;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool video_drivers_may_use_wayland(const char* asked) {
  if (!asked || !*asked) return true;
  for (std::string_view e : entries(asked))
    if (is_wayland(e)) return true;
  return false;
}

}  // namespace zarn
