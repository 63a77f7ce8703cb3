/*
 * Five checks that read a recording and append their findings directly to the run, keeping no
 * state between them. The scroll check works on the commit causes of each frame; the others walk
 * the samples of tracks and use parent links where a container matters. Remounts, duplicates and
 * unseen landings are reported at most once per track, while a lost pin can be reported again once
 * the content has been pinned anew.
 */
#include "zarn/src/motion_gate/check/commits.h"

#include <array>
#include <cmath>
#include <map>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/marks.h"

namespace zarn {
namespace {

using namespace gate_kind;

bool near(const GateRect& a, const GateRect& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.w - b.w) <= tolerance &&
         std::fabs(a.h - b.h) <= tolerance;
}

// The element or an ancestor has a sample at `frame` that is leaving.
bool leaving_on_walk(const GateRecording& rec, size_t track, uint64_t frame) {
  size_t steps = 0;
  // The walk starts at the track itself. An ancestor without a sample at the frame is passed over
  // and the climb goes on.
  for (std::optional<size_t> t = track; t && steps <= rec.tracks.size(); t = rec.tracks[*t].parent, ++steps)
    if (const Sample* s = rec.tracks[*t].sample_at(frame); s && s->has(sample_flag::kLeaving)) return true;
  return false;
}

// The element's text as of a frame: its last history entry by then, else its first text.
std::optional<std::string> text_as_of(const Track& t, uint64_t frame) {
  const TextEntry* last = nullptr;
  // The last matching entry in the list wins, which is the latest one only while the history is in
  // frame order.
  for (const TextEntry& e : t.texts)
    if (e.frame <= frame) last = &e;
  if (last) return last->text;
  return t.id_text;
}

std::string_view trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\n\r\f\v");
  // A string of nothing but blanks gives an empty view, before the subtraction below could work
  // with npos.
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\n\r\f\v") - a + 1);
}

std::vector<std::string_view> segments(std::string_view key) {
  // The suffix is 10 characters long. Left in place, it would make the last segment of a leaving
  // key differ from that of its live copy.
  if (key.ends_with(" (leaving)")) key.remove_suffix(10);
  return split_fields(key, '/');
}

// The same path but for exactly one segment.
bool is_copy(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> x = segments(a), y = segments(b);
  if (x.size() != y.size()) return false;
  // "list/3/title" and "list/7/title" are copies; identical keys, with no difference, are not, nor
  // are keys that differ in two segments.
  size_t differ = 0;
  for (size_t i = 0; i < x.size(); ++i) differ += x[i] != y[i] ? 1 : 0;
  return differ == 1;
}

std::string first_chars(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!utf8_boundary(s, i)) continue;
    // Characters are counted, not bytes, and the cut falls where character n + 1 starts: for "aéb"
    // and n = 2 that is byte 3, so no character is split.
    if (count++ == n) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

}  // namespace

void check_scroll_commits(CheckRun& run) {
  const std::vector<FrameCauses>& fc = run.rec.frame_causes;
  // The header has no increment: the body either steps over one inactive frame or jumps to the end
  // of the active stretch.
  for (size_t f = 0; f < fc.size();) {
    if (!fc[f].any_active) {
      ++f;
      continue;
    }
    size_t end = f;
    std::vector<size_t> committed;
    uint16_t all = 0;
    for (; end < fc.size() && fc[end].any_active; ++end) {
      // A frame without a cause still counts towards the length of the scroll, though not towards
      // its commits.
      if (fc[end].causes == 0) continue;
      committed.push_back(end);
      all |= fc[end].causes;
    }
    const size_t n = end - f;
    // Both limits must be met: 6 commits in 24 frames are reported, 6 in 25 are not (6 < 6.25),
    // and neither are 5 in 5.
    if (committed.size() >= 6 && !(float(committed.size()) < 0.25f * float(n))) {
      std::string names;
      for (std::string_view name : gate_commit_cause_name(all)) {
        if (!names.empty()) names += ", ";
        names += name;
      }
      run.findings.push_back({kScrollCommit, "frame", committed.front(),
                              "ran the view on " + std::to_string(committed.size()) + " of the " + std::to_string(n) +
                                  " frames of a scroll (" + names + "): the debug build's `zarn:` warning names the site"});
    }
    f = end;
  }
}

void check_remounts(CheckRun& run) {
  const GateRecording& rec = run.rec;
  for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
    const Track& t = rec.tracks[ti];
    for (size_t k = 1; k < t.samples.size(); ++k) {
      const Sample &sa = t.samples[k - 1], &sb = t.samples[k];
      const uint64_t a = sa.frame, b = sb.frame;
      // Only neighbouring frames are compared, so a gap in the samples is not taken for the start
      // of a leave.
      if (b != a + 1 || !(a > rec.check_from)) continue;
      // The leave may start on an ancestor; the element then counts as leaving with it.
      if (leaving_on_walk(rec, ti, a) || !leaving_on_walk(rec, ti, b)) continue;
      if (!(sa.opacity > 0.02f) || !visible_on_screen(rec, sa)) continue;
      // Only the first leave start is judged.
      const std::optional<std::string> text = text_as_of(t, b);
      // The length is in bytes after trimming. A shorter or absent text ends the search for this
      // track.
      if (!text || trimmed(*text).size() < 8) break;
      for (size_t ui = 0; ui < rec.tracks.size(); ++ui) {
        const Track& u = rec.tracks[ui];
        if (ui == ti || u.samples.empty() || !is_copy(t.key, u.key)) continue;
        const uint64_t u0 = u.samples.front().frame;
        // The distance is taken from the larger frame because the values are unsigned. With b =
        // 50, a copy whose first sample lies in frames 48 to 52 qualifies, unless it is itself
        // leaving there.
        if (!(u0 > rec.check_from) || (u0 > b ? u0 - b : b - u0) > 2 || leaving_on_walk(rec, ui, u0)) continue;
        // `text` is set at this point, so a copy without a text never matches.
        if (text_as_of(u, u0) != text) continue;
        run.findings.push_back({kRemount, short_key(t.key), b,
                                "\"" + first_chars(*text, 40) + "\" leaves as a copy mounts at " + short_key(u.key)});
        break;
      }
      break;
    }
  }
}

void check_twice(CheckRun& run) {
  for (const Track& t : run.rec.tracks) {
    const size_t slash = t.key.rfind('/');
    // Only the last segment is searched, so the descendants of a duplicate are not reported along
    // with it.
    if (std::string_view(t.key).substr(slash == std::string::npos ? 0 : slash + 1).find("#dup") == std::string_view::npos)
      continue;
    for (const Sample& s : t.samples) {
      if (!(s.opacity >= 0.25f) || !(s.visible.w > 0) || !(s.visible.h > 0)) continue;
      run.findings.push_back({kTwice, short_key(t.key), s.frame, "a second element under its key"});
      break;
    }
  }
}

void check_unpinned(CheckRun& run) {
  const GateRecording& rec = run.rec;
  for (const Track& c : rec.tracks) {
    if (!c.parent) continue;
    const Track& p = rec.tracks[*c.parent];
    // `pinned` means that the content's end met the viewport's end and the pin has not been
    // dropped since. It is cleared when the content stops being taller than its clip or the clip
    // stops matching the parent's rect, and after a finding.
    bool pinned = false;
    uint64_t last_pinned = 0;
    for (const Sample& s : c.samples) {
      // Content clipped by its viewport, taller than it.
      const Sample* v = p.sample_at(s.frame);
      if (!v || !near(v->rect, s.visible, 0.5f) || !(s.rect.h > s.visible.h + 1.0f)) {
        pinned = false;
        continue;
      }
      // Content at y = -100 with height 500 in a viewport from 0 to 400 has gap 0; growing to 520
      // without scrolling makes it 20.
      const float gap = (s.rect.y + s.rect.h) - (s.visible.y + s.visible.h);
      const bool at_end = std::fabs(gap) < 0.5f;
      // Past this branch the content was pinned earlier and is now off its end.
      if (!pinned || at_end) {
        pinned = at_end;
        if (at_end) last_pinned = s.frame;
        continue;
      }
      // A gap below 2 pt, or one opened by frame check_from, leaves `pinned` set, so it can still
      // be reported if it persists or grows later.
      if (s.frame > rec.check_from && gap >= 2.0f && !counting_mark_within(rec, last_pinned, s.frame)) {
        run.findings.push_back({kUnpinned, short_key(c.key), s.frame,
                                "its end, pinned at frame " + std::to_string(last_pinned) + ", is " + fixed_text(gap, 1) +
                                    " pt below the viewport"});
        // Without this, each further frame with the gap open would add another finding.
        pinned = false;
      }
    }
  }
}

void check_lands_unseen(CheckRun& run) {
  const GateRecording& rec = run.rec;
  const uint64_t one_and_a_half = frames_floor(1.5, rec.fps);
  // The frame in which each track was found hidden, kept so that its children can be compared with
  // it.
  std::map<size_t, uint64_t> landed;
  for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
    const std::vector<Sample>& s = rec.tracks[ti].samples;
    for (size_t k = 1; k < s.size(); ++k) {
      const Sample &prev = s[k - 1], &cur = s[k];
      // At least nine tenths of the element was unclipped one frame earlier.
      const bool clean =
          prev.rect.w >= 4 && prev.rect.h >= 4 && positive_area(prev.visible) >= 0.9f * prev.rect.w * prev.rect.h;
      // The element must rest in the same place over two neighbouring frames and lose nearly all
      // its on-screen area between them, without leaving.
      if (!clean || !near(cur.rect, prev.rect, 0.5f) || !(prev.opacity >= 0.25f) || !prev.has(sample_flag::kShown) ||
          cur.frame != prev.frame + 1 || prev.has(sample_flag::kLeaving) || cur.has(sample_flag::kLeaving) ||
          !(on_screen_area(rec, cur) < 1.0f))
        continue;
      bool travelled = false;
      // Goes back from the previous sample through one and a half seconds. The span is added to
      // the older frame because subtracting it from an early one would wrap round.
      for (size_t j = k; j-- > 0 && s[j].frame + one_and_a_half >= prev.frame && !travelled;) {
        const Sample& x = s[j];
        // The distance is the sum of both axes, so 30 pt across and 10 pt down suffice. The size
        // must match, so that growth is not taken for travel.
        travelled = std::fabs(x.rect.w - prev.rect.w) < 1.0f && std::fabs(x.rect.h - prev.rect.h) < 1.0f &&
                    x.opacity > 0.02f &&
                    std::fabs(x.rect.x - prev.rect.x) + std::fabs(x.rect.y - prev.rect.y) >= 40.0f &&
                    visible_on_screen(rec, x);
      }
      if (!travelled) continue;
      // Recorded even when the finding below is withheld, so a whole nested group hidden in one
      // frame yields only its outermost finding. This relies on parents coming before their
      // children in the track list.
      landed[ti] = cur.frame;
      const std::optional<size_t>& parent = rec.tracks[ti].parent;
      const auto pl = parent ? landed.find(*parent) : landed.end();
      if (pl == landed.end() || pl->second != cur.frame)
        run.findings.push_back({kLandsUnseen, short_key(rec.tracks[ti].key), cur.frame,
                                "travelled in view, then its clip hid it where it rests"});
      break;
    }
  }
}

}  // namespace zarn
