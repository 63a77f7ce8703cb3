/*
 * Reduces raw candidates to the list that is reported. Both emit functions compare a candidate
 * with its chain of ancestors and append the survivors to the same findings vector.
 * finish_findings belongs after them, since its filters see only what has been appended by then;
 * the region findings join after those filters and are not touched by them.
 */
#include "zarn/src/motion_gate/check/kicks.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "zarn/src/motion_gate/check/intent.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/regions.h"

namespace zarn {
namespace {

using namespace gate_kind;

bool is_one_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

GateFinding finding_of(const Candidate& c) { return {c.kind, c.element, c.frame, c.message}; }

// The track followed by its ancestors.
std::vector<size_t> chain(const GateRecording& rec, size_t t) {
  // The track itself is always entry 0. The size bound ends the walk if parent links form a cycle.
  std::vector<size_t> out{t};
  for (std::optional<size_t> p = rec.tracks[t].parent; p && out.size() <= rec.tracks.size(); p = rec.tracks[*p].parent)
    out.push_back(*p);
  return out;
}

bool load_excused(const GateRecording& rec, const GateFinding& f) {
  if (!is_one_of(f.kind, {kJump, kPopIn, kPopOut, kFadeSnap, kOffsetJump, kAppearThenJump})) return false;
  // A load on frame 100 excuses these kinds on frames 100 to 102, not on 103.
  return std::any_of(rec.load_frames.begin(), rec.load_frames.end(),
                     [&](uint64_t l) { return l <= f.frame && f.frame <= l + 2; });
}

}  // namespace

void emit_series_candidates(const GateRecording& rec, const std::vector<Candidate>& candidates,
                            std::vector<GateFinding>& findings) {
  std::set<std::tuple<std::string_view, size_t, uint64_t>> queued;
  // All candidates are queued before any is judged, so their order does not matter, and an
  // ancestor's candidate overrules its descendants even if it is dropped itself.
  for (const Candidate& c : candidates) queued.insert({c.kind, c.track, c.frame});
  for (const Candidate& c : candidates) {
    bool dropped = false;
    if (is_one_of(c.kind, {kJerk, kSnap, kFlash, kJiggle, kFlicker, kReversal, kOvershoot, kFadeSnap, kChangesTwice})) {
      const uint64_t f = c.frame;
      // Clamped at 0 because the frames are unsigned; the repeated entries this gives near the
      // start are harmless.
      const uint64_t near[] = {f, f == 0 ? 0 : f - 1, f + 1, f < 2 ? 0 : f - 2, f + 2};
      const std::vector<size_t> line = chain(rec, c.track);
      // Starts at 1: entry 0 is the candidate's own track, which would drop every candidate.
      for (size_t k = 1; k < line.size() && !dropped; ++k)
        for (uint64_t g : near) dropped = dropped || queued.count({c.kind, line[k], g});
    }
    if (!dropped) findings.push_back(finding_of(c));
  }
}

void emit_stop_candidates(const GateRecording& rec, std::vector<Candidate> candidates,
                          std::vector<GateFinding>& findings) {
  const uint64_t two_seconds = frames_floor(2.0, rec.fps);
  // The pass is greedy, since what has been reported decides what is dropped. Going by chain
  // length first lets a parent speak for its children even when a child stopped earlier.
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    const size_t da = chain(rec, a.track).size(), db = chain(rec, b.track).size();
    return da != db ? da < db : a.frame < b.frame;
  });
  std::vector<std::pair<size_t, uint64_t>> reported;
  for (const Candidate& c : candidates) {
    const std::vector<size_t> line = chain(rec, c.track);
    auto in_line = [&](size_t u) { return std::find(line.begin(), line.end(), u) != line.end(); };
    const bool dropped = std::any_of(reported.begin(), reported.end(), [&](const auto& r) {
      const uint64_t gap = r.second > c.frame ? r.second - c.frame : c.frame - r.second;
      const std::optional<size_t>& parent = rec.tracks[r.first].parent;
      // The parent test is what catches siblings and ancestors' siblings. A reported root has no
      // parent, so two separate roots do not silence each other.
      return gap <= two_seconds && (in_line(r.first) || (parent && in_line(*parent)));
    });
    if (dropped) continue;
    reported.emplace_back(c.track, c.frame);
    findings.push_back(finding_of(c));
  }
}

std::vector<GateFinding> finish_findings(const GateRecording& rec, const std::set<size_t>& looping,
                                         std::vector<GateFinding> findings) {
  std::erase_if(findings, [&](const GateFinding& f) { return load_excused(rec, f); });
  if (!rec.tracks.empty()) {
    // Tracks by display name, only those that declared some intent.
    std::unordered_map<std::string, std::vector<size_t>> declaring;
    for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
      const Track& t = rec.tracks[ti];
      // A finding carries only a display name, which several tracks can share, so a declaration on
      // any of them excuses it.
      if (std::any_of(t.paint.begin(), t.paint.end(), [](const PaintSample& p) { return p.present() && p.intent != 0; }))
        declaring[short_key(t.key)].push_back(ti);
    }
    std::erase_if(findings, [&](const GateFinding& f) {
      auto it = declaring.find(f.element);
      if (it == declaring.end()) return false;
      return std::any_of(it->second.begin(), it->second.end(),
                         [&](size_t ti) { return kind_opted_out(rec.tracks[ti], f.frame, f.kind); });
    });
  }
  std::vector<GateFinding> regions = check_regions(rec, looping, findings);
  findings.insert(findings.end(), std::make_move_iterator(regions.begin()), std::make_move_iterator(regions.end()));
  std::stable_sort(findings.begin(), findings.end(), [](const GateFinding& a, const GateFinding& b) {
    // Kinds compare as text; findings equal in both keep the order in which they were appended.
    return a.frame != b.frame ? a.frame < b.frame : a.kind < b.kind;
  });
  return findings;
}

}  // namespace zarn
