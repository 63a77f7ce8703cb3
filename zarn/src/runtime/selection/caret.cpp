/*
 * Builds the caret's rectangle from the element's scrolled box, its insets, the text alignment and
 * the sideways scroll, then adds the caret position measured in the laid-out text. Boxes are in
 * logical pixels, while layouts are in device pixels before the element's own scale, so text
 * lengths are multiplied by z / s on the way out. caret_changed runs the same calculation and
 * compares the result with the kept one, and ime_caret_area narrows it for the input method.
 */
#include "zarn/src/runtime/selection/caret.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/text_field.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/field_records.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {

namespace {

constexpr float kTiny = 0.0001f;

// The stored sideways scroll of a one-line field (logical px, signed by direction).
float stored_scroll(const SelectionView& rt, const std::string& key) {
  const ContentPaint* content = rt.content;
  if (!content) return 0;
  auto it = content->field_scroll.find(key);
  return it == content->field_scroll.end() ? 0.0f : it->second;
}

}  // namespace

std::optional<CaretBox> caret_geometry(const SelectionView& rt, std::span<const ElementRecord> elements, uint32_t e) {
  if (e >= elements.size()) return std::nullopt;
  const ElementRecord& r = elements[e];
  const EditState* edit = r.edit_state().get();
  const TextContent* t = r.text.get();
  if (!edit || !edit->active || !t || !r.text_layout) return std::nullopt;
  const float s = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  // The element's scale is a divisor below, so zero is raised to kTiny.
  const float z = std::fmax(r.scale(), kTiny);
  const AnchorRect box = scrolled_rect_of(elements, rt.scroll.states, e, rt.request.viewport_w,
                                          rt.request.viewport_h);
  const ElementTextLayout& slot = *r.text_layout;
  const TextLayout* single = std::get_if<TextLayout>(&slot);
  const float width = single ? (*single)->width : std::get<ParagraphsHandle>(slot)->width;
  const bool rtl = single && ((*single)->base_rtl & 1);
  const float left = box.left + r.insets()[0] * z, right = box.right - r.insets()[2] * z;
  float ox = left;
  const float oy = box.top + r.insets()[1] * z;
  // Aligned as the text painter places the lines.
  if (t->wrap_a == 0) {
    // Rounded up in device pixels, then brought back to logical ones: a width of 100.5 at z 1 and
    // s 2 becomes 101 and then 50.5.
    const float w = std::ceil(width * z) / s;
    if (t->wrap_c == 1) {
      ox += (right - left - w) * 0.5f;
    } else if (t->wrap_c == 2) {
      // With wrap_c 2 left-to-right text goes to the right edge, while right-to-left text stays at
      // the left.
      if (!rtl) ox = right - w;
    } else if (rtl) {
      ox = right - w;
    }
  }
  const uint64_t len = single ? (*single)->text_len : t->text.size();
  const uint64_t at = edit_secure_display_offset(*edit, len);
  if (edit->single_line && single) {
    // The scroll step gets the visible width in the layout's own units, so its result is scaled
    // back before it shifts the origin.
    const float view = (right - left) * s / z;
    const float scroll = text_field_scroll_step(stored_scroll(rt, r.key_path), *edit, len, s, view, **single);
    ox -= scroll * z / s;
  }
  const text_engine::CaretRect c = paragraphs_caret_rect(slot, at, edit->upstream, kCaretWidth * s);
  float h = float(c.y1 - c.y0) * z / s;
  // A caret rectangle without height takes the style's line height, or else 1.25 times the font
  // size: size 16 gives 20.
  if (!(c.y1 > c.y0)) h = t->base.line_height > 0 ? t->base.line_height : t->base.size * 1.25f;
  return CaretBox{ox + float(c.x0) * z / s, oy + float(c.y0) * z / s, kCaretWidth, h};
}

std::optional<CaretBox> caret_geometry(const SelectionView& rt, uint32_t e) {
  return caret_geometry(rt, rt.elements, e);
}

bool caret_changed(std::optional<CaretTrack>& kept, const SelectionView& rt, std::span<const ElementRecord> elements,
                   std::span<const uint32_t> fields) {
  std::optional<CaretTrack> now;
  for (uint32_t i : fields) {
    const EditState* edit = elements[i].edit_state().get();
    if (!edit || !edit->active) continue;
    if (std::optional<CaretBox> c = caret_geometry(rt, elements, i)) now = CaretTrack{elements[i].key_path, *c};
    // The search ends at the first active field even if that has no geometry, and the caret then
    // counts as gone.
    break;
  }
  if (!now) {
    if (!kept) return false;
    kept.reset();
    return true;
  }
  const bool same = kept && kept->key == now->key &&
                    std::equal(kept->rect.begin(), kept->rect.end(), now->rect.begin());
  if (same) return false;
  kept = std::move(now);
  return true;
}

bool caret_changed(std::optional<CaretTrack>& kept, const SelectionView& rt) {
  return caret_changed(kept, rt, rt.elements, field_records(rt.elements));
}

CaretBox ime_caret_area(const CaretBox& c) {
  // A caret at y 100 with height 20 gives y 102 and height 16.
  return {c[0], c[1] + 0.1f * c[3], std::fmax(c[2], 1.0f), 0.8f * c[3]};
}

}  // namespace zarn
