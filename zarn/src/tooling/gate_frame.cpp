/*
 * Reads one drawn frame out of the runtime and appends it to a motion-gate recording as element
 * snapshots, a table of painted values and a raster of the instance stream. The helpers address
 * elements by their position in the element table, so they must all run against the same table.
 * Recording also changes state: it takes the runtime's pending commit causes and keeps the latest
 * raster for reuse. A run makes the gate from the environment, records once after each drawn frame
 * and finishes once at the end.
 */
#include "zarn/src/tooling/gate_frame.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "zarn-base/src/siphash.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/motion_gate/channel_mask.h"
#include "zarn/src/motion_gate/check/raster.h"
#include "zarn/src/motion_gate/gate.h"
#include "zarn/src/runtime/elements/snapshot.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/paint/clip_scope.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tool_core/element_snapshots.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

using motion::PropId;

// Paint state counts only when it has exactly one bound and one state per element. Otherwise this
// returns null and the callers use layout values, since indexing lists of another length by table
// position would mix up elements.
const PaintBuildState* painted(const Runtime& rt) {
  const PaintBuildState* p = rt.painting.paint.get();
  const size_t n = rt.build.elements.size();
  return p && p->bounds.size() == n && p->states.size() == n ? p : nullptr;
}

// An output tagged None is treated like no output, so the element's rectangle, opacity and scale
// then come from its record.
std::optional<motion::NodeOutput> presented(const Runtime& rt, const ElementRecord& r) {
  std::optional<motion::NodeOutput> o = scene_node_output(rt.commit.scene, motion::NodeId(r.node_id));
  if (o && o->tag == motion::OutputTag::None) return std::nullopt;
  return o;
}

GateRect rect_of_edges(float x0, float y0, float x1, float y1) { return {x0, y0, x1 - x0, y1 - y0}; }

// Where the element was painted, else where it was laid out.
GateRect painted_rect(const Runtime& rt, uint32_t i, bool in_paint) {
  // Pass in_paint only when painted() returned a state, since that state is read directly here.
  // Its bounds already hold a width and height, whereas abs_rect holds two corners.
  if (in_paint) {
    const Vec4& b = rt.painting.paint->bounds[i];
    return {b.x, b.y, b.z, b.w};
  }
  const ElementRecord& r = rt.build.elements[i];
  return rect_of_edges(r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]);
}

// The rectangle cut by the clip its parent hands its children.
GateRect visible_rect(const Runtime& rt, uint32_t i, const GateRect& rect, bool in_paint) {
  const ElementRecord& r = rt.build.elements[i];
  // An element without a parent has no clip handed to it and keeps its full rectangle.
  if (!in_paint || !r.parent) return rect;
  const PaintBuildState& p = *rt.painting.paint;
  const Vec4 clip = node_clip_rect(true, *r.parent, p.states, p.clip_scopes);
  if (is_unbounded(clip)) return rect;
  // The clip is given as edges in device pixels, the rectangle in points. At scale 2 a clip from
  // 40 to 120 becomes 20 to 60, which cuts a rectangle at 10 with width 100 to one at 20 with
  // width 40.
  const float ds = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  const float x0 = std::max(rect.x, clip.x / ds), y0 = std::max(rect.y, clip.y / ds);
  const float x1 = std::min(rect.x + rect.w, clip.z / ds), y1 = std::min(rect.y + rect.h, clip.w / ds);
  // A rectangle wholly outside the clip gets a size of zero, not a negative one.
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// The scroll offsets of the scroll views the element sits in.
std::pair<float, float> scroll_offset(const Runtime& rt, uint32_t i) {
  const std::vector<ElementRecord>& table = rt.build.elements;
  double x = 0, y = 0;
  // The walk starts at the parent, so an element's own scrolling is not counted. Nested views add
  // up: offsets of 30 and 12 give 42. An ancestor without scroll state is passed over and does not
  // end the walk.
  for (std::optional<uint64_t> p = table[i].parent; p && *p < table.size(); p = table[*p].parent) {
    auto it = rt.build.scroll.states.find(table[*p].node_id);
    if (it == rt.build.scroll.states.end()) continue;
    x += it->second.x_offset;
    y += it->second.offset;
  }
  return {float(x), float(y)};
}

// Used for both the snapshot's fill alpha and the paint sample's fill, so the two agree within a
// frame.
Color fill_colour(const Runtime& rt, const ElementRecord& r) {
  return motion::prop_animated_or_color(rt.commit.scene, motion::NodeId(r.node_id), PropId::FillColor, r.visual.background);
}

float mix_of(const Runtime& rt, const ElementRecord& r, PropId p) {
  // A value that is not in the store counts as 0, and one that overshoots is held in range: 1.08
  // becomes 1.
  return std::clamp(motion::store_value_f32(rt.commit.scene, motion::NodeId(r.node_id), p).value_or(0.0f), 0.0f, 1.0f);
}

// Each element's place in the frame's paint order.
std::vector<uint32_t> paint_positions(const Runtime& rt) {
  const size_t n = rt.build.elements.size();
  std::vector<uint32_t> z(n);
  const std::vector<uint32_t>& order = rt.painting.paint_order;
  // Table order is the starting point and stays in force when the paint order has another length,
  // or for an element the order does not name.
  for (size_t i = 0; i < n; ++i) z[i] = uint32_t(i);
  // Inverts the order, which lists table indices by paint position: {2, 0, 1} gives {1, 2, 0}, so
  // element 2 is painted first.
  if (order.size() == n)
    for (size_t pos = 0; pos < n; ++pos)
      if (order[pos] < n) z[order[pos]] = uint32_t(pos);
  return z;
}

std::vector<uint8_t> leaving_flags(Runtime& rt) {
  const InputTables tables = runtime_input_tables(rt);
  std::vector<uint8_t> out(rt.build.elements.size());
  for (uint32_t i = 0; i < out.size(); ++i) out[i] = is_exit_masked(tables, i) ? 1 : 0;
  return out;
}

// The texts the screen shows, secure ones masked: the runtime's own snapshot of every record.
std::vector<std::optional<std::string>> shown_texts(const Runtime& rt) {
  const std::vector<ElementRecord>& table = rt.build.elements;
  ElementSnapshotSources src;
  src.table = table;
  src.scene_entries = table.size();
  // Answers every lookup with a default entry, so nothing from the real scene enters these
  // snapshots.
  src.scene = [](uint64_t) { return std::optional<SnapshotSceneEntry>(SnapshotSceneEntry{}); };
  std::vector<std::optional<std::string>> out;
  out.reserve(table.size());
  ElementSnapshotIter it;
  while (std::optional<ElementSnapshot> s = element_snapshot_next(it, src)) out.push_back(std::move(s->text));
  // Texts are matched to elements by position and gate_snapshots reads one per element, so the
  // list must be as long as the table.
  out.resize(table.size());
  return out;
}

uint16_t own_intent(const ElementRecord& r) { return r.semantics.has() ? r.semantics.get()->motion_intent : 0; }

// What each element expects of itself and what its ancestors declare for it.
std::vector<uint16_t> inherited_intents(const Runtime& rt) {
  const std::vector<ElementRecord>& table = rt.build.elements;
  std::vector<uint16_t> out(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // Bits only accumulate on the way down: with 0b001 on a parent and 0b100 on its child, the
    // child and a grandchild with none of its own both end with 0b101.
    out[i] = own_intent(table[i]);
    // Parents come first in the table, so theirs is complete.
    if (table[i].parent && *table[i].parent < i) out[i] |= out[*table[i].parent];
  }
  return out;
}

bool has_binding(const ElementRecord& r, std::initializer_list<LiveTarget> targets) {
  for (LiveTarget t : targets)
    if (has_live_binding(r.semantics.get(), t)) return true;
  return false;
}

// The element's own image wins over its decoration's, and null means it has neither. The pointer
// is borrowed, so use it only while the record is unchanged.
const Pixels* picture_of(const ElementRecord& r) {
  const Decoration* deco = r.visual.decoration.get();
  return r.image().pixels ? r.image().pixels.get() : deco && deco->image ? &*deco->image : nullptr;
}

PaintSample paint_sample(const Runtime& rt, const ElementRecord& r, uint32_t z, uint16_t intent) {
  const motion::MotionScene& scene = rt.commit.scene;
  const motion::NodeId id{r.node_id};
  const Border* border = r.visual.border.get();
  const Decoration* deco = r.visual.decoration.get();
  PaintSample p;
  p.tag = 0;
  const Pixels* picture = picture_of(r);
  // A picture is recorded by id and revision, so no pixels are copied into the sample.
  if (picture) {
    p.tag = 1;
    std::tie(p.image_id, p.image_revision) = pixels_revision(*picture);
  }
  p.fill = fill_colour(rt, r);
  // A border of zero width is left out altogether, colour included, since it shows nothing.
  if (border && border->width > 0) {
    p.border = motion::prop_animated_or_color(scene, id, PropId::BorderColor, border->color);
    p.border_width = border->width;
  }
  if (const TextContent* t = r.text.get()) p.text_color = motion::prop_animated_or_color(scene, id, PropId::TextColor, t->color);
  if (deco) {
    // Only the first shadow is sampled, to match the single animated colour read for it.
    if (!deco->shadows.empty()) {
      p.shadow = motion::prop_animated_or_color(scene, id, PropId::ShadowColor0, deco->shadows.front().color);
      p.shadow_blur = deco->shadows.front().blur;
    }
    // A vertical gradient takes precedence over a stop gradient. Of the latter only the ends are
    // kept: stops of red, green and blue are recorded as red to blue.
    if (deco->vertical_gradient) {
      p.gradient_from = (*deco->vertical_gradient)[0];
      p.gradient_to = (*deco->vertical_gradient)[1];
    } else if (deco->stop_gradient && !deco->stop_gradient->stops.empty()) {
      p.gradient_from = deco->stop_gradient->stops.front().color;
      p.gradient_to = deco->stop_gradient->stops.back().color;
    }
    if (deco->motion.outline) p.outline = deco->motion.outline->color;
    p.backdrop_blur = deco->backdrop_blur;
  }
  p.hover_mix = mix_of(rt, r, PropId::Hover);
  p.press_mix = mix_of(rt, r, PropId::Press);
  p.radius = r.visual.corner_radius;
  if (std::optional<motion::NodeOutput> o = presented(rt, r)) p.blur = o->blur;
  p.z = z;
  p.intent = intent;
  // An element that changes without animation skips the box channels, and its blur follows its
  // own blur transition.
  std::optional<bool> blur_instant;
  if (deco && deco->motion.blur_transition)
    blur_instant = deco->motion.blur_transition->kind == motion::TransitionKind::Instant;
  // blur_instant is still empty when the element has no blur transition of its own, which the mask
  // can tell from a transition that is not instant.
  p.skip_channels = gate_channel_mask(r.motion_off != 0, blur_instant);
  p.instant = r.motion_off;
  return p;
}

uint64_t stream_hash(std::span<const Instance> stream) {
  const uint64_t len = uint64_t(stream.size_bytes());
  std::vector<uint8_t> bytes(8 + stream.size_bytes());
  // The length goes in front, low byte first on any machine: 300 is written as 44, 1 and six
  // zeros.
  for (int k = 0; k < 8; ++k) bytes[size_t(k)] = uint8_t(len >> (8 * k));
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!stream.empty()) std::memcpy(bytes.data() + 8, stream.data(), stream.size_bytes());
  return siphash13(0, 0, bytes);
}

bool any_scroll_moving(const Runtime& rt) {
  for (const auto& [node, s] : rt.build.scroll.states) {
    const bool driven = std::holds_alternative<scroll_mode::Fling>(s.mode.kind) ||
                        std::holds_alternative<scroll_mode::Animating>(s.mode.kind);
    // One moving view is enough, because the recording keeps a single scroll flag per frame.
    if (driven || s.mode.core.moving || s.motion_moved) return true;
  }
  return false;
}

void record_raster(GateRecording& rec, uint64_t frame, std::span<const Instance> stream, const Runtime& rt,
                   const GateFrameFacts& facts) {
  const uint64_t hash = stream_hash(stream);
  std::shared_ptr<const Raster> raster;
  // An unchanged stream shares the previous raster instead of drawing it again. The pointer is
  // tested too, because before the first raster there is nothing to share, whatever the stored
  // hash.
  if (rec.raster_hash == hash && rec.last_raster) {
    raster = rec.last_raster;
  } else {
    const RasterGlyphs glyphs = facts.glyph_map ? gate_raster_glyphs(*facts.glyph_map) : RasterGlyphs{};
    raster = std::make_shared<const Raster>(
        gate_check_raster(stream, glyphs, rec.viewport_w, rec.viewport_h, facts.scale, rt.painting.linear_blend));
    rec.raster_hash = hash;
    rec.last_raster = raster;
  }
  // Rasters are indexed by frame number, so frame 5 needs six entries; any gap before it holds
  // null.
  if (rec.rasters.size() <= frame) rec.rasters.resize(frame + 1);
  rec.rasters[frame] = std::move(raster);
}

}  // namespace

RasterGlyphs gate_raster_glyphs(const GlyphMap& map) {
  RasterGlyphs out;
  for (const auto& [key, value] : map) {
    // A glyph with phase 0 has no offset to report, and one without a placement has no atlas
    // position to be keyed by.
    if (key.render_mode_code < 64 || key.y_phase == 0 || !value.has_placement()) continue;
    const AtlasPlacement& p = value.placement;
    // The key holds the bit patterns of float coordinates, so a lookup has to build its key the
    // same way: 3 is stored as 0x40400000.
    const GlyphAtlasKey atlas{std::bit_cast<uint32_t>(float(p.x)), std::bit_cast<uint32_t>(float(p.y)),
                              std::bit_cast<uint32_t>(float(p.page))};
    // The phase counts quarter pixels, so 3 becomes 0.75.
    out.offsets[atlas] = float(key.y_phase) / 4.0f;
  }
  return out;
}

std::optional<HeadlessGate> headless_gate_from_env(float width_pt, float height_pt, double fps) {
  const char* path = std::getenv("ZARN_MOTION_GATE");
  if (!path) return std::nullopt;
  // The path is copied into the gate, so later changes to the environment do not affect it.
  return HeadlessGate{gate_recording_new(width_pt, height_pt, fps), path};
}

std::vector<GateSnapshot> gate_snapshots(Runtime& rt) {
  const std::vector<ElementRecord>& table = rt.build.elements;
  const PaintBuildState* p = painted(rt);
  const std::vector<uint8_t> leaving = leaving_flags(rt);
  std::vector<std::optional<std::string>> texts = shown_texts(rt);
  std::vector<GateSnapshot> out(table.size());
  for (uint32_t i = 0; i < table.size(); ++i) {
    const ElementRecord& r = table[i];
    const std::optional<motion::NodeOutput> o = presented(rt, r);
    // Painted values are used only if the whole frame's paint state is usable and this element has
    // an output of its own.
    const bool in_paint = p && o;
    GateSnapshot& s = out[i];
    if (r.parent && *r.parent < table.size()) s.parent = size_t(*r.parent);
    s.key = r.key_path;
    s.text = std::move(texts[i]);
    s.role = std::string(r.role_name());
    s.rect = painted_rect(rt, i, in_paint);
    // Cuts the rectangle stored just above, so the two lines must stay in this order.
    s.visible = visible_rect(rt, i, s.rect, in_paint);
    std::tie(s.offset_x, s.offset_y) = scroll_offset(rt, i);
    s.fill_alpha = fill_colour(rt, r).a;
    // Hidden wins on both paths. Without paint state the record's opacity is multiplied by the
    // scene's, so 0.8 and 0.5 give 0.4.
    if (in_paint)
      s.opacity = r.hidden ? 0.0f : p->states[i].opacity1;
    else
      s.opacity = r.hidden ? 0.0f : r.visual.opacity * (o ? o->opacity : 1.0f);
    s.scale = o ? o->scale[0] * r.scale() : r.scale();
    s.phase = element_loop_phase(rt, r);
    s.instant_bits = r.motion_off;
    s.leaving = leaving[i] != 0;
    // A place that follows a live value changes speed with it; a height that follows live
    // content grows as it arrives.
    s.no_jerk = has_binding(r, {LiveTarget::Offset, LiveTarget::Frame});
    s.no_pop = r.live_growth != 0 || has_binding(r, {LiveTarget::Frame});
    s.held = rt.commit.held_nodes.count(r.node_id) != 0;
    // What a field holds is typed, not swapped.
    s.second_text = r.edit_state().has();
  }
  return out;
}

PaintTable gate_paint_table(Runtime& rt) {
  const std::vector<ElementRecord>& table = rt.build.elements;
  const std::vector<uint32_t> z = paint_positions(rt);
  const std::vector<uint8_t> leaving = leaving_flags(rt);
  const std::vector<uint16_t> intents = inherited_intents(rt);
  PaintTable out;
  // The leaving flag is part of the key, so an element on its way out and a new one with the same
  // key path keep separate entries.
  for (uint32_t i = 0; i < table.size(); ++i)
    out.emplace(std::make_pair(table[i].key_path, leaving[i] != 0), paint_sample(rt, table[i], z[i], intents[i]));
  return out;
}

void gate_headless_frame(HeadlessGate& gate, Runtime& rt, std::span<const Instance> stream, const GateFrameFacts& facts) {
  GateRecording& rec = gate.recording;
  // Fixed before the recorder runs, so the script mark, the raster and the title entry all refer
  // to the same frame.
  const uint64_t frame = rec.frame_count;
  if (facts.script_applied) rec.marks.push_back({frame, "script"});
  rec.frame_flag.push_back(facts.wants_frame ? 1 : 0);
  // The commit causes of this frame: taken, and cleared for the next one.
  const uint16_t causes = std::exchange(rt.commit_reasons, uint16_t(0));
  // Only the low four cause bits are stored here: 0x13 is kept as 0x03. The instant flag below is
  // tested on the full value, so masking causes itself could lose it.
  rec.frame_causes.push_back({uint8_t(any_scroll_moving(rt) ? 1 : 0), uint16_t(causes & 0x0f)});
  rec.instant.push_back((causes & commit_reason::kInstant) ? 1 : 0);
  const std::vector<GateSnapshot> snapshots = gate_snapshots(rt);
  const PaintTable paint = gate_paint_table(rt);
  gate_record_frame(rec, snapshots, &paint);
  record_raster(rec, frame, stream, rt, facts);
  // Tool pictures leave the window frame and its title to the desktop.
  rec.title_rects.resize(frame + 1);
}

void gate_headless_finish(const HeadlessGate& gate) {
  // A failure ends the process here, so whatever the caller does afterwards, such as writing the
  // strip, happens only when the gate run succeeds.
  if (Status s = motion_gate_run(gate.recording, gate.report_path, gate_selectors_from_env()); !s)
    usage_error_exit(s.error());
}

}  // namespace zarn
