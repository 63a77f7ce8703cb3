#pragma once
// libwayland-client, opened at run time as SDL opens it: the calls the clipboard makes on the
// display connection SDL made, and the core protocol's interfaces it binds. The library is the
// one SDL loaded, so proxies made here and SDL's share one connection and its locks. The start
// also connects once on its own, to look at the compositor before SDL does.
#include <cstdint>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_proxy;

namespace zarn {

struct WaylandClient {
  wl_display* (*display_connect)(const char* name) = nullptr;
  void (*display_disconnect)(wl_display*) = nullptr;
  int (*display_roundtrip)(wl_display*) = nullptr;
  wl_event_queue* (*display_create_queue)(wl_display*) = nullptr;
  void (*event_queue_destroy)(wl_event_queue*) = nullptr;
  int (*display_get_fd)(wl_display*) = nullptr;
  int (*display_flush)(wl_display*) = nullptr;
  int (*display_prepare_read)(wl_display*) = nullptr;
  int (*display_prepare_read_queue)(wl_display*, wl_event_queue*) = nullptr;
  int (*display_read_events)(wl_display*) = nullptr;
  void (*display_cancel_read)(wl_display*) = nullptr;
  int (*display_dispatch_queue_pending)(wl_display*, wl_event_queue*) = nullptr;
  int (*display_roundtrip_queue)(wl_display*, wl_event_queue*) = nullptr;
  int (*display_get_error)(wl_display*) = nullptr;
  void* (*proxy_create_wrapper)(void*) = nullptr;
  void (*proxy_wrapper_destroy)(void*) = nullptr;
  void (*proxy_set_queue)(wl_proxy*, wl_event_queue*) = nullptr;
  wl_proxy* (*proxy_marshal_flags)(wl_proxy*, uint32_t opcode, const wl_interface*, uint32_t version, uint32_t flags,
                                   ...) = nullptr;
  int (*proxy_add_listener)(wl_proxy*, void (**)(void), void* data) = nullptr;
  void (*proxy_destroy)(wl_proxy*) = nullptr;
  uint32_t (*proxy_get_version)(wl_proxy*) = nullptr;

  const wl_interface* registry = nullptr;
  const wl_interface* seat = nullptr;
  const wl_interface* keyboard = nullptr;
  const wl_interface* pointer = nullptr;
  const wl_interface* data_device_manager = nullptr;
  const wl_interface* data_device = nullptr;
  const wl_interface* data_source = nullptr;
  const wl_interface* data_offer = nullptr;
};

// One entry of a listener's table, as `proxy_add_listener` takes it.
using WaylandFn = void (*)(void);
template <class F>
WaylandFn wayland_fn(F f) {
  return reinterpret_cast<WaylandFn>(f);
}

// Destructor requests pass this to `proxy_marshal_flags`.
inline constexpr uint32_t kWaylandMarshalDestroy = 1;

// Null (and the log says why, once) where the library or one of its names is missing.
const WaylandClient* wayland_client();

}  // namespace zarn
