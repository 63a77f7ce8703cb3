/*
 * Adds one frame to the recording in three passes over the snapshot list. The first collects the
 * keys of elements that are not leaving and notes who has children, the second walks backwards to
 * settle what is shown, and the third walks forwards, finding or creating a track per element and
 * appending to it. The backward and forward walks both rely on parents standing before their
 * children in the list.
 */
#include "zarn/src/motion_gate/frame_recorder.h"

#include <limits>
#include <unordered_set>
#include <vector>

namespace zarn {
namespace {

struct FrameRecorderCall {
  GateRecording& rec;
  std::span<const GateSnapshot> snaps;
  const PaintTable* paint_table;
  uint64_t frame = 0;
  // Views into the snapshots' own key strings, so the list must outlive the call.
  std::unordered_set<std::string_view> live_keys{};
  std::vector<uint8_t> has_child{}, shown{};
  std::vector<std::optional<size_t>> track_of_snapshot{};

  // An index outside the list is treated as no parent, which keeps the later array accesses in
  // range.
  std::optional<size_t> parent_of(size_t i) const {
    const std::optional<size_t>& p = snaps[i].parent;
    return p && *p < snaps.size() ? p : std::nullopt;
  }

  void run() {
    // The counter rises even for an empty list, so frame numbers stay in step with the calls.
    frame = rec.frame_count++;
    const size_t n = snaps.size();
    for (const GateSnapshot& s : snaps)
      if (!s.leaving) live_keys.insert(s.key);
    has_child.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
      if (std::optional<size_t> p = parent_of(i)) has_child[*p] = 1;
    mark_shown();
    track_of_snapshot.assign(n, std::nullopt);
    for (size_t i = 0; i < n; ++i) record(i);
  }

  // Children before parents: an element is shown when it or a descendant paints something.
  void mark_shown() {
    shown.assign(snaps.size(), 0);
    for (size_t i = snaps.size(); i-- > 0;) {
      const GateSnapshot& s = snaps[i];
      const bool paints = s.fill_alpha > 0.01f || (s.text && !s.text->empty());
      // A childless element counts as painting even without fill or text; one with children must
      // have its own fill or text, or inherit the mark from below.
      const bool own = (paints || !has_child[i]) && s.opacity > 0.02f;
      shown[i] = shown[i] || own;
      if (shown[i])
        if (std::optional<size_t> p = parent_of(i)) shown[*p] = 1;
    }
  }

  size_t track_for(size_t i, const std::string& name) {
    if (auto it = rec.track_of_key.find(name); it != rec.track_of_key.end()) return it->second;
    Track t;
    t.key = name;
    // The parent was recorded earlier in the same pass, so its track index is already known.
    if (std::optional<size_t> p = parent_of(i)) t.parent = track_of_snapshot[*p];
    rec.tracks.push_back(std::move(t));
    rec.track_of_key.emplace(name, rec.tracks.size() - 1);
    return rec.tracks.size() - 1;
  }

  void record(size_t i) {
    const GateSnapshot& s = snaps[i];
    // A leaving copy beside a live element of its key gets a track of its own.
    const std::string name = s.leaving && live_keys.count(s.key) ? s.key + " (leaving)" : s.key;
    const size_t ti = track_for(i, name);
    track_of_snapshot[i] = ti;
    // Taken after track_for, which may grow the vector and move the tracks.
    Track& t = rec.tracks[ti];
    // The track index is stored before this return, so children of a repeated name still find a
    // parent track.
    if (!t.samples.empty() && t.samples.back().frame == frame) return;  // the first of a name wins
    if (std::optional<size_t> p = parent_of(i); p && track_of_snapshot[*p]) t.parent = track_of_snapshot[*p];
    record_texts(t, s);
    t.samples.push_back(sample_of(s, shown[i] != 0));
    t.paint.resize(t.samples.size() - 1);  // empty records up to the new sample
    t.paint.push_back(paint_of(s));
  }

  void record_texts(Track& t, const GateSnapshot& s) const {
    const bool has_text = s.text && !s.text->empty();
    if (!t.id_text && has_text) t.id_text = *s.text;
    // The first history skips empty texts, so "a", empty, "a" leaves one entry. The second keeps
    // them once it has begun, so the same run leaves three.
    if (!s.second_text || s.role == "link") {
      if (has_text && (t.texts.empty() || t.texts.back().text != *s.text)) t.texts.push_back({frame, *s.text});
      return;
    }
    const std::string text = s.text.value_or("");
    if (t.texts_b.empty() ? !text.empty() : t.texts_b.back().text != text) t.texts_b.push_back({frame, text});
  }

  Sample sample_of(const GateSnapshot& s, bool is_shown) const {
    Sample out;
    out.frame = frame;
    out.rect = s.rect;
    out.visible = s.visible;
    out.offset_x = s.offset_x;
    out.offset_y = s.offset_y;
    out.opacity = s.opacity;
    out.scale = s.scale;
    out.phase = s.phase ? float(*s.phase) : std::numeric_limits<float>::quiet_NaN();
    uint8_t f = 0;
    if (s.leaving) f |= sample_flag::kLeaving;
    if (s.no_jerk) f |= sample_flag::kNoJerk;
    if (s.no_pop) f |= sample_flag::kNoPop;
    if (s.instant_bits != 0) f |= sample_flag::kInstant;
    if (s.held) f |= sample_flag::kHeld;
    if (s.role == "text") f |= sample_flag::kText;
    if (is_shown) f |= sample_flag::kShown;
    out.flags = f;
    return out;
  }

  PaintSample paint_of(const GateSnapshot& s) const {
    if (!paint_table) return PaintSample{};
    // Looked up by the plain key and the flag, not by the track name with its " (leaving)" suffix.
    auto it = paint_table->find({s.key, s.leaving});
    return it == paint_table->end() ? PaintSample{} : it->second;
  }
};

}  // namespace

void gate_record_frame(GateRecording& recording, std::span<const GateSnapshot> snapshots, const PaintTable* paint_table) {
  FrameRecorderCall{.rec = recording, .snaps = snapshots, .paint_table = paint_table}.run();
}

}  // namespace zarn
