/*
 * Turns the output of a scene tick into one compact JSON line and hands it to the sink. The
 * recorder carries the state between ticks: small ordinals that stand in for node ids, and the
 * last definition and last rounded row written for a node, so that later ticks write only what
 * differs. A tick therefore depends on the ones before it, and the same recorder has to see them
 * in order. A separate function labels the tracks in the store's changed list.
 */
#include "zarn-motion/src/trace.h"

#include <cmath>
#include <variant>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

// Halves round away from zero, so 1.236 at scale 100 gives 1.24. NaN is passed through for same()
// and number() to deal with.
double round_to(double v, double scale) { return std::isnan(v) ? v : round_half_away(v * scale) / scale; }

// JSON has no NaN or infinity: those become null.
void number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  append_shortest_text(out, v);
}

// An unclipped row holds NaN for cx and cy. With a plain == it would differ from itself and be
// written again on every tick.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Gives texts such as "settled 5:3" or "completed #7 (replaced)". An event that is not settled
// must be a TokenEvent, as std::get throws otherwise.
std::string event_text(const MotionEvent& e) {
  if (auto* s = std::get_if<SettledEvent>(&e)) {
    return "settled " + std::to_string(raw(s->node)) + ":" + std::to_string(raw(s->prop));
  }
  const auto& t = std::get<TokenEvent>(e);
  std::string text = "completed #" + std::to_string(t.token);
  if (!t.completed) text += " (replaced)";
  return text;
}

}  // namespace

MotionRecorder motion_recorder_new(TraceSink sink, std::string default_class, std::string default_host,
                                   double frames_per_second, float scale) {
  MotionRecorder r;
  r.sink = std::move(sink);
  r.default_class = std::move(default_class);
  r.default_host = std::move(default_host);
  r.frames_per_second = frames_per_second;
  r.scale = scale;
  return r;
}

// Numbers start at 1 in order of first sight, since the size is read before the insertion. For a
// known id emplace changes nothing and the old number is returned.
uint32_t trace_node_ordinal(MotionRecorder& r, NodeId id) {
  auto [it, inserted] = r.ordinals.emplace(id, static_cast<uint32_t>(r.ordinals.size() + 1));
  return it->second;
}

void motion_recorder_tick(MotionRecorder& r, std::span<const NodeOutput> rows, std::span<const NodeId> removed,
                          std::span<const MotionEvent> events, double time_seconds,
                          std::span<const ChangeRecord> changes) {
  std::string& line = r.line;
  line.clear();
  const double ms = time_seconds * 1000.0;
  // How many frames this line stands for, at least 1. At 60 frames per second a frame is 16.67 ms,
  // so a gap of 50 ms gives 3; the first line, or a clock that went back, gives 1.
  uint64_t n = 1;
  if (r.previous) {
    const double frame_ms = 1000.0 / r.frames_per_second;
    const double frames = round_half_away((ms - *r.previous) / frame_ms);
    n = frames > 1.0 ? static_cast<uint64_t>(frames) : 1;
  }
  // The unrounded time is kept, so the rounding of "t" does not enter the next frame count.
  r.previous = ms;
  line += "{\"t\":";
  number(line, round_to(ms, 1000.0));
  line += ",\"n\":" + std::to_string(n) + ",\"sc\":";
  if (std::isfinite(r.scale)) {
    append_shortest_text(line, r.scale);
  } else {
    line += "null";
  }

  // Notes wait in the recorder until a tick writes them after the events, then they are cleared so
  // that they appear once.
  if (!events.empty() || !r.notes.empty()) {
    line += ",\"ev\":[";
    bool first = true;
    for (const MotionEvent& e : events) {
      if (!first) line.push_back(',');
      first = false;
      append_json_quote(line, event_text(e));
    }
    for (const std::string& note : r.notes) {
      if (!first) line.push_back(',');
      first = false;
      append_json_quote(line, note);
    }
    r.notes.clear();
    line.push_back(']');
  }

  if (!changes.empty()) {
    line += ",\"ai\":[";
    for (size_t i = 0; i < changes.size(); ++i) {
      const ChangeRecord& c = changes[i];
      // Stays all zero when the changed node has no row in this tick.
      std::array<double, 4> rect{};
      for (const NodeOutput& row : rows) {
        if (row.id == c.node) {
          for (int k = 0; k < 4; ++k) rect[k] = round_to(row.rect[k], 100.0);
          break;
        }
      }
      if (i) line.push_back(',');
      line += "[" + std::to_string(trace_node_ordinal(r, c.node));
      for (double v : rect) {
        line.push_back(',');
        number(line, v);
      }
      line += "," + std::to_string(c.dirty_bits) + ",";
      // Written in thousandths: 0.25 becomes 250.
      number(line, round_half_away(double(c.value) * 1000.0));
      line.push_back(']');
    }
    line.push_back(']');
  }

  // One pass over the rows fills both texts, because the line holds all definitions ahead of all
  // rows.
  std::string defs, out_rows;
  for (const NodeOutput& row : rows) {
    const uint32_t ord = trace_node_ordinal(r, row.id);
    RecorderDefinition def;
    if (auto it = r.names.find(row.id); it != r.names.end()) {
      def.cls = it->second.first;
      def.host = it->second.second;
    } else {
      def.cls = r.default_class;
      def.host = r.default_host;
    }
    auto label = r.labels.find(row.id);
    def.label = label != r.labels.end() ? label->second : std::to_string(raw(row.id));
    auto last = r.last_definitions.find(row.id);
    // A definition is written on first sight and again when its label, class or host differs from
    // the last one written.
    if (last == r.last_definitions.end() || last->second.label != def.label || last->second.cls != def.cls ||
        last->second.host != def.host) {
      if (!defs.empty()) defs.push_back(',');
      defs += "{\"id\":" + std::to_string(ord) + ",\"cls\":";
      append_json_quote(defs, def.cls);
      defs += ",\"nm\":";
      append_json_quote(defs, def.label);
      defs += ",\"host\":";
      append_json_quote(defs, def.host);
      if (row.tag == OutputTag::Child) defs += ",\"pv\":" + std::to_string(trace_node_ordinal(r, row.parent_id));
      defs.push_back('}');
      r.last_definitions[row.id] = std::move(def);
    }

    // Rounding comes before the comparison, so a move from 10.001 to 10.004 counts as no change
    // and writes no row.
    const double x = round_to(row.rect[0], 100.0), y = round_to(row.rect[1], 100.0);
    const double w = round_to(row.rect[2], 100.0), h = round_to(row.rect[3], 100.0);
    const double radius = round_to(row.radii[0], 100.0);
    // Insets of up to 0.25 count as no clip.
    const bool clip = row.mask[0] > 0.25f || row.mask[1] > 0.25f || row.mask[2] > 0.25f || row.mask[3] > 0.25f;
    double cx = NAN, cy = NAN, cw = 0, ch = 0;
    if (clip) {
      const double m0 = row.mask[0], m1 = row.mask[1], m2 = row.mask[2], m3 = row.mask[3];
      // The insets become an absolute rectangle: x 10, w 100, left 5 and right 20 give cx 15 and
      // cw 75. Insets that overlap give size 0, not a negative one.
      cx = round_to(x + m0, 100.0);
      cy = round_to(y + m1, 100.0);
      cw = round_to(std::max(w - m0 - m2, 0.0), 100.0);
      ch = round_to(std::max(h - m1 - m3, 0.0), 100.0);
    }
    RecorderRow now;
    // Opacity is compared at two decimals but written at three: a change from 0.501 to 0.504 alone
    // writes no row.
    now.numbers = {x, y, w, h, round_to(row.opacity, 100.0), radius, double(row.flags), cx, cy, cw, ch, 0};
    auto prev = r.last_rows.find(ord);
    bool unchanged = prev != r.last_rows.end();
    for (size_t k = 0; unchanged && k < now.numbers.size(); ++k) unchanged = same(prev->second.numbers[k], now.numbers[k]);
    if (unchanged) continue;
    r.last_rows[ord] = now;
    if (!out_rows.empty()) out_rows.push_back(',');
    out_rows += "[" + std::to_string(ord);
    for (double v : {x, y, w, h, round_to(row.opacity, 1000.0), radius}) {
      out_rows.push_back(',');
      number(out_rows, v);
    }
    out_rows += "," + std::to_string(row.flags);
    // The array has 8 entries without a clip and 12 with one; a reader tells them apart by length.
    if (clip) {
      for (double v : {cx, cy, cw, ch}) {
        out_rows.push_back(',');
        number(out_rows, v);
      }
    }
    out_rows.push_back(']');
  }
  if (!defs.empty()) line += ",\"m\":[" + defs + "]";
  if (!out_rows.empty()) line += ",\"e\":[" + out_rows + "]";

  if (!removed.empty()) {
    line += ",\"g\":[";
    for (size_t i = 0; i < removed.size(); ++i) {
      const uint32_t ord = trace_node_ordinal(r, removed[i]);
      // Forgetting the row makes a node that returns write its row again, even with the same
      // numbers. Its ordinal and definition stay, so neither is issued anew.
      r.last_rows.erase(ord);
      if (i) line.push_back(',');
      line += std::to_string(ord);
    }
    line.push_back(']');
  }

  // Has to run while the JSON object is still open; the closing brace comes right after.
  write_motion_trace_entry(r.channels, line);
  line += "}\n";
  // A recorder without a sink counts each line as lost too. Only the first loss is logged, while
  // the count goes on.
  if (!r.sink || !r.sink(line)) {
    // The line is lost; the count lets the tooling run report an incomplete trace.
    if (r.write_failures++ == 0) log("could not write a motion trace line, the trace will be incomplete");
  }
}

std::vector<ChangedTrackLabel> changed_track_labels(
    const MotionStore& store, const std::function<std::optional<std::string>(NodeId)>& key_path) {
  std::vector<ChangedTrackLabel> out;
  for (const TrackHandle& h : store.changed) {
    auto t = store_resolve(store, h);
    // The list holds handles, so a track removed since the step, or whose index was reused, is
    // skipped here.
    if (!t) continue;
    const TrackRecord& rec = store.records[*t];
    ChangedTrackLabel l;
    // An empty key_path function is allowed and leads to the decimal id.
    auto path = key_path ? key_path(rec.node) : std::nullopt;
    l.label = path ? *path : std::to_string(raw(rec.node));
    l.prop = prop_name(rec.prop);
    l.live = store.active_pos[*t] != kNone;
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace zarn::motion
