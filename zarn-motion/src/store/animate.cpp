#include "zarn-motion/src/store/animate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zarn-base/src/log.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

constexpr uint32_t kMaxStacked = 7;

float decay_rate(float rate) { return std::isnan(rate) ? 0.001f : std::max(rate, 0.001f); }

Transition reduce_transition(const Transition& t, ValueKind kind) {
  if (t.kind == TransitionKind::Decay || t.kind == TransitionKind::Instant) return t;
  switch (kind) {
    case ValueKind::Position:
    case ValueKind::Factor:
    case ValueKind::Rotation:
    case ValueKind::Length:
    case ValueKind::PixelGroup: return Transition::instant();
    case ValueKind::Level:
    case ValueKind::Color:
    case ValueKind::Presence: return Transition::eased(0.18f, Easing::ease_in_out());
    case ValueKind::Other:
    case ValueKind::Trim: return t;
  }
  return t;
}

float final_target(const MotionStore& store, uint32_t s) {
  float v = store.targets[s];
  for (uint32_t k = store.scheduled_heads[s]; k != kNone; k = store.scheduled_pool[k].next) {
    v = store.scheduled_pool[k].target;
  }
  return v;
}

uint32_t take_stacked_node(MotionStore& store) {
  ++store.list_nodes;
  if (store.stacked_free != kNone) {
    const uint32_t n = store.stacked_free;
    store.stacked_free = store.stacked_pool[n].next;
    return n;
  }
  store.stacked_pool.emplace_back();
  return static_cast<uint32_t>(store.stacked_pool.size() - 1);
}

uint32_t take_scheduled_node(MotionStore& store) {
  ++store.list_nodes;
  if (store.scheduled_free != kNone) {
    const uint32_t n = store.scheduled_free;
    store.scheduled_free = store.scheduled_pool[n].next;
    return n;
  }
  store.scheduled_pool.emplace_back();
  return static_cast<uint32_t>(store.scheduled_pool.size() - 1);
}

[[gnu::always_inline]] inline double transition_duration(const Transition& t) {
  switch (t.kind) {
    case TransitionKind::Spring:
    case TransitionKind::Eased:
    case TransitionKind::Cubic: return t.param;
    case TransitionKind::Decay: return 1.0 / double(decay_rate(t.param));
    case TransitionKind::Instant: return 0.0;
  }
  return 0.0;
}

// A commit that changes one colour on every row of a long list starts the same spring on each
// row's track, from the same state at the same time: the last such start is kept, and a track
// whose lanes hold exactly (bit for bit) what that one held takes its new segments as they are.
// Only plain starts are kept: a spring replacing what runs, no delay, no velocity of its own, no
// stacked or scheduled motion, nothing that records retarget statistics.
constexpr uint32_t kSharedLanes = 4;

// A lane's segment up to its kind: the bytes a start reads of it, compared as they are; the
// padding after the kind is never compared.
static_assert(offsetof(LaneSegment, start) == 0 && offsetof(LaneSegment, end) == 8 &&
              offsetof(LaneSegment, c) == 16 && offsetof(LaneSegment, kind) == 40 && sizeof(LaneSegment) == 48);
constexpr size_t kSegmentBytes = offsetof(LaneSegment, kind) + 1;

// The epsilons follow from the value kind and the store's scale: those are kept in their place.
struct SharedStart {
  bool valid = false;
  uint32_t lanes = 0;
  double time = 0;
  float spring[2] = {};  // duration, bounce
  ValueKind kind = ValueKind::Other;
  float scale = 0;
  float to[kSharedLanes] = {};
  float from_target[kSharedLanes] = {};  // the lanes' targets before
  LaneSegment from[kSharedLanes];         // the lanes' segments before (never Eased)
  LaneSegment out[kSharedLanes];          // never Eased
  float to_after[kSharedLanes] = {};      // the lanes' targets after
  uint32_t moved = 0;  // lanes that started, a bit each
  double latest = 0;   // the track's latest segment end after
};

void set_last_transition(MotionStore& store, uint32_t s, const Transition& tr) {
  store.last_transitions[s] = {tr.kind, tr.param, tr.extra};
  if (tr.kind == TransitionKind::Eased) store.last_easings[s] = tr.easing;
}

Transition last_transition(const MotionStore& store, uint32_t s) {
  const LastTransition& l = store.last_transitions[s];
  return {l.kind, l.param, l.extra, l.kind == TransitionKind::Eased ? store.last_easings[s] : Easing{}};
}

void set_segment(MotionStore& store, uint32_t s, const MotionSegment& m) {
  store.segments[s] = static_cast<const LaneSegment&>(m);
  if (m.kind == SegmentKind::Eased) store.segment_easings[s] = m.easing;
}

bool same_bits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The bits of a lane's segment (up to its kind) that differ from the kept one's, ORed into `acc`.
[[gnu::always_inline]] inline __m128i segment_diff(__m128i acc, const LaneSegment& k, const LaneSegment& m) {
  const auto* a = reinterpret_cast<const unsigned char*>(&m);
  const auto* b = reinterpret_cast<const unsigned char*>(&k);
  // The last 16 bytes hold two coefficients, the kind and the padding: the padding is masked off.
  const __m128i tail = _mm_set_epi32(0, 0xFF, -1, -1);
  static_assert(kSegmentBytes == 32 + 9);
  acc = _mm_or_si128(acc, _mm_xor_si128(load16(a), load16(b)));
  acc = _mm_or_si128(acc, _mm_xor_si128(load16(a + 16), load16(b + 16)));
  return _mm_or_si128(acc, _mm_and_si128(tail, _mm_xor_si128(load16(a + 32), load16(b + 32))));
}
#endif

// Whether the request can start the plain, kept kind of start (see SharedStart).
bool plain_start(const MotionStore& store, uint32_t n, const Transition& tr, BlendMode blend,
                 const AnimateRequest& req, ValueKind kind, bool explicit_velocities) {
  if (n == 0 || n > kSharedLanes || explicit_velocities || req.velocity_mode != VelocityMode::Keep) return false;
  if (req.delay > 0.0f || tr.kind != TransitionKind::Spring || blend != BlendMode::Replace) return false;
  return !(store.retarget_stats && kind == ValueKind::Position);
}

bool lanes_plain(const MotionStore& store, uint32_t f, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t s = f + i;
    if (store.stacked_heads[s] != kNone || store.scheduled_heads[s] != kNone) return false;
    if (store.segments[s].kind == SegmentKind::Eased) return false;
  }
  return true;
}

// Whether lanes f.. hold what the kept start's did and carry nothing stacked or scheduled.
bool lanes_shared(const SharedStart& h, const MotionStore& store, uint32_t f, uint32_t n,
                  std::span<const float> targets) {
  const LaneSegment* segments = store.segments.data() + f;
  const float* now = store.targets.data() + f;
  const uint32_t* stacked = store.stacked_heads.data() + f;
  const uint32_t* scheduled = store.scheduled_heads.data() + f;
  // With no list node in use no lane has a list, and the heads' lines stay unread.
  const bool lists = store.list_nodes != 0;
  static_assert(kNone == 0xFFFFFFFFu);
#if defined(__SSE2__)
  __m128i diff = _mm_setzero_si128();
  if (n == kSharedLanes) {
    // A colour or a rectangle, most starts: every lane's differences gathered before one test,
    // the targets and list heads four at a time. kNone is all ones: a lane has neither list
    // only when the AND of its two heads is.
    for (uint32_t i = 0; i < kSharedLanes; ++i) diff = segment_diff(diff, h.from[i], segments[i]);
    diff = _mm_or_si128(diff, _mm_xor_si128(load16(h.to), load16(targets.data())));
    diff = _mm_or_si128(diff, _mm_xor_si128(load16(h.from_target), load16(now)));
    if (lists) {
      diff = _mm_or_si128(diff, _mm_andnot_si128(_mm_and_si128(load16(stacked), load16(scheduled)),
                                                 _mm_set1_epi32(-1)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
  }
  uint32_t small = 0;
  for (uint32_t i = 0; i < n; ++i) {
    diff = segment_diff(diff, h.from[i], segments[i]);
    small |= (bits_of(h.to[i]) ^ bits_of(targets[i])) | (bits_of(h.from_target[i]) ^ bits_of(now[i]));
    if (lists) small |= ~(stacked[i] & scheduled[i]);
  }
  return small == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
#else
  for (uint32_t i = 0; i < n; ++i) {
    if (bits_of(h.to[i]) != bits_of(targets[i]) || bits_of(h.from_target[i]) != bits_of(now[i])) return false;
    if (lists && (stacked[i] & scheduled[i]) != kNone) return false;
    if (!same_bits(&h.from[i], &segments[i], kSegmentBytes)) return false;
  }
  return true;
#endif
}

// The kept start is this one: the same time, spring, kind, scale, targets and lanes, and the
// lanes carry nothing stacked or scheduled (the kept lanes were not Eased, so equal ones are not).
[[gnu::always_inline]] inline bool is_shared(const SharedStart& h, const MotionStore& store, uint32_t f, uint32_t n,
                                             double time, const Transition& tr, ValueKind kind,
                                             std::span<const float> targets) {
  if (!h.valid || h.lanes != n || !same_bits(&h.time, &time, sizeof time) || h.kind != kind) return false;
  if ((bits_of(h.spring[0]) ^ bits_of(tr.param)) | (bits_of(h.spring[1]) ^ bits_of(tr.extra)) |
      (bits_of(h.scale) ^ bits_of(store.scale)))
    return false;
  return lanes_shared(h, store, f, n, targets);
}

}  // namespace

LaneEpsilons store_epsilons(const MotionStore& store, ValueKind kind) {
  float e = 0;
  switch (kind) {
    case ValueKind::Position:
    case ValueKind::Length:
    case ValueKind::PixelGroup:
    case ValueKind::Other: {
      // A scale read from the window may be anything; below 1 (or NaN) counts as 1.
      const float scale = store.scale > 1.0f ? store.scale : 1.0f;
      e = 1.0f / (128.0f * scale);
      break;
    }
    case ValueKind::Factor:
    case ValueKind::Rotation:
    case ValueKind::Presence: e = 0.00001f; break;
    case ValueKind::Level:
    case ValueKind::Color: e = 1.0f / 1024.0f; break;
    case ValueKind::Trim: e = 0.0001f; break;
  }
  return {e, 10.0f * e};
}

LaneValue store_sample_lane(const MotionStore& store, uint32_t s, double time) {
  const LaneSample m = segment_sample(store.segments[s], store.segment_easings[s], time);
  float value = store.targets[s] + m.offset;
  float velocity = m.velocity;
  for (uint32_t n = store.stacked_heads[s]; n != kNone; n = store.stacked_pool[n].next) {
    const LaneSample k = segment_sample(store.stacked_pool[n].segment, time);
    value += k.offset;
    velocity += k.velocity;
  }
  return {value, velocity};
}

std::optional<TrackSample> store_sample_track(const MotionStore& store, TrackHandle h) {
  auto t = store_resolve(store, h);
  if (!t) return std::nullopt;
  TrackSample out;
  const double time = store_track_time(store, *t);
  const uint32_t f = store.first_lane[*t];
  for (uint32_t i = 0; i < store.lane_count[*t]; ++i) {
    const LaneValue v = store_sample_lane(store, f + i, time);
    out.values[i] = v.value;
    out.velocities[i] = v.velocity;
  }
  return out;
}

void store_start_lane(MotionStore& store, uint32_t s, const Transition& tr, BlendMode blend, bool given,
                      double tau, float x, float v, float eps, float veps) {
  const LaneValue cur = store_sample_lane(store, s, tau);
  const float vv = given ? v : cur.velocity;
  set_last_transition(store, s, tr);
  switch (tr.kind) {
    case TransitionKind::Decay:
      store_clear_stacked(store, s);
      store.targets[s] = cur.value + vv / decay_rate(tr.param);
      set_segment(store, s, segment_from_transition(tr, tau, 0.0f, vv, eps, veps));
      return;
    case TransitionKind::Instant:
      store_clear_stacked(store, s);
      store.segments[s] = LaneSegment{};
      store.targets[s] = x;
      return;
    default: break;
  }
  if (blend != BlendMode::Additive) {
    store_clear_stacked(store, s);
    store.targets[s] = x;
    set_segment(store, s, segment_from_transition(tr, tau, cur.value - x, vv, eps, veps));
    return;
  }
  // Additive: the running segments keep going and a new one carries the jump of the target.
  const float old = store.targets[s];
  store.targets[s] = x;
  const MotionSegment n = segment_from_transition(tr, tau, old - x, given ? v - cur.velocity : 0.0f, eps, veps);
  if (n.kind == SegmentKind::Rest) return;
  const LaneSegment& main = store.segments[s];
  if (main.kind == SegmentKind::Rest || tau >= main.end) {
    set_segment(store, s, n);
    return;
  }
  uint32_t stacked = 0;
  for (uint32_t k = store.stacked_heads[s]; k != kNone; k = store.stacked_pool[k].next) ++stacked;
  if (stacked >= kMaxStacked) {
    // Fold everything into one segment that starts from the lane's present value and velocity.
    const LaneValue again = store_sample_lane(store, s, tau);
    const LaneSample ns = segment_sample(n, tau);
    store_clear_stacked(store, s);
    set_segment(store, s, segment_from_transition(last_transition(store, s), tau, ns.offset + again.value - x,
                                                  again.velocity + ns.velocity, eps, veps));
    return;
  }
  const uint32_t node = take_stacked_node(store);
  store.stacked_pool[node].segment = n;
  store.stacked_pool[node].next = store.stacked_heads[s];
  store.stacked_heads[s] = node;
}

void store_schedule_lane(MotionStore& store, uint32_t s, const ScheduledTransition& item) {
  uint32_t prev = kNone;
  for (uint32_t k = store.scheduled_heads[s]; k != kNone && store.scheduled_pool[k].start <= item.start;
       k = store.scheduled_pool[k].next) {
    prev = k;
  }
  const uint32_t node = take_scheduled_node(store);
  store.scheduled_pool[node] = item;
  if (prev == kNone) {
    store.scheduled_pool[node].next = store.scheduled_heads[s];
    store.scheduled_heads[s] = node;
  } else {
    store.scheduled_pool[node].next = store.scheduled_pool[prev].next;
    store.scheduled_pool[prev].next = node;
  }
}

void store_run_due(MotionStore& store, uint32_t t, double tau) {
  const LaneEpsilons e = store_epsilons(store, store.records[t].kind);
  const uint32_t f = store.first_lane[t];
  for (uint32_t i = 0; i < store.lane_count[t]; ++i) {
    const uint32_t s = f + i;
    while (store.scheduled_heads[s] != kNone && store.scheduled_pool[store.scheduled_heads[s]].start <= tau) {
      const uint32_t k = store.scheduled_heads[s];
      const ScheduledTransition item = store.scheduled_pool[k];
      store.scheduled_heads[s] = item.next;
      store.scheduled_pool[k].next = store.scheduled_free;
      store.scheduled_free = k;
      --store.list_nodes;
      store_start_lane(store, s, item.transition, item.blend, !std::isnan(item.velocity), item.start, item.target,
                       item.velocity, e.value, e.velocity);
    }
  }
  store_refresh_bounds(store, t);
}

namespace {

// Lists each track started since the last step once, so that a window that commits without
// stepping (hidden, or a run of commits) lists no track twice. A track listed already has its
// handle rewritten in place: its latest handle carries its newest generation, the only one that
// can be live. A place kept from before the step names another track or none, and a stale handle
// left over from a removed track names no track again; the list's one reader skips it.
[[gnu::always_inline]] inline void note_listed(MotionStore& store, uint32_t t) {
  const TrackHandle h = store_handle(store, t);
  if (store.started_at.size() <= t) store.started_at.resize(store.records.size(), kNone);
  const uint32_t at = store.started_at[t];
  if (at < store.started.size() && store.started[at].track == t) {
    // Read before written: a steady commit finds the same handle, and its line stays clean.
    if (store.started[at].generation != h.generation) store.started[at] = h;
    return;
  }
  store.started_at[t] = static_cast<uint32_t>(store.started.size());
  store.started.push_back(h);
}

// `latest`, when given, is the latest segment end of a track with nothing stacked or scheduled,
// known without a walk over its lanes.
[[gnu::always_inline]] inline void note_started(MotionStore& store, uint32_t t, uint64_t token, double expected_end,
                                                const double* latest) {
  TrackRecord& r = store.records[t];
  if (r.token != 0) store_push_token_event(store, t, false);
  r.token = token;
  r.expected_end = expected_end;
  r.version += 1;
  if (latest) {
    store.latest_end[t] = *latest;
    store.next_scheduled[t] = kInf;
    store.idle_stepped[t] = 0;
  } else {
    store_refresh_bounds(store, t);
  }
  if (store.active_pos[t] == kNone) {
    store.active_pos[t] = static_cast<uint32_t>(store.active.size());
    store.active.push_back(t);
    store_changed_room(store);
  }
  note_listed(store, t);
}

// A request that started nothing still hands its token over.
void note_token(MotionStore& store, uint32_t t, uint64_t token) {
  TrackRecord& r = store.records[t];
  if (store.active_pos[t] == kNone) {
    store.events.push_back(TokenEvent{true, r.prop, token, r.node});
  } else {
    store_push_token_event(store, t, false);
    r.token = token;
  }
}

}  // namespace

void store_note_started(MotionStore& store, uint32_t t, uint64_t token, double expected_end) {
  note_started(store, t, token, expected_end, nullptr);
}

void store_refresh_bounds(MotionStore& store, uint32_t t) {
  double latest = -kInf, next = kInf;
  const uint32_t f = store.first_lane[t];
  for (uint32_t i = 0; i < store.lane_count[t]; ++i) {
    const uint32_t s = f + i;
    const LaneSegment& m = store.segments[s];
    if (m.kind != SegmentKind::Rest && m.end > latest) latest = m.end;
    for (uint32_t k = store.stacked_heads[s]; k != kNone; k = store.stacked_pool[k].next) {
      const double end = store.stacked_pool[k].segment.end;
      if (end > latest) latest = end;
    }
    if (store.scheduled_heads[s] != kNone) {
      const double start = store.scheduled_pool[store.scheduled_heads[s]].start;
      if (start < next) next = start;
    }
  }
  store.latest_end[t] = latest;
  store.next_scheduled[t] = next;
  store.idle_stepped[t] = 0;
}

namespace {

thread_local SharedStart kept_start;

// A long list's rows re-aim their tracks one after another, and the tracks and their lanes were
// made in that order: the lines of the track a few further on are asked for while this one runs,
// and those of the per-track words once for every eight tracks. A store of fewer tracks stays in
// the cache between commits and is not read ahead.
constexpr uint32_t kReadAhead = 4;
constexpr size_t kReadAheadTracks = 4096;

[[gnu::always_inline]] inline void read_ahead(const MotionStore& store, uint32_t t) {
  const uint32_t u = t + kReadAhead;
  if (store.first_lane.size() < kReadAheadTracks || u >= store.first_lane.size()) return;
  const uint32_t g = store.first_lane[u];
  if (size_t(g) + kSharedLanes > store.targets.size()) return;
  const char* segments = reinterpret_cast<const char*>(store.segments.data() + g);
  static_assert(kSharedLanes * sizeof(LaneSegment) == 192);
  __builtin_prefetch(segments);
  __builtin_prefetch(segments + 64);
  __builtin_prefetch(segments + 128);
  __builtin_prefetch(segments + 191);
  __builtin_prefetch(store.targets.data() + g);
  if (store.list_nodes != 0) {
    __builtin_prefetch(store.stacked_heads.data() + g);
    __builtin_prefetch(store.scheduled_heads.data() + g);
  }
  __builtin_prefetch(store.last_transitions.data() + g);
  __builtin_prefetch(store.records.data() + u);
  // The track asked for two starts ago is in: its node's index slot, which the next rows'
  // property step looks up, is asked for in turn.
  store.node_heads.prefetch(store.records[t + kReadAhead / 2].node);
  if (u % 8 == 0 && u + 8 < store.first_lane.size()) {
    const uint32_t w = u + 8;
    __builtin_prefetch(store.clock_index.data() + w);
    __builtin_prefetch(store.next_scheduled.data() + w);
    __builtin_prefetch(store.latest_end.data() + w);
    __builtin_prefetch(store.active_pos.data() + w);
    if (w < store.started_at.size()) __builtin_prefetch(store.started_at.data() + w);
  }
}

// The kept start on track t when this request is it: -1 when it is not, else whether a lane
// started. Out of line and small, so that the call saves few registers.
[[gnu::noinline]] int start_kept(const SharedStart& h, MotionStore& store, uint32_t t, uint32_t n, double c,
                                 const Transition& tr, ValueKind kind, std::span<const float> targets, uint64_t token) {
  const uint32_t f = store.first_lane[t];
  read_ahead(store, t);
  if (!is_shared(h, store, f, n, c, tr, kind, targets)) return -1;
  LastTransition* last = store.last_transitions.data() + f;
  float* to = store.targets.data() + f;
  LaneSegment* segments = store.segments.data() + f;
  const LastTransition spring{tr.kind, tr.param, tr.extra};  // a spring: no easing to keep
  if (n == kSharedLanes) {
    // A colour or a rectangle: its segments and targets written as one block each, the lanes
    // that did not move taking what they hold (the test above compared them bit for bit).
    std::memcpy(segments, h.out, sizeof h.out);
    std::memcpy(to, h.to_after, sizeof h.to_after);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < kSharedLanes; ++i)
      if (h.moved >> i & 1u) last[i] = spring;
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      if (!(h.moved >> i & 1u)) continue;
      last[i] = spring;
      to[i] = targets[i];
      segments[i] = h.out[i];
    }
  }
  const bool started = h.moved != 0;
  // A plain start has no delay.
  if (started) {
    note_started(store, t, token, (c + 0.0) + transition_duration(tr), &h.latest);
  } else if (token != 0) {
    note_token(store, t, token);
  }
  return started ? 1 : 0;
}

// Every start but the kept one.
[[gnu::noinline]] bool animate_lanes(MotionStore& store, uint32_t t, uint32_t n, double c, const Transition& tr,
                                     BlendMode blend, ValueKind kind, bool plain, std::span<const float> targets,
                                     const AnimateRequest& req, std::optional<std::span<const float>> velocities) {
  // A NaN delay counts as none.
  const float delay = req.delay > 0.0f ? req.delay : 0.0f;
  const double start = c + double(delay);

  bool started = false;
  const uint32_t f = store.first_lane[t];
  SharedStart& shared = kept_start;
  const LaneEpsilons e = store_epsilons(store, kind);
  const bool sharing = plain && lanes_plain(store, f, n);
  if (sharing) {
    // Kept once the loop below has worked the segments out.
    shared.valid = false;
    shared.lanes = n;
    shared.time = c;
    shared.spring[0] = tr.param;
    shared.spring[1] = tr.extra;
    shared.kind = kind;
    shared.scale = store.scale;
    shared.moved = 0;
    for (uint32_t i = 0; i < n; ++i) {
      shared.to[i] = targets[i];
      shared.from_target[i] = store.targets[f + i];
      shared.from[i] = store.segments[f + i];
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t s = f + i;
    bool given = true;
    float v = 0.0f;
    if (velocities) {
      v = (*velocities)[i];
    } else if (req.velocity_mode == VelocityMode::Given) {
      v = req.velocity;
    } else if (req.velocity_mode == VelocityMode::FromRest) {
      v = 0.0f;
    } else {
      given = false;
      if (tr.kind != TransitionKind::Decay && targets[i] == final_target(store, s)) continue;
    }
    store_clear_scheduled(store, s);
    if (delay > 0.0f) {
      ScheduledTransition item;
      item.transition = tr;
      item.start = start;
      item.target = targets[i];
      item.velocity = given ? v : std::numeric_limits<float>::quiet_NaN();
      item.blend = blend;
      store_schedule_lane(store, s, item);
    } else {
      const bool track_stats = store.retarget_stats && tr.kind == TransitionKind::Spring &&
                               kind == ValueKind::Position && !given && store.segments[s].end > c;
      const float before = track_stats ? store_sample_lane(store, s, c).velocity : 0.0f;
      store_start_lane(store, s, tr, blend, given, c, targets[i], v, e.value, e.velocity);
      if (track_stats) {
        const float jump = std::fabs(store_sample_lane(store, s, c).velocity - before);
        store.retarget_stats->retargets += 1;
        if (!std::isnan(jump)) {
          store.retarget_stats->largest_velocity_jump = std::max(store.retarget_stats->largest_velocity_jump, jump);
        }
      }
    }
    started = true;
    if (sharing) shared.moved |= 1u << i;
  }
  if (started) {
    note_started(store, t, req.token, start + transition_duration(tr), nullptr);
  } else if (req.token != 0) {
    note_token(store, t, req.token);
  }
  if (sharing) {
    for (uint32_t i = 0; i < n; ++i) {
      shared.out[i] = store.segments[f + i];
      shared.to_after[i] = store.targets[f + i];
    }
    shared.latest = store.latest_end[t];
    shared.valid = store.next_scheduled[t] == kInf;
  }
  return started;
}

}  // namespace

bool store_animate_lanes(MotionStore& store, uint32_t t, std::span<const float> targets, const AnimateRequest& req,
                         std::optional<std::span<const float>> velocities) {
  const uint32_t n = store_check_lane_count(store, t, static_cast<uint32_t>(targets.size()));
  if (velocities && velocities->size() < n) fatal("an explicit velocity list needs one velocity per target");
  const double c = store_track_time(store, t);
  if (c >= store.next_scheduled[t]) store_run_due(store, t, c);

  const ValueKind kind = store.records[t].kind;
  std::optional<Transition> reduced;
  if (store.reduced_motion) reduced = reduce_transition(req.transition, kind);
  const Transition& tr = reduced ? *reduced : req.transition;
  BlendMode blend = req.blend;
  if (blend == BlendMode::Automatic) {
    blend = tr.kind == TransitionKind::Eased ? BlendMode::Additive : BlendMode::Replace;
  }
  const bool plain = plain_start(store, n, tr, blend, req, kind, velocities.has_value());
  if (plain) {
    const int kept = start_kept(kept_start, store, t, n, c, tr, kind, targets, req.token);
    if (kept >= 0) return kept != 0;
  }
  return animate_lanes(store, t, n, c, tr, blend, kind, plain, targets, req, velocities);
}

}  // namespace zarn::motion
