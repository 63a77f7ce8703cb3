/*
 * Looks for abrupt changes of opacity and text on each track, and for motion that begins once a
 * load is over. Within a track the dips must be found before the fade snaps, because a snap inside
 * a known dip is not reported a second time; the text check depends on neither. Results are queued
 * as series candidates, not appended as findings, and looping tracks are left out throughout.
 */
#include "zarn/src/motion_gate/check/opacity.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/number_text.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/marks.h"

namespace zarn {
namespace {

using namespace gate_kind;

// Both ends are included: the bright sample before the fall and the one that has recovered.
struct Span {
  uint64_t from, to;
};

// Every run of ASCII digits as one "#": a counter that ticks is no swap.
std::string digits_folded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (!digit) {
      out += s[i];
    } else if (i == 0 || !(s[i - 1] >= '0' && s[i - 1] <= '9')) {
      // Only the first digit of a run writes the mark, so "Item 9" and "Item 10" both become "Item
      // #".
      out += '#';
    }
  }
  return out;
}

// The checks of one track. It holds references into the run and is built afresh for each track, so
// dips never carry over to the next.
struct OpacityCheck {
  CheckRun& run;
  const GateRecording& rec;
  size_t ti;
  const Track& t;
  std::vector<Span> dips{};

  void queue(std::string_view kind, uint64_t frame, std::string message) {
    run.series_candidates.push_back({ti, short_key(t.key), std::move(message), kind, frame});
  }

  // From a clearly visible sample, down by 0.3 or more and back within 0.1, inside 0.3 s.
  void opacity_dips() {
    const std::vector<Sample>& s = t.samples;
    const uint64_t window = frames_floor(0.3, rec.fps);
    for (size_t i = 0; i < s.size(); ++i) {
      const Sample& a = s[i];
      // The negated comparison also turns away a NaN opacity.
      if (!(a.frame > rec.check_from) || !(a.opacity >= 0.6f) || !a.has(sample_flag::kShown) ||
          a.has(sample_flag::kLeaving) || !visible_on_screen(rec, a))
        continue;
      const float o0 = a.opacity;
      float o_min = o0;
      size_t at_min = i;
      std::optional<size_t> end;
      // The search stops at the first missing frame, so a vanish and return is never taken for a
      // dip.
      for (size_t j = i + 1; j < s.size() && s[j].frame == s[j - 1].frame + 1 && s[j].frame <= a.frame + window; ++j) {
        if (s[j].opacity < o_min) {
          o_min = s[j].opacity;
          at_min = j;
        }
        // From 1.0, a fall to 0.6 followed by 0.92 closes the dip: 0.6 is under 0.7 and 0.92 over
        // 0.9. A fall that does not recover inside the window is left to fade_snaps.
        if (o_min <= o0 - 0.3f && s[j].opacity >= o0 - 0.1f) {
          end = j;
          break;
        }
      }
      if (!end) continue;
      const Sample& b = s[*end];
      // A dip that answers input: two script events inside it.
      if (marks_within(rec, a.frame + 1, b.frame) >= 2) continue;
      // The finding sits on the darkest frame, not on the one where the fall began.
      queue(kFlicker, s[at_min].frame,
            "opacity " + fixed_text(o0, 2) + " → " + fixed_text(o_min, 2) + " → " + fixed_text(b.opacity, 2) +
                " over frames " + std::to_string(a.frame) + "–" + std::to_string(b.frame));
      dips.push_back({a.frame, b.frame});
      i = *end;  // one dip, one finding: the samples inside it start none of their own
    }
  }

  void fade_snaps() {
    const std::vector<Sample>& s = t.samples;
    for (size_t k = 1; k < s.size(); ++k) {
      const Sample &a = s[k - 1], &b = s[k];
      if (b.frame != a.frame + 1 || !(b.frame > rec.check_from)) continue;
      if (!(std::fabs(b.opacity - a.opacity) >= 0.5f)) continue;
      if (std::any_of(dips.begin(), dips.end(), [&](const Span& d) { return d.from <= b.frame && b.frame <= d.to; }))
        continue;
      // The brighter side decides visibility: an element going dark is judged by what it was, one
      // lighting up by what it becomes.
      const Sample& bright = b.opacity > a.opacity ? b : a;
      if (!(bright.opacity > 0.02f) || on_screen_area(rec, bright) < 16.0f || !bright.has(sample_flag::kShown)) continue;
      const uint8_t unseen = sample_flag::kLeaving | sample_flag::kHeld;
      if ((a.flags & unseen) || (b.flags & unseen)) continue;
      queue(kFadeSnap, b.frame, "opacity " + fixed_text(a.opacity, 2) + " → " + fixed_text(b.opacity, 2) + " in one frame");
    }
  }

  void text_swaps() {
    for (size_t i = 1; i < t.texts.size(); ++i) {
      const uint64_t f = t.texts[i].frame;
      const std::string &a = t.texts[i - 1].text, &b = t.texts[i].text;
      if (!(f > rec.check_from)) continue;
      // Both frames need a sample; text that arrives with the element itself replaced nothing on
      // screen.
      const Sample *sa = t.sample_at(f - 1), *sb = t.sample_at(f);
      if (!sa || !sb) continue;
      // Text growing or shrinking at its end, as in "Sav" to "Save", is typing rather than a swap.
      // An empty text begins every other, so filling or clearing passes too.
      if (b.starts_with(a) || a.starts_with(b)) continue;
      // "3 items" to "12 items" is a counter unless strict_text is set.
      if (!rec.strict_text && digits_folded(a) == digits_folded(b)) continue;
      const uint8_t still = sample_flag::kLeaving | sample_flag::kInstant | sample_flag::kHeld;
      if ((sa->flags & still) || (sb->flags & still)) continue;
      if (!(sb->opacity > 0.02f) || !visible_on_screen(rec, *sb)) continue;
      queue(kTextSwap, f, "\"" + a + "\" → \"" + b + "\" in one frame");
    }
  }
};

}  // namespace

void check_opacity_and_text(CheckRun& run) {
  for (size_t ti = 0; ti < run.rec.tracks.size(); ++ti) {
    if (run.index.looping.count(ti)) continue;
    OpacityCheck c{run, run.rec, ti, run.rec.tracks[ti]};
    c.opacity_dips();
    c.fade_snaps();
    c.text_swaps();
  }
}

void check_load_motion(CheckRun& run) {
  const GateRecording& rec = run.rec;
  for (uint64_t l : rec.load_frames) {
    // Until the next script event after the load has settled in.
    std::optional<uint64_t> end;
    // Script frames are not sorted, so the earliest one is searched for. An event on l + 1 itself
    // does not close the window.
    for (uint64_t s : run.index.script_frames)
      if (s > l + 1 && (!end || s < *end)) end = s;
    for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
      if (run.index.looping.count(ti)) continue;
      const Track& t = rec.tracks[ti];
      // The baseline is the frame after the load, so the change made by the load itself is not
      // counted. A track without a sample there is skipped.
      std::optional<size_t> bi = t.index_at(l + 1);
      if (!bi) continue;
      const Sample& b = t.samples[*bi];
      for (size_t k = *bi + 1; k < t.samples.size(); ++k) {
        const Sample& s = t.samples[k];
        if (s.frame != t.samples[k - 1].frame + 1 || (end && s.frame >= *end)) break;
        // Measured from the baseline, not the previous frame, so slow motion adds up: 0.3 pt a
        // frame is caught on the fourth frame, at 1.2 pt.
        const float d = std::max({std::fabs(s.rect.x - b.rect.x), std::fabs(s.rect.y - b.rect.y),
                                  std::fabs(s.rect.w - b.rect.w), std::fabs(s.rect.h - b.rect.h)});
        const bool changed = std::fabs(s.opacity - b.opacity) > 0.1f || d > 1.0f;
        // Goes on rather than stopping, since an element out of sight now may still come into view
        // changed.
        if (!(s.opacity > 0.02f) || !changed || !visible_on_screen(rec, s)) continue;
        const std::string change = d > 1.0f ? "moved " + fixed_text(d, 1) + " pt"
                                            : "faded " + fixed_text(b.opacity, 2) + " → " + fixed_text(s.opacity, 2);
        run.series_candidates.push_back({ti, short_key(t.key),
                                         "loaded at frame " + std::to_string(l) + ", then " + change + " by frame " +
                                             std::to_string(s.frame),
                                         kLoadMotion, s.frame});
        // The first visible change is enough: one candidate per track and load.
        break;
      }
    }
  }
}

}  // namespace zarn
