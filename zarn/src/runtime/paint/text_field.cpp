/*
 * Works out an editable field's scroll offset and selection ends, and pushes its highlights and
 * wavy marks as plain boxes into an instance stream. text_field_scroll_x wraps the pure
 * text_field_scroll_step with a stored offset per field. paint_selection_highlight also rewrites
 * boxes already in the stream, so its result depends on what was pushed before it. The typing
 * tracker is shared by two calls: typing_tracker_update records changes to the text, and
 * typing_tracker_service later ends the typing state and reports the wake time.
 */
#include "zarn/src/runtime/paint/text_field.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text_engine/src/line/cursor.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/paint/plain_box.h"
#include "zarn/src/text/paragraph_geometry.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

// Steps back over UTF-8 continuation bytes, at most three since a character has at most four
// bytes. In "aé", offset 2 falls inside the é and becomes 1.
uint64_t snap_back(std::string_view t, uint64_t i) {
  if (i >= t.size()) return t.size();
  for (int k = 0; k < 3 && i > 0 && (uint8_t(t[i]) & 0xC0) == 0x80; ++k) --i;
  return i;
}


}  // namespace

std::pair<uint64_t, uint64_t> snap_range_to_char_boundaries(const EditState& e) {
  const std::string_view t = e.text.view();
  return {snap_back(t, std::min(e.anchor, e.caret)), snap_back(t, std::max(e.anchor, e.caret))};
}

float text_field_scroll_step(float prev, const EditState& e, uint64_t display_len, float s, float w,
                             const TextLayoutData& layout) {
  const uint64_t pos = edit_secure_display_offset(e, display_len);
  const text_engine::TextCursor cursor = text_engine::cursor_from_byte_index(layout, pos, false);
  float x = float(text_engine::cursor_geometry(layout, cursor, 1.5 * s).x0);
  float dir = 1;
  // Right-to-left fields are mirrored, so the caret is measured from the right edge and the offset
  // below is never negative at the end; dir puts the sign back.
  if (layout.base_rtl & 1) {
    x = layout.width - x;
    dir = -1;
  }
  const float cw = std::round(1.5f * s);
  float off = prev * s * dir;
  // Scrolls just far enough to show the whole caret: w = 100, cw = 2 and x = 150 from offset 0
  // give 52. The left-edge test comes second, so in a box narrower than the caret its start wins.
  if (w - cw < x - off) off = x - w + cw;
  if (x < off) off = x;
  // Limits the offset to what overflows: a 160 wide layout in that box allows at most 62. This
  // also pulls the text back after deletions, and to 0 once it fits.
  const float fresh = std::fmin(std::fmax(layout.width + cw - w, 0.0f), std::fmax(off, 0.0f));
  return fresh * dir;
}

float text_field_scroll_x(FieldScrollMap& map, std::string_view key, const EditState& e, uint64_t display_len,
                          float s, float w, const TextLayoutData& layout) {
  // Leaving the field forgets its offset, so it starts from 0 when next active.
  if (!e.active) {
    if (auto it = map.find(std::string(key)); it != map.end()) map.erase(it);
    return 0;
  }
  auto it = map.find(std::string(key));
  const float prev = it == map.end() ? 0.0f : it->second;
  const float result = text_field_scroll_step(prev, e, display_len, s, w, layout);
  if (it == map.end()) it = map.emplace(std::string(key), 0.0f).first;
  // Stored in logical pixels so that it survives a change of scale: 52 at s = 2 is kept as 26.
  it->second = result / s;
  return result;
}

void push_range_highlight(InstanceStream& stream, const ElementTextLayout& geometry, uint64_t start, uint64_t end,
                          float ox, float oy, float z, float s, const Vec4& color, const Vec4& clip,
                          const EdgeFades& fades) {
  const UVec4 fade = pack_clip_fade(fades, clip, clip);
  const float r = 2 * s * z;
  for (const RangeRect& rr : paragraphs_range_rects(geometry, start, end, true)) {
    // z applies to the layout's rectangle only; ox and oy are already device pixels.
    Instance i = plain_box_instance({float(rr.x0) * z + ox, float(rr.y0) * z + oy, float(rr.x1 - rr.x0) * z,
                              float(rr.y1 - rr.y0) * z},
                             color, clip, fade);
    i.radii = {r, r, r, r};
    instance_stream_push(stream, i);
  }
}

void paint_selection_highlight(InstanceStream& stream, const ElementTextLayout& geometry, uint64_t start, uint64_t end,
                               float ox, float oy, const Vec4& color, float z, float scale, const Vec4& clip,
                               const EdgeFades& fades) {
  constexpr size_t kLookBack = 256;
  const float u = scale * z;
  const float radius = 2 * u;
  const float gap = 40 * u;  // pieces further apart than this stay apart
  const UVec4 fade = pack_clip_fade(fades, clip, clip);
  std::vector<Instance>& out = stream.instances;
  auto is_box = [](const Instance& i) { return instance_kind(i) == InstanceKind::Box; };
  // Fully transparent boxes don't count, as they hide nothing.
  auto other_colour = [&](const Instance& i) { return is_box(i) && i.fill != color && i.fill.w > 0; };
  auto bottom = [](const Vec4& r) { return r.y + r.w; };
  auto overlap = [&](const Vec4& p, const Vec4& n) { return std::fmin(bottom(p), bottom(n)) - std::fmax(p.y, n.y); };
  for (const RangeRect& rr : paragraphs_range_rects(geometry, start, end, true)) {
    Vec4 n{float(rr.x0) * z + ox, float(rr.y0) * z + oy, float(rr.x1 - rr.x0) * z, float(rr.y1 - rr.y0) * z};
    const size_t floor = out.size() > kLookBack ? out.size() - kLookBack : 0;
    std::optional<size_t> match;
    // Searches from the newest box back, so the piece joins the band drawn most recently.
    for (size_t i = out.size(); i-- > floor;) {
      const Instance& p = out[i];
      if (!is_box(p) || p.fill != color || p.clip != clip || !(p.radii == Vec4{radius, radius, radius, radius})) continue;
      const float g = n.x - (p.rect.x + p.rect.z);
      // The gap is measured from the band's right end, with one pixel of overlap allowed for
      // rounding. Requiring more than 60% of the smaller height in common keeps pieces on
      // neighbouring lines apart.
      if (g >= -1 && g <= gap && overlap(p.rect, n) > 0.6f * std::fmin(p.rect.w, n.w)) {
        match = i;
        break;
      }
    }
    if (match) {
      Instance& p = out[*match];
      bool covered = false;
      // Any visible box of another colour pushed after the band counts, wherever it lies. Widening
      // the band in place would leave the new part beneath such a box, so a separate piece is
      // pushed instead.
      for (size_t i = *match + 1; i < out.size() && !covered; ++i) covered = other_colour(out[i]);
      // Both are computed before the band is changed, because bottom() reads the y and height
      // written below.
      const float y0 = std::fmin(p.rect.y, n.y), y1 = std::fmax(bottom(p.rect), bottom(n));
      if (!covered) {
        p.rect.z = std::fmax(p.rect.x, n.x + n.z) - p.rect.x;
        p.rect.y = y0;
        p.rect.w = y1 - y0;
        continue;
      }
      // A box of another colour lies over the band: this piece starts where the band ends.
      const float x0 = std::fmin(p.rect.x + p.rect.z, n.x);
      // A band ending at 50 and a piece over 60..90 give a new box over 50..90, closing the gap.
      n = {x0, y0, n.x + n.z - x0, y1 - y0};
    } else {
      // Reach back under a coloured box this piece starts inside, so no sliver shows between.
      for (size_t i = out.size(); i-- > floor;) {
        const Vec4& k = out[i].rect;
        if (!other_colour(out[i]) || !(k.x < n.x) || k.x < n.x - gap || !(k.x + k.z > n.x)) continue;
        // Passes over boxes much taller than the piece or barely level with it. A box over 30..70
        // of similar height makes a piece over 60..100 start at 30.
        if (k.w > 1.8f * n.w || !(overlap(k, n) > 0.6f * n.w)) continue;
        const float y0 = std::fmin(k.y, n.y), y1 = std::fmax(bottom(k), bottom(n));
        n = {k.x, y0, n.x + n.z - k.x, y1 - y0};
        break;
      }
    }
    instance_stream_push(stream, plain_box_instance(n, color, clip, fade, radius));
  }
}

TypingExemption typing_tracker_update(TypingTracker& t, std::string_view key, std::string_view text,
                                      uint64_t selection_start, uint64_t selection_end, double now) {
  const uint64_t h = text_digest(text);
  // A field seen for the first time is only recorded: there is no earlier text to compare, so
  // nothing is exempt.
  if (t.state == TypingTracker::State::Empty || t.key != key) {
    t.key.assign(key);
    t.state = TypingTracker::State::Settled;
    t.wake_requested = false;
    t.repaint = false;
    t.text_hash = h;
    t.selection_start = selection_start;
    t.selection_end = selection_end;
    return {};
  }
  if (h != t.text_hash) {
    t.text_hash = h;
    t.selection_start = selection_start;
    t.selection_end = selection_end;
    t.state = TypingTracker::State::Typing;
    t.typing_caret = selection_end;
    // Each change restarts the pause. The state becomes Typing even with a selection, though only
    // a collapsed caret is exempt.
    t.deadline = t.wake_time = now + kTypingPause;
    t.wake_requested = true;
    return {selection_start == selection_end, selection_end};
  }
  // Moving the caret without changing the text ends the exemption at once.
  if (selection_start != t.selection_start || selection_end != t.selection_end) {
    t.selection_start = selection_start;
    t.selection_end = selection_end;
    t.state = TypingTracker::State::Settled;
    return {};
  }
  // The deadline isn't checked here; until typing_tracker_service settles the state, repaints keep
  // the exemption.
  if (t.state == TypingTracker::State::Typing) return {selection_start == selection_end, t.typing_caret};
  return {};
}

TypingService typing_tracker_service(TypingTracker& t, double now) {
  TypingService out;
  if (t.state == TypingTracker::State::Empty) return out;
  // Taken once, so each change reports its wake time in a single turn. A change at 10.0 asks to
  // wake at 11.0, and the turn at or after that settles the state and repaints.
  const bool wake = t.wake_requested;
  t.wake_requested = false;
  if (t.state == TypingTracker::State::Typing && now >= t.deadline) {
    t.state = TypingTracker::State::Settled;
    out.repaint = true;
  }
  if (t.repaint) {
    t.repaint = false;
    out.repaint = true;
  }
  if (wake) out.wake_at = t.wake_time;
  return out;
}

void push_wavy_underline(InstanceStream& stream, const Vec4& color, const Vec4& clip, const EdgeFades& fades, float x0,
                         float x1, float y, float t) {
  // One period of the wave, as depths below y in units of t.
  static constexpr float kSteps[6] = {0, 1, 2, 2, 1, 0};
  const float h = std::round(std::fmax(t, 1.0f));
  const float x0r = std::round(x0);
  const uint64_t n = saturate_cast<uint64_t>(std::fmax(std::round(x1) - x0r, 0.0f));
  // Only the columns inside the clip are written: a wide field at a large zoom would otherwise
  // ask for a record per pixel of its whole length.
  const uint64_t first = saturate_cast<uint64_t>(std::floor(double(clip.x)) - double(x0r));
  // For x0r = 10, x1 = 200 and a clip over 50..120, columns 40 up to 110 are written: 70 boxes
  // instead of 190.
  const uint64_t end = std::min(n, saturate_cast<uint64_t>(std::ceil(double(clip.z)) - double(x0r)));
  if (first >= end) return;
  stream.instances.reserve(stream.instances.size() + (end - first));
  const UVec4 fade = pack_clip_fade(fades, clip, clip);
  for (uint64_t i = first; i < end; ++i) {
    // i counts from the mark's start, not from the clip, so clipping doesn't shift the wave. With
    // t = 2, columns 0 and 1 sit at y, 2 and 3 at y + 2, 4 to 7 at y + 4, and the pattern repeats
    // after 12.
    const uint32_t k = saturate_cast<uint32_t>(float(i) / t) % 6;
    const float top = std::round(kSteps[k] * t + y);
    instance_stream_push(stream, plain_box_instance({x0r + float(i), top, 1, h}, color, clip, fade));
  }
}

}  // namespace zarn
