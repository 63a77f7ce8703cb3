/*
 * Collects what the accessibility tree needs from the runtime into one A11yView and answers
 * questions about virtual lists and scrolling from it. Titles and announcements are copied, while
 * scroll states, lists, tooltip and menus are pointers into the runtime, so a view must not be
 * kept beyond the update it was made for.
 */
#include "zarn/src/a11y/view.h"

#include <algorithm>

#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

A11yView a11y_view_of(Runtime& rt) {
  A11yView v;
  v.t = runtime_input_tables(rt);
  v.scroll = &rt.build.scroll.states;
  v.scale = rt.request.scale;
  v.viewport_w = rt.request.viewport_w;
  v.viewport_h = rt.request.viewport_h;
  if (rt.input.tooltip.visible) v.tooltip = &*rt.input.tooltip.visible;
  const WindowTitleState& title = rt.window_requests.title;
  if (title.state != kTitleNone) v.handler_title = title.text;
  const AnnouncementState& said = rt.window_requests.announcement;
  v.announcements = said.count;
  if (said.count > 0) {
    v.announcement = said.text;
    v.assertive = said.kind == 1;
  }
  v.lists = &rt.build.lists;
  v.popup = &rt.popup_menus;
  return v;
}

std::optional<uint64_t> a11y_virtual_set_size(const A11yView& v, uint32_t index) {
  if (!v.lists) return std::nullopt;
  auto it = v.lists->find(v.t.elements[index].key_path);
  if (it == v.lists->end()) return std::nullopt;
  return it->second.row_count();
}

// Searches the parent list's row keys from the front, so the result counts from zero: the third
// key gives 2. An element without a key, or whose parent is no virtual list, has no position.
std::optional<uint32_t> a11y_virtual_row_position(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  const std::optional<uint32_t> parent = element_parent(v.t, index);
  if (!v.lists || !parent || !r.key()) return std::nullopt;
  auto it = v.lists->find(v.t.elements[*parent].key_path);
  if (it == v.lists->end()) return std::nullopt;
  const std::vector<std::string>& rows = it->second.row_keys;
  auto row = std::find(rows.begin(), rows.end(), *r.key());
  if (row == rows.end()) return std::nullopt;
  return uint32_t(row - rows.begin());
}

const ScrollState* a11y_scroll_state(const A11yView& v, uint32_t index) {
  if (!v.scroll || index >= v.t.elements.size()) return nullptr;
  const ElementRecord& r = v.t.elements[index];
  // A viewport the view marked as not scrolling is no viewport for assistive technologies.
  if (record_props(r).scroll_mode == 2) return nullptr;
  auto it = v.scroll->find(r.node_id);
  return it == v.scroll->end() ? nullptr : &it->second;
}

std::array<float, 2> a11y_painted_offsets(const ScrollState& s) {
  // Once the paint memo is tagged, its painted value counts, which may differ from the logical
  // offset; before that the offset itself is used.
  const float y = s.paint_memo.tag != 0 ? s.paint_memo.painted : float(s.offset);
  return {s.x_offset_painted, y};
}

}  // namespace zarn
