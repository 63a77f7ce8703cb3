/*
 * Turns the runtime's state after a frame into one line of JSON by comparing it with what earlier
 * lines said. The element snapshots are walked first, giving the metadata, geometry and scroll
 * entries that changed. Ids not met in that walk are reported as gone, and layout targets, motion
 * tracks, activity and counters follow. TraceWriter carries the memory between calls, so lines
 * must be built in frame order with the same writer. Building a line also drains the runtime's
 * input log and retarget counters, so a second call for the same frame gives a different line.
 */
#include "zarn/src/tool_core/trace_frame.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/edge_error.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tool_core/element_snapshots.h"

namespace zarn {
namespace {

using nlohmann::json;

// States are compared as integers, so a change that rounds to the same integer makes no new entry.
// At scale 100, 10.25 becomes 1025, and written() turns that back into 10.25. A product too large
// for int64_t saturates.
int64_t quantised(float v, double scale) { return round_saturate<int64_t>(double(v) * scale); }
// The visible rectangle is scaled and rounded in single precision.
int64_t quantised_single(float v, float scale) { return saturate_cast<int64_t>(round_half_away(v * scale)); }

double written(int64_t q, double scale) { return double(q) / scale; }
// JSON has no NaN or infinity, so those become null.
json number_of(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A name's index is its bit number. The order must match the shifts in activity_bits_of and the
// loop and video bits set in frame_trace_runtime_line.
constexpr std::array<const char*, 10> kActivityNames = {"tracks", "growth", "scroll", "reveal", "loop",
                                                        "scale-settle", "video", "text-flight", "live",
                                                        "virtual-fill"};

// The runtime's frame reasons in the trace's activity bits; loop and video are told apart from
// the painted frame's own request below.
uint32_t activity_bits_of(uint16_t reasons) {
  // Bits 4 and 6 stay clear here. For example, kMotion with kScroll gives 1 + 4 = 5, which
  // activity_kind_names reads as "tracks" and "scroll".
  uint32_t b = 0;
  if (reasons & frame_reason::kMotion) b |= 1u << 0;
  if (reasons & frame_reason::kGrowth) b |= 1u << 1;
  if (reasons & frame_reason::kScroll) b |= 1u << 2;
  if (reasons & frame_reason::kReveal) b |= 1u << 3;
  if (reasons & frame_reason::kScaleSettle) b |= 1u << 5;
  if (reasons & frame_reason::kFlights) b |= 1u << 7;
  if (reasons & frame_reason::kLive) b |= 1u << 8;
  if (reasons & frame_reason::kSettling) b |= 1u << 9;
  return b;
}

// Nothing of the element shows: no text, no picture, and every layer absent or clear.
bool draws_nothing(const ElementRecord& r) {
  if (r.text.has() || r.image().pixels) return false;
  const VisualBlock& v = r.visual;
  if (v.background.a > 0) return false;
  // A border counts only when it has both a width and some alpha; either one at zero leaves it
  // invisible.
  if (const Border* b = v.border.get(); b && b->width > 0 && b->color.a > 0) return false;
  if (const Decoration* d = v.decoration.get()) {
    for (const Shadow& sh : d->shadows)
      if (sh.color.a > 0) return false;
    // These layers count by being present. Their colours are not looked at, so a gradient whose
    // stops are all clear still keeps the element from being blank.
    if (d->icon || d->path || d->image || d->video || d->vertical_gradient || d->stop_gradient ||
        d->dashed_border || d->backdrop.tag != 0 || d->backdrop_blur > 0)
      return false;
    if (d->bottom_border_color && d->bottom_border_color->a > 0) return false;
  }
  return true;
}

// Key paths of the leaves that draw nothing.
std::unordered_set<std::string_view> blank_leaves(const std::vector<ElementRecord>& table) {
  // Parents are marked in a pass of their own, because whether an element is a leaf is known only
  // after the whole table has been read. The returned views point into the table's key_path
  // strings, so the set must not be used after the table changes.
  std::vector<bool> parent(table.size(), false);
  for (const ElementRecord& r : table)
    if (r.parent && *r.parent < table.size()) parent[*r.parent] = true;
  std::unordered_set<std::string_view> out;
  for (size_t i = 0; i < table.size(); ++i)
    if (!parent[i] && draws_nothing(table[i])) out.insert(table[i].key_path);
  return out;
}

// An element shows a player's surface: painted content then asks for frames for the video.
bool shows_video(const std::vector<ElementRecord>& table) {
  for (const ElementRecord& r : table)
    if (const Decoration* d = r.visual.decoration.get(); d && d->video && native_surface_player(*d->video)) return true;
  return false;
}

// Keyed and named elements, unless the commit holds them back.
bool traced(const TraceWriter& trace, const ElementSnapshot& s) {
  // Being held wins over trace_all. An element that becomes held is therefore not seen in the
  // frame loop, and is reported as gone if it had a state.
  if (s.held) return false;
  return trace.trace_all || s.key.has_value() || s.trace_name.has_value();
}

}  // namespace

std::string frame_trace_object(double t_ms) {
  // The time goes through the same round_scaled call as in the runtime line, so both kinds of line
  // write a given time alike.
  std::string line = "{\"n\":1,\"t\":";
  append_json_number(line, round_scaled(t_ms, 1000.0));
  return line;
}

std::string frame_trace_line(double t_ms) { return frame_trace_object(t_ms) + "}\n"; }

uint32_t intern_trace_id(TraceWriter& trace, const std::string& key_path) {
  // The new id is computed before the insertion: the first path gets 0 + 1 = 1, the next 2. A
  // known path keeps its id, since try_emplace leaves an existing entry alone. Erasing from ids
  // would let size() + 1 repeat an id in use.
  auto [it, added] = trace.ids.try_emplace(key_path, uint32_t(trace.ids.size() + 1));
  return it->second;
}

std::vector<std::string> activity_kind_names(uint32_t bits) {
  std::vector<std::string> out;
  // Bits past the last name are ignored. For example, 0x21 has bits 0 and 5 set and gives "tracks"
  // and "scale-settle".
  for (size_t i = 0; i < kActivityNames.size(); ++i)
    if (bits & (1u << i)) out.emplace_back(kActivityNames[i]);
  return out;
}

std::string frame_trace_runtime_line(TraceWriter& trace, Runtime& rt, double t_ms, double cpu_ms) {
  const std::vector<ElementSnapshot> snapshots = collect_element_snapshots(rt);
  const std::vector<ElementRecord>& table = rt.build.elements;
  std::unordered_map<std::string_view, const ElementRecord*> by_path;
  // Keys are views into the table's strings, so the table must stay unchanged while this line is
  // built. With a repeated path the first record wins.
  for (const ElementRecord& r : table) by_path.emplace(r.key_path, &r);

  json m = json::array(), e = json::array(), sc = json::array(), g = json::array(), ai = json::array();
  // What the enclosing scroll views have scrolled an element by, logical px.
  auto scrolled = [&](const ElementRecord& r) {
    // The walk starts at the parent, so a scroll view's own offset moves its descendants and not
    // itself. Nested views add up: offsets of 30 and 12 give 42. A parent index outside the table
    // ends the walk.
    std::array<double, 2> by{0, 0};
    for (std::optional<size_t> p = r.parent; p && *p < table.size(); p = table[*p].parent) {
      auto it = rt.build.scroll.states.find(table[*p].node_id);
      if (it == rt.build.scroll.states.end()) continue;
      by[0] += it->second.x_offset;
      by[1] += it->second.offset;
    }
    return by;
  };
  const std::unordered_set<std::string_view> blank = blank_leaves(table);
  // What each element's changes are made with this frame: the turn's own, then reduced motion.
  uint32_t instant = 0;
  // The reduced motion bits are a subset of the instant ones, so both together still give 0x33.
  // The value moves up eight bits when it joins the flags, becoming 0x3300.
  if (rt.instant_frame) instant |= 0x33;
  if (rt.commit.reduced_motion) instant |= 0x03;
  bool looping = false;
  std::unordered_set<uint32_t> seen;
  for (const ElementSnapshot& s : snapshots) {
    // Taken before the filter below, so a loop on an element that isn't traced still counts
    // towards the frame's activity.
    looping = looping || s.loop_phase.has_value();
    if (!traced(trace, s)) continue;
    const uint32_t id = intern_trace_id(trace, s.path);
    seen.insert(id);
    const ElementRecord* r = by_path.count(s.path) ? by_path[s.path] : nullptr;

    TraceElementMeta meta{s.trace_name.value_or(s.path), s.trace_class.value_or("zarn"), s.trace_host.value_or("zarn")};
    // Metadata is written on first sight and again when name, class or host differ. It is kept
    // when an element goes away, so one that returns unchanged gets a new "e" entry but no second
    // "m" entry.
    if (auto it = trace.meta_by_id.find(id); it == trace.meta_by_id.end() || !(it->second == meta)) {
      json entry = {{"cls", meta.cls}, {"host", meta.host}, {"id", id}, {"nm", meta.name}, {"role", s.role_name}};
      if (r && r->parent && *r->parent < table.size()) {
        const ElementRecord& parent = table[*r->parent];
        const bool named = parent.semantics.has() && parent.semantics.get()->trace_name.has_value();
        // The parent is named only if it would pass the same test as traced(): not held, and
        // keyed, named or covered by trace_all. Otherwise "pv" is left out.
        const bool held = rt.commit.held_nodes.count(parent.node_id) != 0;
        if (!held && (trace.trace_all || parent.key() || named)) entry["pv"] = intern_trace_id(trace, parent.key_path);
      }
      trace.meta_by_id[id] = meta;
      m.push_back(std::move(entry));
    }

    const std::string scale_name = s.path + ".scale", blur_name = s.path + ".blur";
    // Scale and blur are sampled every frame, changed or not, under names made from the path. The
    // owner call ties each channel to the element's id and unit.
    motion_trace_sample(trace.channels, scale_name, "position", s.scale);
    motion_trace_sample(trace.channels, blur_name, "position", s.blur);
    motion_trace_set_owner(trace.channels, scale_name, int32_t(id), "ratio");
    motion_trace_set_owner(trace.channels, blur_name, int32_t(id), "pt");
    if (auto it = trace.channels_by_id.find(id); it != trace.channels_by_id.end()) {
      for (const std::string& old : {it->second.first, it->second.second})
        if (old != scale_name && old != blur_name) motion_trace_clear(trace.channels, old);
    }
    trace.channels_by_id[id] = {scale_name, blur_name};

    const float x = s.rect.x0 + s.offset_x, y = s.rect.y0 + s.offset_y;
    const float w = s.rect.x1 - s.rect.x0, h = s.rect.y1 - s.rect.y0;
    // Without a clip the visible rectangle is the element's own, moved by its animated offset.
    const SnapshotRect vis = s.clip.value_or(SnapshotRect{x, y, x + w, y + h});
    const float vw = vis.x1 - vis.x0, vh = vis.y1 - vis.y0;
    uint32_t flags = s.moving || s.no_pop_b ? 1 : 0;
    if (s.no_jerk) flags |= 4;
    // Flag 8 says the visible part differs by more than half a unit in position or size. A clip
    // starting 0.4 to the right of the element doesn't set it; one starting 1 to the right does.
    if (std::fabs(x - vis.x0) > 0.5f || std::fabs(y - vis.y0) > 0.5f || std::fabs(w - vw) > 0.5f ||
        std::fabs(h - vh) > 0.5f)
      flags |= 8;
    if (s.loop_phase) flags |= 0x20;
    if (blank.count(s.path)) flags |= 0x40;
    uint32_t own = instant | s.instant;
    // no_pop_b takes precedence, since its 0x22 already includes the 0x20 that no_pop_a would add.
    if (s.no_pop_b)
      own |= 0x22;
    else if (s.no_pop_a)
      own |= 0x20;
    flags |= own * 0x100;

    TraceElementState state;
    state.rect = {quantised(x, 100), quantised(y, 100), quantised(w, 100), quantised(h, 100)};
    state.opacity = quantised(s.opacity, 1000);
    state.radius = r ? quantised(r->visual.corner_radius, 100) : 0;
    state.flags = flags;
    // The visible rectangle takes part in the comparison even when flag 8 is clear, so a small
    // clip change can write an entry without the four extra numbers.
    state.visible = {quantised_single(vis.x0, 100), quantised_single(vis.y0, 100), quantised_single(vw, 100),
                     quantised_single(vh, 100)};
    if (r) {
      const std::array<double, 2> by = scrolled(*r);
      const std::array<int64_t, 2> q = {round_saturate<int64_t>(by[0] * 100), round_saturate<int64_t>(by[1] * 100)};
      // Memory starts at zero, so an element that was never scrolled writes no "sc" entry, while
      // one first met at 12.5 does: 1250 differs from 0.
      auto [it, fresh] = trace.scroll_by_id.try_emplace(id, std::array<int64_t, 2>{0, 0});
      if (it->second != q) {
        it->second = q;
        sc.push_back(json::array({id, number_of(written(q[0], 100)), number_of(written(q[1], 100))}));
      }
    }
    if (auto it = trace.state_by_id.find(id); it == trace.state_by_id.end() || !(it->second == state)) {
      // The list begins with a number, so nlohmann builds an array here and not an object. The
      // visible rectangle, when present, comes after the eight fixed values.
      json entry = {id, number_of(written(state.rect[0], 100)), number_of(written(state.rect[1], 100)),
                    number_of(written(state.rect[2], 100)), number_of(written(state.rect[3], 100)),
                    number_of(written(state.opacity, 1000)), number_of(written(state.radius, 100)), flags};
      if (flags & 8)
        for (int64_t v : state.visible) entry.push_back(number_of(written(v, 100)));
      trace.state_by_id[id] = state;
      e.push_back(std::move(entry));
    }
  }

  // Only ids that once had a state can be reported as gone. The iterator is advanced by hand
  // because erase() returns the next one, and the last rectangle has to be read before the erase.
  for (auto it = trace.state_by_id.begin(); it != trace.state_by_id.end();) {
    const uint32_t id = it->first;
    if (seen.count(id)) {
      ++it;
      continue;
    }
    g.push_back(id);
    // Gone in a turn that doesn't animate: where it last was, for a tool to see it vanish.
    if (rt.instant_frame) {
      const TraceElementState& last = it->second;
      ai.push_back(json::array({id, number_of(written(last.rect[0], 100)), number_of(written(last.rect[1], 100)),
                                number_of(written(last.rect[2], 100)), number_of(written(last.rect[3], 100)), 20, 0}));
    }
    // With scroll and state forgotten, an element that returns is written in full again. Its id
    // stays in trace.ids, so it returns under the same number.
    trace.scroll_by_id.erase(id);
    if (auto c = trace.channels_by_id.find(id); c != trace.channels_by_id.end()) {
      motion_trace_clear(trace.channels, c->second.first);
      motion_trace_clear(trace.channels, c->second.second);
      trace.channels_by_id.erase(c);
    }
    it = trace.state_by_id.erase(it);
  }

  json line = json::object();
  line["n"] = 1;
  line["t"] = number_of(round_scaled(t_ms, 1000.0));

  // Layout targets: the rectangle in the parent and the scale, by interned element.
  json retarget = json::array();
  if (!trace.ids.empty()) {
    // The animated offsets of presence and travel, as the snapshots give them.
    std::unordered_map<std::string_view, std::array<float, 2>> offsets;
    for (const ElementSnapshot& s : snapshots) offsets.emplace(s.path, std::array<float, 2>{s.offset_x, s.offset_y});
    for (const ElementRecord& r : table) {
      auto id_it = trace.ids.find(r.key_path);
      if (id_it == trace.ids.end()) continue;
      const uint32_t id = id_it->second;
      auto off = offsets.find(r.key_path);
      const std::array<float, 2> o = off != offsets.end() ? off->second : std::array<float, 2>{0, 0};
      // Rectangle, offset and scale are compared at ×10000, so a scale going from 1 to 1.02 is
      // 10000 against 10200.
      const std::array<int64_t, 7> now = {quantised(r.rect[0], 10000), quantised(r.rect[1], 10000),
                                          quantised(r.rect[2], 10000), quantised(r.rect[3], 10000),
                                          quantised(o[0], 10000),      quantised(o[1], 10000),
                                          quantised(r.scale(), 10000)};
      auto [it, fresh] = trace.retarget_by_id.try_emplace(id, now);
      // The first sight only records a baseline, since there is nothing to compare with yet.
      if (fresh) continue;
      const std::array<int64_t, 7> before = std::exchange(it->second, now);
      uint32_t position = 0;
      // Indexes 0 and 4 share bit 1, and 1 and 5 share bit 2, so a move shows whether it came from
      // the layout or the offset. If values 0 and 2 change, position is 1 and mask is 1 + 4 = 5. A
      // scale change sets all four bits in both.
      if (now[0] != before[0] || now[4] != before[4]) position |= 1;
      if (now[1] != before[1] || now[5] != before[5]) position |= 2;
      if (now[6] != before[6]) position |= 15;
      uint32_t mask = position;
      if (now[2] != before[2]) mask |= 4;
      if (now[3] != before[3]) mask |= 8;
      if (mask != 0) retarget.push_back(json::array({id, mask, position}));
    }
    // Elements with an id that weren't traced this frame, such as held ones, lose their baseline.
    // When they return they start afresh instead of reporting a jump.
    std::erase_if(trace.retarget_by_id, [&](const auto& kv) { return !seen.count(kv.first); });
  }
  if (!retarget.empty()) line["retarget"] = std::move(retarget);

  // The tracks this frame stepped, by key path, property and liveness, each once; named by the
  // element's trace id when it has one, else its path.
  json tk = json::array();
  const motion::MotionStore& store = rt.commit.scene.store;
  if (!store.active.empty()) {
    std::unordered_map<uint64_t, const ElementRecord*> by_node;
    for (const ElementRecord& r : table) by_node.emplace(r.node_id, &r);
    struct Sampled {
      std::string path;
      std::string_view prop;
      int live;
    };
    std::vector<Sampled> sampled;
    for (uint32_t track : store.active) {
      // The active list holds indexes into records, so an index out of range or a record no longer
      // alive is passed over.
      if (track >= store.records.size() || !store.records[track].alive) continue;
      const motion::TrackRecord& rec = store.records[track];
      auto at = by_node.find(motion::raw(rec.node));
      std::string path = at != by_node.end() ? at->second->key_path : "node:" + std::to_string(motion::raw(rec.node));
      // A track is live while its latest end lies after the store's current time; one ending
      // exactly now counts as 0.
      const bool live = track < store.latest_end.size() && store.latest_end[track] > store.now;
      sampled.push_back({std::move(path), motion::prop_name(rec.prop), live ? 1 : 0});
    }
    // Sorting puts equal entries next to each other, so the loop below needs to compare only with
    // the previous one. Two live tracks on the same path and property give one entry; if one of
    // them has ended, both 0 and 1 appear.
    std::stable_sort(sampled.begin(), sampled.end(), [](const Sampled& a, const Sampled& b) {
      return std::tie(a.path, a.prop, a.live) < std::tie(b.path, b.prop, b.live);
    });
    for (size_t i = 0; i < sampled.size(); ++i) {
      const Sampled& k = sampled[i];
      if (i > 0 && k.path == sampled[i - 1].path && k.prop == sampled[i - 1].prop && k.live == sampled[i - 1].live) continue;
      auto id = trace.ids.find(k.path);
      json element = id != trace.ids.end() ? json(id->second) : json(k.path);
      tk.push_back(json::array({std::move(element), std::string(k.prop), k.live}));
    }
  }
  if (!tk.empty()) line["tk"] = std::move(tk);

  if (std::holds_alternative<press_state::Pressing>(rt.input.pointer.press_state)) line["k"] = 1;

  uint32_t activity = activity_bits_of(rt.activity_bits);
  // Both of these need a painted frame's own request; a loop or video on its own sets no bit.
  if (rt.activity_bits & frame_reason::kPaintFirst) {
    if (looping) activity |= 1u << 4;
    if (shows_video(table)) activity |= 1u << 6;
  }
  // Stays an empty array when the runtime isn't animating, even if activity bits are set.
  json why = json::array();
  if (rt.animating)
    for (const std::string& n : activity_kind_names(activity)) why.push_back(n);
  // The retargets since the previous line, once a trace turned the store's counters on.
  motion::RetargetStats retargets;
  // Reading swaps in zeroed counters, so each retarget is counted in one line only. While the
  // counters are off, the figures stay zero.
  if (std::optional<motion::RetargetStats>& stats = rt.commit.scene.store.retarget_stats)
    retargets = std::exchange(*stats, motion::RetargetStats{});
  const motion::SceneEdgeError edges = motion::scene_edge_error(rt.commit.scene);
  line["quality"] = {{"animating", rt.animating},
                     {"cpu_ms", number_of(cpu_ms)},
                     {"position_error_px", number_of(double(edges.largest_px))},
                     {"retarget_lanes", retargets.retargets},
                     {"scene_edges", edges.edges},
                     {"velocity_error_pt_s", number_of(double(retargets.largest_velocity_jump))},
                     {"why", std::move(why)}};
  // Commits and texts shaped since the previous line: what a frame that only ticks avoids.
  const uint64_t commits = rt.commit_count();
  // Both counters are running totals, and the line carries the difference. Going from 40 to 43
  // commits writes 3, and no change leaves the key out. The writer starts at 0, so its first line
  // carries the totals so far.
  const uint64_t layouts = rt.build.text ? uint64_t(rt.build.text->build_count) + rt.build.text->relayout_count : 0;
  if (commits != trace.commits) line["quality"]["commits"] = commits - trace.commits;
  if (layouts != trace.text_layouts) line["quality"]["layouts"] = layouts - trace.text_layouts;
  trace.commits = commits;
  trace.text_layouts = layouts;

  // The values handlers traced, each under its label, in a stable order of channels.
  if (rt.mark_values) {
    std::vector<std::pair<std::string_view, float>> values(rt.mark_values->begin(), rt.mark_values->end());
    std::sort(values.begin(), values.end());
    for (const auto& [label, value] : values) motion_trace_sample(trace.channels, label, "level", value);
  }

  // The log is emptied as it is taken, so an input line appears in one frame line and is not
  // repeated.
  std::vector<std::string> events = std::exchange(rt.input.trace.log, {});
  if (!events.empty()) line["ev"] = std::move(events);
  if (!ai.empty()) line["ai"] = std::move(ai);
  if (!m.empty()) line["m"] = std::move(m);
  if (!e.empty()) line["e"] = std::move(e);
  if (!g.empty()) line["g"] = std::move(g);
  if (!sc.empty()) line["sc"] = std::move(sc);

  std::string text = json_text(line);
  // The closing brace comes off so that the channels can be added inside the same object, then
  // goes back with the line feed. This has to come after every motion_trace_sample call, or a
  // sample would miss its own frame.
  text.pop_back();
  write_motion_trace_entry(trace.channels, text);
  text += "}\n";
  return text;
}

Status write_frame_trace(TraceWriter& trace, Runtime& rt, double t_ms, double cpu_ms) {
  // The writer's memory has already moved on when the status is read, so changes in a line that
  // failed to write are not sent again.
  trace.out.write(frame_trace_runtime_line(trace, rt, t_ms, cpu_ms));
  return trace.out.status();
}

void trace_finish(TraceWriter& trace) {
  // A failure is only logged and the caller carries on, whereas trace_close hands the status back.
  if (Status s = trace.out.flush(); !s) log(s.error());
}

Status trace_close(TraceWriter& trace) { return trace.out.finish(); }

}  // namespace zarn
