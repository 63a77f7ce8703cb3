#pragma once
// Reading the layout back: layout-changed events for elements with layout handlers, measured
// against the rectangle last reported, and the names of read-back targets.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/commit/read_check_state.h"
#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

// Stable node id -> rectangle last reported.
using LayoutReadTable = std::unordered_map<uint64_t, ReadRect>;

constexpr uint8_t kEventElementLayout = 12;
constexpr uint8_t kEventWindowLayout = 13;

struct LayoutEvent {
  uint8_t kind = kEventElementLayout;
  std::string key_path;
  ReadRect rect;
  uint64_t turn = 0;
  uint32_t turn_seq = 0;
};

// One element of a pass: its id, key path and resolved (untransformed) rectangle.
struct LayoutReadEntry {
  uint64_t id = 0;
  std::string_view key_path;
  ReadRect rect;
};

struct LayoutReadTransform {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float scale = 1.0f;
};

// True when the table has no rectangle for the id or one of the four values moved by more than
// half a pixel.
bool layout_read_changed(const LayoutReadTable& table, uint64_t id, ReadRect r);

// One pass: transforms each rectangle, queues an event for each changed one (unless quiet) and
// replaces the table. The window pass keeps one pending event per key path. Answers whether an
// event was queued.
bool layout_read_pass(LayoutReadTable& table, std::span<const LayoutReadEntry> entries,
                      LayoutReadTransform transform, bool quiet, bool window,
                      std::vector<LayoutEvent>& queue, uint64_t turn, uint32_t turn_seq);

enum class ReadTargetKind : uint8_t { kSelection, kWindow, kPath };

struct ReadTarget {
  ReadTargetKind kind = ReadTargetKind::kPath;
  std::string_view path;  // the key path for kWindow and kPath
};

// Marker byte 0x01 + "selection", marker + "window:" + path, or a plain key path.
ReadTarget layout_read_parse_target(std::string_view name);

// The first record, in table order, whose key the path names (the key index's match rule); the
// lookup used without a key index.
template <typename R>
std::optional<uint32_t> layout_read_key_scan(std::span<const R> records, std::string_view path) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (key_path_matches(path, key_index_path(records[i]), key_index_key(records[i]))) {
      return uint32_t(i);
    }
  }
  return std::nullopt;
}

// Centres a window on a display: origin + round((display - window) / 2), halves away from zero.
int32_t tool_center_on_display(int32_t display_origin, float display_size, float window_size);

}  // namespace zarn
