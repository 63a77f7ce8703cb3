#pragma once
// What the per-element pass of commit apply knows of the element it is committing, handed from
// its presence and frame steps to the property, colour and word-reveal steps (not part of the
// runtime's interface).
#include <array>
#include <cstdint>
#include <optional>

#include "zarn-motion/src/store/animate.h"
#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn {

inline constexpr float kInstantDuration = 0.000001f;  // with bounce 0: the instant marker

// Up to eight (property, track) pairs of one node; a longer chain leaves `complete` false and
// the lookups go to the store. The pairs past `count` are left unwritten: every element of the
// pass makes one of these, and most never reach the property step.
struct NodeTracks {
  std::array<motion::PropId, 8> props;
  std::array<uint32_t, 8> tracks;
  uint8_t count = 0;
  bool complete = true;
  uint16_t has = 0;  // a bit per listed property (node_tracks_bit): a clear bit means no pair
};

// The scene-level properties sit below 12 and the paint ones from 64: folded so that the first
// paint ones follow the scene's in the padding the pairs leave. Two properties may share a bit;
// a set bit only means the pairs are worth a scan.
inline uint16_t node_tracks_bit(motion::PropId p) {
  const uint32_t r = motion::raw(p);
  return uint16_t(1u << ((r < 64 ? r : r - 52) & 15));
}

struct ElementCommit {
  uint64_t index = 0;
  uint64_t node = 0;
  const ElementRecord* old = nullptr;  // the predecessor, when there is one
  bool existed = false;                // the scene held a node before this element's commit
  bool exiting = false;                // and it was leaving
  std::array<float, 4> adjusted{};     // laid-out x, y, w, h, less a virtual list's shift
  motion::AnimateRequest layout;       // the transition of the element's geometry
  float D = 0, B = 0;                  // the motion spring
  float Dc = 0, Bc = 0;                // the colour spring
  float Dt = 0;                        // the text colour's duration
  bool frame_hold = false;
  bool frame_instant = false;  // the frame may jump
  bool own_key = false;        // the element's own key names a virtual list
  bool parent_list = false;  // the parent is a virtual list's element
  bool list_related = false;
  bool forced_jump = false;  // unseen: every change of the element jumps
  bool unseen = false;
  bool matched = false;  // carries a matched id
  // The node's tracks when the property step began, read off its chain once. Each step reads
  // only the track of its own property before it writes it, so the list answers for the store.
  NodeTracks tracks;
  float R = 0;           // reorder offset
  float Y = 0;           // vertical carry
};

inline bool instant_pair(float d, float b) { return d == kInstantDuration && b == 0.0f; }

// The colour the element's content is tinted with: its text's, else its icon's. Inline: the
// element pass asks it of every element and its predecessor.
inline std::optional<Color> content_tint(const ElementRecord& r) {
  if (const TextContent* t = r.text.get()) return t->color;
  const Decoration* d = r.visual.decoration.get();
  if (d && d->icon) return d->icon_tint;
  return std::nullopt;
}
// The four corner radii: the one radius, or the border's four when it is NaN.
std::array<float, 4> corner_radii_of(const ElementRecord& r);

// Marks per new element, created zeroed on the first write.
void set_moved(CommitPass& p, uint64_t i);
bool moved(const CommitPass& p, uint64_t i);

// Colours and blur jump: the whole commit jumps, or the element comes in unseen without a flight.
// Inline: three steps of every element ask it.
inline bool paint_jump(const CommitPass& p, const ElementCommit& e) {
  return p.commit_jump || (e.unseen && !e.matched);
}

// An element of no list and no growth, with no flight, no landing hold and no second layout:
// its frame jumps or takes its transition. Inline: the pass asks it before the frame step.
inline bool frame_step_plain(const CommitPass& p, const ElementCommit& e, const ElementRecord& r) {
  return !e.parent_list && !e.own_key && r.growth_state == 0 && !p.in.relayout_second && p.cs.travel.empty() &&
         !(e.index < p.scratch.held_marks.size() && p.scratch.held_marks[e.index]);
}

void element_frame_motion(CommitPass& p, ElementCommit& e);
void element_properties(CommitPass& p, ElementCommit& e);
void element_paint_tracks(CommitPass& p, ElementCommit& e);
void element_word_reveal(CommitPass& p, ElementCommit& e);

}  // namespace zarn
