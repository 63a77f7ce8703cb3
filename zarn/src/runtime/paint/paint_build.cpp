#include "zarn/src/runtime/paint/paint_build.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/paint/scope_close.h"

namespace zarn {

namespace {

// Scale memories of elements not painted for this many frames are dropped.
constexpr uint32_t kScaleMemoryFrames = 120;

bool has_sticky_setting(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->sticky && p->sticky->edge != kStickyNone;
}

}  // namespace

PaintTreeFlags paint_tree_flags(std::span<const ElementRecord> elements) {
  uint8_t tails = 0;
  for (const ElementRecord& r : elements) tails |= r.tail_flags;
  PaintTreeFlags f;
  f.hover_progress = tails & kTailTrackChildOpacity;
  f.detached = tails & kTailDetached;
  return f;
}

// Inline in the build's loop: most elements take the short way, and a call costs as much.
inline void Walk::visit(uint32_t position) {
  const uint32_t e = use_order ? element_at(position) : position;
  const ElementRecord& rec = in.elements[e];
  const bool detached = (rec.tail_flags & kTailDetached) && !in_flights(rec.node_id);
  if (!out.scope_stack.empty()) close_scopes_for(e, detached);
  if (unseen_shortcut && unseen_element(e)) return;
  visit_steps(e, position, detached);
}

bool paint_build(const PaintInputs& in, PaintBuildState& out) {
  if (!in.scene) fatal("the paint build needs the window's motion scene");
  Walk w{.in = in, .out = out, .scene = *in.scene, .stream = out.stream};
  w.prepare();
  const uint32_t n = static_cast<uint32_t>(in.elements.size());
  // Plain elements off the window cost their memory reads more than their arithmetic: what an
  // element a few places ahead reads is fetched while the walk works on this one.
  // The records come first, further ahead, so that what they point to can be found from them.
  constexpr uint32_t kAhead = 6, kRecordsAhead = 16;
  for (uint32_t i = 0; i < n; ++i) {
    if (w.unseen_shortcut) {
      if (i >= w.quiet_from) {
        const uint32_t end = w.quiet_skip(i);
        if (end > i) {
          i = end - 1;
          continue;
        }
      }
      if (i + kRecordsAhead < n) {
        const char* r = reinterpret_cast<const char*>(&in.elements[i + kRecordsAhead]);
#pragma GCC unroll 8
        for (size_t at = 0; at < sizeof(ElementRecord); at += 64) __builtin_prefetch(r + at);
      }
      if (i + kAhead < n) w.fetch_ahead(i + kAhead, kAhead);
    }
    w.visit(i);
  }
  w.finish();
  // An element whose scale changed a moment ago keeps frames coming until it settles, and so
  // does a loop on screen.
  return out.request_frame || out.continuous_frames;
}

void Walk::prepare() {
  focus_key = focused_key();
  moving_tracks = false;
  for (motion::PropId p : {motion::PropId::Scale, motion::PropId::Presence, motion::PropId::PressScale,
                           motion::PropId::StyleScale, motion::PropId::Travel})
    moving_tracks = moving_tracks || motion::store_has_prop_tracks(scene.store, p);
  hover_tracks = motion::store_has_prop_tracks(scene.store, motion::PropId::Hover);
  any_loops = in.loops && !in.loops->empty();
  ds = in.device_scale;
  window = {0.0f, 0.0f, in.viewport_w * ds, in.viewport_h * ds};
  const size_t n = in.elements.size();
  instance_stream_clear(stream, in.gpu_springs);
  out.clip_scopes.clear();
  growth_rows();
  saved_clip_tops.clear();
  unseen_reset();
  next_scene_slot = 0;
  if (in.tree.known) {
    cache_layers = in.tree.cache_layers;
    any_sticky = in.tree.maybe_sticky && std::any_of(in.elements.begin(), in.elements.end(), has_sticky_setting);
  } else {
    cache_layers = false;
    any_sticky = false;
    for (const ElementRecord& r : in.elements) {
      cache_layers = cache_layers || (r.tail_flags & kTailCacheLayer);
      any_sticky = any_sticky || has_sticky_setting(r);
    }
  }
  // Only an element with a sticky setting writes its push: without one, a table of zeros stands.
  if (out.sticky_written || any_sticky) {
    out.sticky.assign(n, 0.0f);
  } else {
    out.sticky.resize(n, 0.0f);
  }
  out.sticky_written = any_sticky;
  out.frame += 1;
  out.request_frame = false;
  out.continuous_frames = false;
  out.next_wake.reset();
  out.glyph_count = 0;
  out.ime_element.reset();
  out.ime_area.reset();
  out.hit_regions.clear();
  out.help_regions.clear();
  out.materials.clear();
  out.last_video_key = out.video_key;
  out.video_key = 0;
  out.video_changed = false;
  std::erase_if(out.scale_memory,
                [&](const auto& m) { return out.frame - m.second.frame >= kScaleMemoryFrames; });
  if (in.tree.hover_progress) {
    hover_progress_pass();
  } else {
    out.opacity_mask.clear();
    out.group_hover.clear();
  }
  use_order = choose_order();
  pixel_snap_begin_frame(out.snap, {window.z, window.w}, in.frame_time);
  out.scope_stack.clear();
  backdrops = 0;
  cache_prepare();
  // What moves, layers, fades or sticks an element apart from its parent keeps the full steps.

  unseen_shortcut = !in.full_walk && !use_order && in.flights.empty() && in.travel.empty() && !any_sticky &&
                    growth_offset.empty() && !in.tree.hover_progress && !in.tree.detached && !in.additive_blending &&
                    !in.gpu_springs;
  // In table order every element is visited once and writes its own entries before anything
  // reads them, so the tables only take the table's length; in paint order an element may read
  // one not visited yet, which must hold the starting values.
  out.written.clear();
  out.all_written = !unseen_shortcut;
  root_state = paint_root_state(in.window_scroll);
  if (use_order) {
    out.states.assign(n, root_state);
    out.bounds.assign(n, Vec4{});
    out.scales.assign(n, 1.0f);
    out.visible.assign(n, 0);
    out.scoped_rects.assign(n, Vec4{});
  } else {
    out.states.resize(n);
    out.bounds.resize(n);
    out.scales.resize(n);
    out.visible.resize(n);
    out.scoped_rects.resize(n);
  }
  // Only the short way keeps its notes; any other walk writes every entry its own way.
  if (unseen_shortcut) {
    out.unseen_notes.resize(n);
    // Geometry worked out for another window or device scale is worked out again.
    if (out.unseen_window != window || out.unseen_scale != ds) {
      for (PaintBuildState::UnseenNote& note : out.unseen_notes) note.start = 0;
      out.unseen_window = window;
      out.unseen_scale = ds;
      out.quiet_valid = false;
    }
  } else {
    out.unseen_notes.clear();
    out.unseen_kept_starts.clear();
  }
  quiet_prepare();
}

void Walk::start_entries(uint32_t e) {
  out.states[e] = root_state;
  if (e < out.unseen_notes.size()) out.unseen_notes[e] = {};
  out.bounds[e] = Vec4{};
  out.scales[e] = 1.0f;
  out.visible[e] = 0;
  out.scoped_rects[e] = Vec4{};
}

bool Walk::visited(uint32_t e, uint32_t current) const { return use_order || e < current; }

void Walk::hover_progress_pass() {
  const size_t n = in.elements.size();
  out.opacity_mask.assign(n, 0);
  out.group_hover.assign(n, 0.0f);
  for (size_t pos = 0; pos < n; ++pos) {
    const uint32_t e = pos < in.paint_order.size() ? in.paint_order[pos] : static_cast<uint32_t>(pos);
    if (e >= n) fatal("the paint order names element " + std::to_string(e) + " of " + std::to_string(n));
    const ElementRecord& r = in.elements[e];
    const motion::NodeId id{r.node_id};
    const bool hover_effect = (r.visual.border.get() && r.visual.border.get()->hover_color.a > 0.0f) ||
                              (r.tail_flags & kTailHoverEffect);
    if (hover_effect) {
      out.group_hover[e] = std::clamp(motion::store_value_f32(scene, id, motion::PropId::Hover).value_or(0.0f), 0.0f, 1.0f);
    } else if (r.parent) {
      out.group_hover[e] = out.group_hover[*r.parent];
    }
    if (!r.parent || !(in.elements[*r.parent].tail_flags & kTailTrackChildOpacity)) continue;
    auto ni = motion::scene_node_index(scene, id);
    if (!ni || scene.nodes[*ni].output.tag == motion::OutputTag::None) continue;
    motion::GroupRestInputs g;
    g.group_rest_marker = r.group_rest != 0;
    g.id = id;
    float o = scene.nodes[*ni].output.opacity * style_opacity(r) *
              motion::prop_group_rest_value(scene, g, out.group_hover[*r.parent]);
    if (in.loops) {
      auto loop = in.loops->find(id);
      if (loop != in.loops->end() && loop_scales_opacity(loop->second)) {
        o *= motion::looping_sample(loop->second, in.reduced_motion, in.frame_time, in.frame_time);
      }
    }
    out.opacity_mask[e] = o > 0.001f && o < 1.0f;
  }
}

bool Walk::choose_order() const {
  const auto& order = in.paint_order;
  if (order.empty()) return false;
  if (!in.flights.empty() || in.tree.detached || in.tree.paint_order_values) return true;
  const size_t n = in.elements.size();
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    const uint32_t p = order[i], c = order[i + 1];
    if (p >= n || c >= n) fatal("the paint order names an element past the table");
    if (in.elements[c].parent != p) continue;
    const ElementRecord& r = in.elements[p];
    bool layer = (!out.opacity_mask.empty() && out.opacity_mask[p]) || (r.tail_flags & kTailCacheLayer) ||
                 style_opacity(r) < 1.0f || (r.semantics.get() && r.semantics.get()->loop);
    if (!layer) {
      auto ni = motion::scene_node_index(scene, motion::NodeId{r.node_id});
      if (ni && scene.nodes[*ni].output.tag != motion::OutputTag::None) {
        const motion::NodeOutput& o = scene.nodes[*ni].output;
        layer = (o.opacity > 0.0f && o.opacity < 1.0f) || o.blur > 0.0f || std::fabs(o.rotation) > 1e-6f;
      }
    }
    if (layer) return true;
  }
  return false;
}

void Walk::fetch_ahead(uint32_t e, uint32_t distance) const {
  const ElementRecord& r = in.elements[e];
  // Of a decoration the short way reads its clips, cutout and video only.
  if (const Decoration* d = r.visual.decoration.get()) {
    __builtin_prefetch(&d->clip_content);
    __builtin_prefetch(&d->backdrop_blur);
    __builtin_prefetch(&d->video);
  }
  if (const ElProps* p = r.semantics.get()) __builtin_prefetch(p);
  // An entry that holds a kept start is mostly left as it is. The short way has a state entry
  // and a note for every element.
  if (out.unseen_notes[e].state_from == 0) {
    const char* c = reinterpret_cast<const char*>(&out.states[e]);
    for (size_t k = 0; k < sizeof(PaintNodeState); k += 64) __builtin_prefetch(c + k, 1);
  }
  const size_t slot = size_t(next_scene_slot) + distance;
  if (slot >= scene.nodes.size()) return;
  const motion::SceneNode& n = scene.nodes[slot];
  const char* o = reinterpret_cast<const char*>(&n.output);
#pragma GCC unroll 4
  for (size_t at = 0; at < sizeof(motion::NodeOutput); at += 64) __builtin_prefetch(o + at);
  __builtin_prefetch(&n.id);
  __builtin_prefetch(&n.alive);
}

std::optional<uint32_t> Walk::scene_slot_indexed(uint64_t node) {
  const std::optional<uint32_t> at = motion::scene_node_index(scene, motion::NodeId{node});
  if (at) next_scene_slot = *at + 1;
  return at;
}

uint32_t Walk::element_at(uint32_t position) const {
  if (!use_order) return position;
  if (position >= in.paint_order.size() || in.paint_order[position] >= in.elements.size()) {
    fatal("the paint order has no element for position " + std::to_string(position));
  }
  return in.paint_order[position];
}

bool Walk::in_flights(uint64_t node) const { return std::binary_search(in.flights.begin(), in.flights.end(), node); }

const std::string* Walk::focused_key() const {
  if (!in.focus) return nullptr;
  const Focused* f = std::get_if<Focused>(&in.focus->current);
  return f ? &f->key_path : nullptr;
}

bool Walk::focus_shown() const {
  if (focus_visible()) return true;
  const Focused* f = in.focus ? std::get_if<Focused>(&in.focus->current) : nullptr;
  return f && f->highlight != 0;
}

// The first focused field the walk meets gives the input method its caret, also when its box
// is culled; not while its old text flies out.
void Walk::ime_note(uint32_t e) {
  if (out.ime_element || out.ime_area) return;
  const ElementRecord& rec = in.elements[e];
  const EditState* edit = rec.edit_state().get();
  if (!edit || !edit->active || !focus_key || *focus_key != rec.key_path) return;
  out.ime_element = e;
}

// Without a field's caret before it, an anchor shown on screen gives the input method its box.
void Walk::ime_anchor_note(const ElementPaint& ep) {
  if (out.ime_element || out.ime_area) return;
  const TextContent* text = ep.rec->text.get();
  if (!text || !text->ime_anchor) return;
  if (ep.index < in.exit_mask.size() && in.exit_mask[ep.index]) return;
  const float k = in.device_scale > 0 ? in.device_scale : 1;
  out.ime_area = std::array<float, 4>{ep.rect.x / k, ep.rect.y / k, ep.width / k, ep.height / k};
}

void Walk::visit_steps(uint32_t e, uint32_t position, bool detached) {
  unseen_reset();
  if (!use_order) start_entries(e);
  if (!out.all_written) out.written.push_back(e);

  ElementPaint ep;
  if (!start_element(ep, position)) return;
  ep.detached = detached;
  sticky_placement(ep);
  anchored_placement(ep);
  if (detached) reopen_ancestor_scopes(ep);
  clip_source(ep);
  opacity(ep);
  scale_factors(ep);
  geometry(ep);
  own_clip(ep);
  loop_wake(ep);
  own_rounded_clip(ep);
  children_clip(ep);
  cache_open_check(ep);
  open_scopes(ep);

  ep.first_record = static_cast<uint32_t>(stream.instances.size());
  ep.first_video = static_cast<uint32_t>(stream.videos.size());
  ime_note(e);
  const bool culled = !ep.visible || ep.st.opacity1 <= 0.001f || ep.own <= 0.001f;
  if (!culled) {
    ime_anchor_note(ep);
    paint_box(ep);
    paint_ring(ep);
    paint_content(ep);
  } else {
    // A hidden video's new frame still counts as a change of the frame.
    fold_video_key(ep);
  }
  finish_records(ep);
  clear_wrapped_slot(ep);
  hit_region(ep);
  scroll_viewport(ep);
  sticky_header_fade(ep);
  write_back(ep);
}

void Walk::close_scopes_for(uint32_t e, bool detached) {
  const std::optional<uint64_t> parent = in.elements[e].parent;
  auto is_ancestor = [&](uint64_t a) {
    for (std::optional<uint64_t> p = parent; p; p = in.elements[*p].parent) {
      if (*p == a) return true;
      if (*p < a) return false;
    }
    return false;
  };
  while (!out.scope_stack.empty()) {
    const ScopeStackEntry top = out.scope_stack.back();
    if (!detached && parent && is_ancestor(top.element)) break;
    out.scope_stack.pop_back();
    end_scope(top);
  }
}

void Walk::end_scope(const ScopeStackEntry& entry) {
  if (out.cache_request && out.cache_request->begin == entry.begin) {
    const CacheLayerRequest q = *out.cache_request;
    out.cache_request.reset();
    if (cache_layer_close(stream, out.layer_cache, q, entry.video_mark, cache_hash_frame())) ++out.cache_claims;
    return;
  }
  close_layer_scope(stream, static_cast<uint32_t>(entry.begin), entry.video_mark);
}

uint64_t Walk::push_scope(uint32_t element, const Instance& begin) {
  const uint64_t at = stream.instances.size();
  out.scope_stack.push_back({element, at, stream.videos.size()});
  instance_stream_push(stream, begin);
  return at;
}

void Walk::finish() {
  while (!out.scope_stack.empty()) {
    const ScopeStackEntry top = out.scope_stack.back();
    out.scope_stack.pop_back();
    end_scope(top);
  }
  quiet_finish();
  // After the table the last frame painted, only the records that changed name other nodes.
  if (quiet_known && out.painted_nodes.size() == in.elements.size()) {
    for (uint32_t i : out.quiet_changes) out.painted_nodes[i] = in.elements[i].node_id;
  } else {
    out.painted_nodes.resize(in.elements.size());
    for (size_t i = 0; i < in.elements.size(); ++i) out.painted_nodes[i] = in.elements[i].node_id;
  }
  instance_stream_pad_spring_ids(stream, 0);
  instance_stream_check(stream);
  out.video_changed = out.video_key != out.last_video_key;
}

}  // namespace zarn
