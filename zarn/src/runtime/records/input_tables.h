#pragma once
// What input reads of a window's runtime between commits: the element table, the motion scene
// (which elements are attached and which are leaving), the last paint's hit regions, this
// frame's layout rectangles, the window's size and scale, focus and the modal scope.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/hit_regions.h"
#include "zarn/src/runtime/records/modal_records.h"
#include "zarn/src/runtime/records/neighbours.h"

namespace zarn {

// An element's layout rectangle this frame, window logical pixels, and its scale.
struct ElementBox {
  float x = 0, y = 0, width = 0, height = 0;
  float scale = 1;
};

struct InputTables {
  std::span<const ElementRecord> elements;
  const motion::MotionScene* scene = nullptr;
  std::span<const uint8_t> exit_mask;  // this frame's cache; used while its length matches the table
  const HitRegions* hits = nullptr;
  std::span<const std::optional<ElementBox>> boxes;  // per element, when laid out this frame
  float scale_factor = 1;                            // physical pixels per logical pixel
  float window_width = 0;
  float window_height = 0;
  float titlebar_height = 0;
  double now = 0;                     // runtime time, seconds
  double double_press_interval = 0.5;
  bool full_keyboard_access = false;
  bool drag_out_enabled = false;
  std::optional<std::array<int32_t, 2>> text_input_offset;  // set while the window has a text-input area
  std::optional<std::array<float, 2>> playground_panels;    // left and right panel widths
  const FocusState* focus = nullptr;
  std::optional<uint64_t> link_focus;  // the focused link inside the focused text
  const ModalScope* modal = nullptr;
  // Edit states of fields that are not realised this frame, by key path.
  const std::unordered_map<std::string, EditState>* retained_edits = nullptr;
  const InputNeighbours* neighbours = nullptr;
  HandlerRequestsSeed handler_seed;  // for handlers the pointer paths call themselves
};

// The element's parent, when it has one inside the table.
inline std::optional<uint32_t> element_parent(const InputTables& t, uint32_t i) {
  const auto& p = t.elements[i].parent;
  if (!p || *p >= t.elements.size()) return std::nullopt;
  return uint32_t(*p);
}

}  // namespace zarn
