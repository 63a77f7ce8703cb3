/*
 * Looks up libwayland-client's functions and interface descriptions by name at run time and hands
 * them out as one shared, read-only table. The first call to the accessor does the loading, and
 * its outcome, good or bad, stays for the rest of the process. The table is all or nothing, so a
 * caller holding a non-null pointer needn't check single members.
 */
#include "zarn/src/clipboard/wayland_client.h"

#include <optional>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn-base/src/shared_library.h"

namespace zarn {

namespace {

std::optional<WaylandClient> load() {
  Result<SharedLibrary> lib = shared_library_open("libwayland-client.so.0");
  if (!lib) {
    log("no Wayland clipboard: " + lib.error());
    return std::nullopt;
  }
  WaylandClient c;
  // Shared by the lookups below, which all run before it is tested once at the end; empty there
  // means nothing was missing.
  std::string missing;
  // The symbol name is only a string, so the compiler can't check it against the member's
  // signature: keep each pair matched.
  shared_library_bind(*lib, "wl_display_connect", c.display_connect, missing);
  shared_library_bind(*lib, "wl_display_disconnect", c.display_disconnect, missing);
  shared_library_bind(*lib, "wl_display_roundtrip", c.display_roundtrip, missing);
  shared_library_bind(*lib, "wl_display_create_queue", c.display_create_queue, missing);
  shared_library_bind(*lib, "wl_event_queue_destroy", c.event_queue_destroy, missing);
  shared_library_bind(*lib, "wl_display_get_fd", c.display_get_fd, missing);
  shared_library_bind(*lib, "wl_display_flush", c.display_flush, missing);
  shared_library_bind(*lib, "wl_display_prepare_read", c.display_prepare_read, missing);
  shared_library_bind(*lib, "wl_display_prepare_read_queue", c.display_prepare_read_queue, missing);
  shared_library_bind(*lib, "wl_display_read_events", c.display_read_events, missing);
  shared_library_bind(*lib, "wl_display_cancel_read", c.display_cancel_read, missing);
  shared_library_bind(*lib, "wl_display_dispatch_queue_pending", c.display_dispatch_queue_pending, missing);
  shared_library_bind(*lib, "wl_display_roundtrip_queue", c.display_roundtrip_queue, missing);
  shared_library_bind(*lib, "wl_display_get_error", c.display_get_error, missing);
  shared_library_bind(*lib, "wl_proxy_create_wrapper", c.proxy_create_wrapper, missing);
  shared_library_bind(*lib, "wl_proxy_wrapper_destroy", c.proxy_wrapper_destroy, missing);
  shared_library_bind(*lib, "wl_proxy_set_queue", c.proxy_set_queue, missing);
  shared_library_bind(*lib, "wl_proxy_marshal_flags", c.proxy_marshal_flags, missing);
  shared_library_bind(*lib, "wl_proxy_add_listener", c.proxy_add_listener, missing);
  shared_library_bind(*lib, "wl_proxy_destroy", c.proxy_destroy, missing);
  shared_library_bind(*lib, "wl_proxy_get_version", c.proxy_get_version, missing);
  // These symbols are data, not functions: the address found is the wl_interface itself. The first
  // missing name is kept, so with wl_seat_interface and wl_pointer_interface both absent the log
  // names wl_seat_interface.
  auto iface = [&](const char* name, const wl_interface*& out) {
    out = static_cast<const wl_interface*>(shared_library_symbol(*lib, name));
    if (!out && missing.empty()) missing = name;
  };
  iface("wl_registry_interface", c.registry);
  iface("wl_seat_interface", c.seat);
  iface("wl_keyboard_interface", c.keyboard);
  iface("wl_pointer_interface", c.pointer);
  iface("wl_data_device_manager_interface", c.data_device_manager);
  iface("wl_data_device_interface", c.data_device);
  iface("wl_data_source_interface", c.data_source);
  iface("wl_data_offer_interface", c.data_offer);
  if (!missing.empty()) {
    log("no Wayland clipboard: libwayland-client has no " + missing);
    return std::nullopt;
  }
  return c;
}

}  // namespace

const WaylandClient* wayland_client() {
  // A static local is initialised once even when threads race here. A failed load is kept as
  // nullopt, so later calls neither retry nor log again.
  static const std::optional<WaylandClient> c = load();
  // Points into the static, so callers must not free it.
  return c ? &*c : nullptr;
}

}  // namespace zarn
