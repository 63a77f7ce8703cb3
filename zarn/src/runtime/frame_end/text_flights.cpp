/*
 * Draws texts in flight as a cross-fade between glyphs captured earlier and the element's present
 * text, both squeezed into one box that moves from the old place to the new. Before the paint,
 * text_flight_covers rebuilds the list the text painter reads; after it, paint_text_flights
 * computes box, clip and opacities, stores them in the flight and appends instances to the paint's
 * stream. Both take the fade from fade_of at the same motion time, so painter and flight agree on
 * it. The second step needs the painted rectangles and clip states of the paint just made.
 */
#include "zarn/src/runtime/frame_end/text_flights.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/key_index/flight_key.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/text_flight_geometry.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/frame_end/frame_state.h"
#include "zarn/src/runtime/frame_end/frame_view.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

constexpr double kReducedFade = 0.15;
constexpr double kAlmostOne = 0.9999999701976776;  // the float just below 1

// The element a flight follows: the first one its target names that is not leaving.
std::optional<uint32_t> flight_element(const FrameView& rt, const TextMorph& m) {
  const std::vector<ElementRecord>& el = rt.build.elements;
  for (uint32_t i = 0; i < el.size(); ++i) {
    if (!flight_key_matches(m.destination_key, el[i].key(), el[i].key_path)) continue;
    if (scene_node_exiting(rt.commit.scene, el[i].node_id)) continue;
    return i;
  }
  return std::nullopt;
}

// The fade fraction: the flight's progress, or a linear fade under reduced motion.
float fade_of(const FrameView& rt, const TextMorph& m) {
  return sample_track_offset(m, rt.commit.reduced_motion != 0, rt.motion_time);
}

FlightTextBox box_of(const std::array<float, 4>& r) { return {r[0], r[1], r[2], r[3], r[0], r[1], 0}; }

// Takes edges (left, top, right, bottom), not sizes; rectangles that don't overlap give an
// inverted result.
Vec4 intersect(const Vec4& a, const Vec4& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

}  // namespace

void text_flight_covers(const FrameView& rt) {
  std::vector<FlightCover>& covers = rt.painting.flight_covers;
  covers.clear();
  for (const TextMorph& m : rt.commit.text_flights) {
    FlightCover c;
    c.source_path = m.request_text;
    c.carried_path = m.destination_key;
    // The captured height and the height paint_text_flights last stored; this runs before the
    // paint, so the second is from an earlier frame.
    c.extents[0] = m.text_rect[3];
    c.extents[1] = m.working_text_rect[3];
    c.remaining = fade_of(rt, m);
    covers.push_back(std::move(c));
  }
}

void paint_text_flights(const FrameView& rt) {
  std::vector<TextMorph>& flights = rt.commit.text_flights;
  // Flights without an element go first, which is what lets the loop below dereference
  // flight_element unchecked.
  std::erase_if(flights, [&](const TextMorph& m) { return !flight_element(rt, m); });
  if (flights.empty()) return;

  const float s = rt.request.scale > 0 ? rt.request.scale : 1;
  const double now = rt.motion_time;
  const bool reduced = rt.commit.reduced_motion != 0;
  const float snap = 1.0f / (64 * s);
  PaintBuildState& paint = *rt.painting.paint;
  std::vector<size_t> ended;
  std::vector<Instance> drawn;

  for (size_t k = 0; k < flights.size(); ++k) {
    TextMorph& m = flights[k];
    const uint32_t e = *flight_element(rt, m);
    const ElementRecord& r = rt.build.elements[e];
    // With no text, layout or painted rectangle there is nowhere to fly to, so the flight ends
    // undrawn.
    if (!r.text.get() || !r.text_layout || e >= rt.painting.painted_rects.size()) {
      ended.push_back(k);
      continue;
    }
    const std::array<float, 4>& rect = rt.painting.painted_rects[e];
    const FlightTextBox target = layout_box_adjust(r, *r.text_layout, rect, s);
    m.working_text_rect = {target.x, target.y, target.width, target.height};

    // Under reduced motion the box sits at the target from the start and only the opacities
    // change.
    const float p = reduced ? 1.0f : sample_track_offset(m, false, now);
    const FlightTextBox old = box_of(m.text_rect);
    std::array<float, 4> cur = {old.x + p * (target.x - old.x), old.y + p * (target.y - old.y),
                                old.width + p * (target.width - old.width), old.height + p * (target.height - old.height)};

    bool finished;
    if (reduced) {
      finished = std::clamp((now - m.created) / kReducedFade, 0.0, 1.0) >= kAlmostOne;
    } else {
      const motion::MotionSegment& seg = m.progress.segments[0];
      finished = seg.kind == motion::SegmentKind::Rest || seg.end <= now;
    }
    // A finished flight is still drawn this once; it leaves the list after the loop.
    if (finished) ended.push_back(k);

    // Sizes within a sixty-fourth of a device pixel are the target's; corners land on the
    // sixty-fourth pixel grid.
    if (std::fabs(cur[2] - target.width) < snap) cur[2] = target.width;
    if (std::fabs(cur[3] - target.height) < snap) cur[3] = target.height;
    // At scale 2 the grid step is 1/128 logical pixel: 10.003 becomes 1280.384, rounds to 1280 and
    // gives 10.
    auto grid = [&](float v) { return float(std::round(double(v) * 64 * s) / (64 * double(s))); };
    // Edges are rounded and the size is taken from them, so the right and bottom edges land on the
    // grid too.
    const float l = grid(cur[0]), t = grid(cur[1]), rr = grid(cur[0] + cur[2]), b = grid(cur[1] + cur[3]);
    m.working_rect = {l, t, rr - l, b - t};
    const FlightTextBox now_box = box_of(m.working_rect);

    // A text whose line height changes fades faster: scaled glyphs look wrong for long.
    const float f = fade_of(rt, m);
    if (reduced) {
      m.outgoing_alpha = 1 - f;
      m.incoming_alpha = f;
    } else if (std::fabs(target.height - old.height) > 2) {
      // The old text is gone at f = 0.25; the new one starts at 0.1 and is full at 0.4.
      m.outgoing_alpha = std::clamp(1 - 4 * f, 0.0f, 1.0f);
      m.incoming_alpha = std::clamp((f - 0.1f) / 0.3f, 0.0f, 1.0f);
    } else {
      // Here the old text lasts until f = 0.4 and the new one is full at 0.5; at f = 0.25 they
      // stand at 0.375 and 0.5.
      m.outgoing_alpha = std::clamp(1 - f / 0.4f, 0.0f, 1.0f);
      m.incoming_alpha = std::clamp(2 * f, 0.0f, 1.0f);
    }

    // Clip rectangles come in device pixels and are divided by the scale, because the boxes here
    // are logical.
    const Vec4 dc = node_clip_rect(true, e, paint.states, paint.clip_scopes);
    const Vec4 clip{dc.x / s, dc.y / s, dc.z / s, dc.w / s};
    Vec4 new_clip = clip;
    if (r.parent) {
      // The incoming text is also held to the parent's clip; the outgoing glyphs keep to the
      // element's own.
      const Vec4 pc = node_clip_rect(true, *r.parent, paint.states, paint.clip_scopes);
      new_clip = intersect(new_clip, {pc.x / s, pc.y / s, pc.z / s, pc.w / s});
    }
    m.working_clip_rect = {clip.x, clip.y, clip.z, clip.w};

    if (m.outgoing_alpha > 0) {
      // Each frame maps the captured glyphs afresh from their old box, so rounding never builds up
      // over the flight.
      for (const Instance& i : m.instances)
        instance_stream_push(paint.stream, instance_retarget(i, old, now_box, clip, s, m.outgoing_alpha));
    }
    if (m.incoming_alpha > 0 && rt.build.text) {
      const Color color = motion::prop_animated_or_color(rt.commit.scene, motion::NodeId{r.node_id},
                                                         motion::PropId::TextColor, r.text.get()->color);
      drawn.clear();
      // Glyphs are laid out at their final place with no clip, then moved into the flying box;
      // clipping them here would cut them by where they will land instead of where they are.
      flight_text_instances(rt.build.text->glyphs, rt.painting.images.get(), *r.text_layout, color,
                            rt.painting.linear_blend, {target.origin_x * s, target.origin_y * s}, s, kUnboundedClip,
                            kUnboundedClip.y, kUnboundedClip.w, now, rt.painting.flight_glyphs, drawn);
      for (const Instance& i : drawn)
        instance_stream_push(paint.stream, instance_retarget(i, target, now_box, new_clip, s, m.incoming_alpha));
    }
  }
  // Indices were added in rising order, so erasing from the back keeps the rest valid: for 1 and
  // 3, erasing 1 first would shift 3 to 2.
  for (size_t j = ended.size(); j-- > 0;) {
    if (ended[j] >= flights.size()) fatal("a finished text flight is not in the list");
    flights.erase(flights.begin() + ptrdiff_t(ended[j]));
  }
}

}  // namespace zarn
