/*
 * Walks the element table one live element per call, joining each record with its motion scene
 * entry and the optional hooks into a snapshot. The iterator holds only the next table index, so
 * the table should stay the same between calls.
 */
#include "zarn/src/runtime/elements/snapshot.h"

#include <cmath>

#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/elements/key_path_text.h"

namespace zarn {

namespace {


// Either the edit state or the text content alone makes the element secure.
bool is_secure(const ElementRecord& r) {
  return (r.edit_state() && r.edit_state()->secure == 1) || (r.text.has() && r.text.get()->secure == 1);
}

// What the screen shows of a secret, never the secret itself.
std::string masked_text(const ElementRecord& r) {
  if (r.edit_state() && r.edit_state()->secure == 1) {
    return secure_mask_of(r.edit_state()->text, r.edit_state()->mask_mode);
  }
  // Without a secure edit state the count is fixed, so it tells nothing of the text's length.
  return secure_bullets(12);
}

}  // namespace

bool scroll_spring_moving(float distance, float speed, float overscroll, uint8_t mode) {
  if (std::fabs(overscroll) > 0.01f) return true;
  const float max_d = mode == 0 ? 1.0f / 128.0f : 1.0f / 16.0f;
  const float max_v = mode == 0 ? 0.5f : 1.5f;
  // Written as a negation so that a NaN counts as moving. A distance of 0.01 at speed 0 moves in
  // mode 0, whose limit is about 0.0078, but is settled in mode 1.
  return !(std::fabs(distance) <= max_d && std::fabs(speed) <= max_v);
}

std::optional<ElementSnapshot> element_snapshot_next(ElementSnapshotIter& it, const ElementSnapshotSources& src) {
  if (src.scene_entries == 0 || !src.scene) {
    // Moves to the end, so later calls with this iterator and table also yield nothing.
    it.index = src.table.size();
    return std::nullopt;
  }
  while (it.index < src.table.size()) {
    // Advanced before the checks, so a skipped record is not visited again.
    const uint32_t i = static_cast<uint32_t>(it.index++);
    const ElementRecord& r = src.table[i];
    std::optional<SnapshotSceneEntry> entry = src.scene(r.node_id);
    if (!entry || entry->exiting) continue;

    ElementSnapshot s;
    s.path = r.key_path;
    s.role_name = std::string(r.role_name());
    s.key = r.key();
    if (const ElProps* p = r.semantics.get()) {
      s.label = p->label;
      if (p->help) s.help = std::string(*p->help);
      s.level = p->level;
    }
    const bool secure = is_secure(r);
    if (secure) {
      s.text = masked_text(r);
    } else if (const TextContent* t = r.text.get()) {
      std::optional<std::string> replaced = replace_separator_controls(t->text);
      s.text = replaced ? std::move(*replaced) : t->text;
      s.color = t->color;
    }
    // Secure text skipped the branch above but still reports its colour.
    if (r.text.has()) s.color = r.text.get()->color;
    if (!secure && src.selected_text) s.selected = src.selected_text(i);
    if (src.caret) s.caret = src.caret(i);
    s.hover = entry->hover;
    s.press = entry->press;
    s.moving = entry->moving || (src.scroll_moving && src.scroll_moving(i));
    s.drag_out = entry->drag_out;
    s.item_selected = entry->item_selected;
    s.expanded = entry->expanded;
    s.target = entry->target;
    s.offset_x = entry->offset_x;
    s.offset_y = entry->offset_y;
    s.rect = {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
    if (src.clip) s.clip = src.clip(i);
    std::optional<float> painted = src.painted_opacity ? src.painted_opacity(i) : std::nullopt;
    // The record's own opacity stands in when no painted one is known.
    s.opacity = painted ? *painted : r.visual.opacity;
    return s;
  }
  return std::nullopt;
}

}  // namespace zarn
