#pragma once
// A window host's file drags: the files the windowing library reports one by one are grouped
// (one drop, one group), and each finished drop reaches the window's runtime as one drop of all
// its files at the pointer. A library that reports no begin and complete has each file
// delivered as a drop of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/input/interaction.h"
#include "zarn/src/window/file_drop.h"
#include "zarn/src/window/window_event.h"

namespace zarn {

inline constexpr uint32_t kFileDropHover = 0;
inline constexpr uint32_t kFileDropDropped = 2;
inline constexpr uint32_t kFileDropLeft = 3;

struct HostFileDrops {
  std::vector<FileDropEntry> list;
  bool dropping = false;  // between a drop's begin and its complete
};

// Handles a drag or drop event of the window (false for any other event), queueing finished
// drops into `queue`.
bool host_file_drop_event(HostFileDrops& drops, InteractionQueue& queue, std::optional<Point> pointer,
                          const WindowEvent& event);

}  // namespace zarn
