#pragma once
// The state behind a tray service's two bus objects: one record per service, shared by
// reference count between the service loop and the objects, all of them on the tray thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/tray/menu.h"

namespace zarn {

// One icon as the item protocol carries it: ARGB32 in network byte order, so each pixel is
// the bytes alpha, red, green, blue; rows from the top.
struct TrayPixmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> argb;
  bool operator==(const TrayPixmap&) const = default;
};

inline constexpr const char* kTrayIconMismatch = "tray icon size doesn't match its pixels";

// Straight RGBA, row-major, to the item's form. The buffer must hold exactly width × height × 4
// bytes, and each side must fit the protocol's signed 32 bits.
Result<TrayPixmap> tray_pixmap(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

struct TrayState {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string icon_name;
  std::vector<TrayPixmap> icon_pixmaps;  // exactly one
  TrayMenuModel menu_items;
  std::optional<std::string> activation_token;
  uint32_t revision = 1;  // raised on every new menu, wrapping
};

// Held only while fields are read or written: never across a wait, never while the event
// callback runs.
struct SharedTrayState {
  std::mutex mutex;
  TrayState state;
};
using TrayStateHandle = std::shared_ptr<SharedTrayState>;

}  // namespace zarn
