/*
 * Turns flight requests into flights while the old layout and paint still stand. Both kinds look
 * up the source element by key and take its last painted text box. A text flight then copies the
 * visible glyphs into the commit state, while an element flight passes on only the text's origin.
 * Requests are worked through in order, texts first, and one that fails a test is dropped without
 * a trace.
 */
#include "zarn/src/runtime/interaction/flight_requests.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/element_motion/text_morph.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/text_flight_geometry.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/frame_end/frame_state.h"
#include "zarn/src/runtime/frame_end/frame_view.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

// The first element under the source key that has a text: a keyed row around a label is
// passed over for the label, whose text is what flies.
std::optional<uint32_t> first_match(const FrameView& rt, std::string_view request) {
  // Elements are tried in table order, so with several matches the earliest one that has a text
  // wins.
  const std::vector<ElementRecord>& el = rt.build.elements;
  for (uint32_t i = 0; i < el.size(); ++i)
    if (el[i].text.has() && flight_key_matches(request, el[i].key(), el[i].key_path)) return i;
  return std::nullopt;
}

// The element's text box where it was painted last, when it has a text that can fly.
std::optional<FlightTextBox> old_text_box(const FrameView& rt, uint32_t i, bool capture) {
  const std::span<const std::optional<ElementBox>> boxes = rt.boxes;
  // The boxes come from the last paint and may be fewer than the elements; one that was not
  // painted has no place to fly from.
  if (i >= boxes.size() || !boxes[i]) return std::nullopt;
  const ElementRecord& r = rt.build.elements[i];
  const TextContent* text = r.text.get();
  if (!text || !r.text_layout) return std::nullopt;
  // A secret's glyphs are never kept, and an empty text has nothing to show.
  if (capture && (text->secure != 0 || (r.edit_state() && r.edit_state()->secure) || text->text.empty()))
    return std::nullopt;
  const ElementBox& b = *boxes[i];
  return layout_box_adjust(r, *r.text_layout, {b.x, b.y, b.width, b.height}, rt.request.scale);
}

// Takes the colour an animation shows at present, else the text's own, so that the flight starts
// in the colour on screen. The element must have a text.
Color text_color(const FrameView& rt, const ElementRecord& r) {
  return motion::prop_animated_or_color(rt.commit.scene, motion::NodeId{r.node_id}, motion::PropId::TextColor,
                                        r.text.get()->color);
}

void capture(const FrameView& rt, FlightRequest& q) {
  const std::optional<uint32_t> i = first_match(rt, q.source);
  if (!i) return;
  const std::optional<FlightTextBox> box = old_text_box(rt, *i, true);
  // Written as a negation so that a width that is not a number is refused too.
  if (!box || !(box->width > 0)) return;
  const float s = rt.request.scale > 0 ? rt.request.scale : 1;

  // What of the text was visible: inside its clip and the window.
  const PaintBuildState& p = *rt.painting.paint;
  // The clip is in scaled pixels, the text box in logical ones, hence the division by `s` below; a
  // side that is not a number does not clip. At scale 2, a text from 30 to 230 under a clip from
  // 100 to 300 in a window 800 wide is visible from 50 to 150.
  const Vec4 c = node_clip_rect(true, *i, p.states, p.clip_scopes);
  auto lo = [&](float text, float clip) { return std::isnan(clip) ? std::max(text, 0.0f) : std::max({text, clip / s, 0.0f}); };
  auto hi = [&](float text, float clip, float view) {
    return std::isnan(clip) ? std::min(text, view) : std::min({text, clip / s, view});
  };
  const float x0 = lo(box->x, c.x), y0 = lo(box->y, c.y);
  const float x1 = hi(box->x + box->width, c.z, rt.request.viewport_w);
  const float y1 = hi(box->y + box->height, c.w, rt.request.viewport_h);
  // Also drops the request when an edge is not a number.
  if (!(x0 < x1) || !(y0 < y1)) return;

  const ElementRecord& r = rt.build.elements[*i];
  std::vector<Instance> glyphs;
  // Without text state the flight is still added, with its boxes but no glyphs.
  if (rt.build.text) {
    // From here on lengths are scaled again, as the glyph instances need them.
    const Vec4 visible{x0 * s, y0 * s, x1 * s, y1 * s};
    flight_text_instances(rt.build.text->glyphs, nullptr, *r.text_layout, text_color(rt, r),
                          rt.painting.linear_blend, {box->origin_x * s, box->origin_y * s}, s, visible, y0 * s, y1 * s,
                          rt.motion_time, rt.painting.flight_glyphs, glyphs);
  }
  // Moves the keys out of the request, which is spent after this.
  rt.commit.text_flights.push_back(text_morph_new(std::move(q.source), std::move(q.target),
                                                    {box->x, box->y, box->width, box->height}, {x0, y0, x1, y1},
                                                    std::move(glyphs), s, rt.motion_time));
}

void element_flight(const FrameView& rt, FlightRequest& q) {
  const std::optional<uint32_t> i = first_match(rt, q.source);
  if (!i) return;
  // Secret and empty texts pass here, because only a position is handed on and no glyph is kept.
  const std::optional<FlightTextBox> box = old_text_box(rt, *i, false);
  if (!box) return;
  flights_plan_scroll(rt.commit.flights, std::move(q.target), {box->origin_x, box->origin_y});
}

}  // namespace

// Both lists are emptied before any work, so that no request can be taken twice.
void flight_requests_apply(const FrameView& rt, TurnEffects& effects) {
  std::vector<FlightRequest> texts = std::exchange(effects.text_flights, {});
  std::vector<FlightRequest> elements = std::exchange(effects.element_flights, {});
  for (FlightRequest& q : texts) capture(rt, q);
  for (FlightRequest& q : elements) element_flight(rt, q);
}

}  // namespace zarn
