#pragma once
// What the per-frame layout read-back reads and changes of a window's runtime: the committed
// table with its stamp and this frame's exit mask, how rectangles are read back, the table of
// rectangles last reported with the handler lookup, and the queue reports go to. One is made for
// each call from the runtime; it holds no state of its own.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/layout_read/layout_read.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"

namespace zarn {

struct ElementRecord;

struct LayoutReadBackView {
  std::span<const ElementRecord> elements;
  uint64_t commit_stamp = 0;
  std::span<const uint8_t> exit_mask;
  ReadBackInputs inputs;
  bool suspended = false;  // rectangles are only remembered
  // The window pass: the window layout handlers, rectangles moved by `transform`, and one
  // pending report per key path.
  bool window = false;
  LayoutReadTransform transform;
  LayoutReadTable& table;
  std::optional<uint64_t>& handlers_stamp;
  bool& handlers;
  std::optional<bool> committed_handlers;  // the commit's answer, when it holds for the table
  InteractionQueue& interactions;
};

}  // namespace zarn
