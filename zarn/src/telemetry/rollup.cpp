/*
 * Turns the tracker's pending frame record into a sample, decides whether it was slow and why, and
 * counts it in a rollup until a batch goes to the exporter. The sampling step comes first;
 * interaction_targets_rebuild then takes that sample, sends a span record if it is marked for one,
 * and runs the flush check. Between calls the tracker holds the shared state: the rollup entries
 * with their index, the two time windows and the reused ranges.
 */
#include "zarn/src/telemetry/rollup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "zarn-base/src/saturate.h"
#include "zarn/src/telemetry/export.h"
#include "zarn/src/telemetry/perf_warn/runq.h"

namespace zarn {

std::string_view slow_cause_name(SlowCause cause) {
  switch (cause) {
    case SlowCause::Cpu: return "cpu";
    case SlowCause::Blocked: return "blocked";
    case SlowCause::SchedulerWait: return "scheduler_wait";
    case SlowCause::Queued: return "queued";
  }
  return "cpu";
}

// The divisor is ln 1.15, so 1 ms gives ln(10) / 0.1398 = 16.5 and lands in bucket 16. The negated
// test also sends NaN to bucket 0.
uint32_t itp_bucket(double ms) {
  if (!(ms > 0.1)) return 0;
  double b = std::floor(std::log(ms / 0.1) / 0.13976194237515863);
  return std::min<uint32_t>(saturate_cast<uint32_t>(b), kRollupBuckets - 1);
}

namespace {

// The rotations keep equal hashes in two roles from cancelling out in the XOR. Only this key is
// compared later, so names whose keys collide share one entry.
uint64_t signature_key(const InteractionNames& n) {
  return n.control_hash ^ std::rotl(n.route_hash, 21) ^ std::rotl(name_hash(n.action), 4);
}

void add_to_rollup(InteractionTracker& t, const FrameRecord& r, double itp, bool slow, std::optional<SlowCause> cause) {
  uint64_t key = signature_key(r.names);
  // The index maps a key to a position in t.rollups, so entries may be appended but not reordered
  // or removed one by one.
  auto [it, fresh] = t.rollup_index.try_emplace(key, uint32_t(t.rollups.size()));
  if (fresh) {
    RollupEntry e;
    e.route = r.names.route;
    e.route_hash = r.names.route_hash;
    e.control = r.names.control;
    e.control_hash = r.names.control_hash;
    e.action = r.names.action;
    t.rollups.push_back(std::move(e));
  }
  RollupEntry& e = t.rollups[it->second];
  e.count += 1;
  bool waited = cause == SlowCause::SchedulerWait;
  // Frames blamed on scheduler wait are kept out of the slow count and have their own, but still
  // enter the maximum and the histogram.
  if (slow && !waited) e.slow += 1;
  if (waited) e.scheduler_wait += 1;
  if (itp > e.max_ms) e.max_ms = itp;
  e.histogram[itp_bucket(itp)] += 1;
}

}  // namespace

std::optional<FrameSample> perf_frame_sample_with(InteractionTracker& t, Instant present_in, double threshold,
                                                  const std::function<bool()>& overloaded) {
  TrackerOutput out = interaction_record_frame(t, TrackTake{});
  auto* taken = std::get_if<TrackTaken>(&out);
  if (!taken) return std::nullopt;
  FrameSample s;
  s.record = std::move(taken->record);
  const FrameRecord& r = s.record;
  // A present time before the end of the record is raised to that end, so the work span covers the
  // whole frame.
  s.present = std::max(present_in, r.end);
  const double itp = ms_between(r.input, s.present);
  const double work = ms_between(r.work_start, s.present);
  const bool slow = threshold < itp || threshold < work;
  if (slow) {
    // The overload test runs only for slow frames, which spares the others its cost.
    bool busy = overloaded();
    // Work within the threshold means the excess came before work began: with a threshold of 16.7,
    // 30 ms from input but 10 ms of work is Queued. With 20 ms of work and 8 ms of CPU the ratio
    // is 0.4, so the load decides between SchedulerWait and Blocked.
    if (work <= threshold) {
      s.cause = SlowCause::Queued;
    } else if (r.cpu_ms) {
      s.cause = *r.cpu_ms / work >= 0.5 ? SlowCause::Cpu : busy ? SlowCause::SchedulerWait : SlowCause::Blocked;
    } else {
      s.cause = busy ? SlowCause::SchedulerWait : SlowCause::Cpu;
    }
  }
  add_to_rollup(t, r, itp, slow, s.cause);
  if (slow) {
    // The window opens at a slow frame and lasts one second. The opener sets the count to 1 and
    // later frames emit while it is below 10, which makes ten in total.
    if (!t.slow_window_start || s.present - *t.slow_window_start >= std::chrono::seconds(1)) {
      t.slow_window_start = s.present;
      t.slow_window_count = 1;
      s.emit = true;
    } else {
      s.emit = t.slow_window_count < 10;
      t.slow_window_count += 1;
    }
  }
  if (!t.rollup_window_start) t.rollup_window_start = r.input;
  return s;
}

std::optional<FrameSample> perf_frame_sample(InteractionTracker& t, Instant present, double threshold) {
  return perf_frame_sample_with(t, present, threshold, [] { return machine_overloaded(monotonic_now()); });
}

std::optional<RollupBatch> take_rollup_batch(InteractionTracker& t, bool force, Instant now) {
  if (!t.rollup_window_start || t.rollups.empty()) return std::nullopt;
  if (!force && now - *t.rollup_window_start < std::chrono::seconds(60)) return std::nullopt;
  RollupBatch b;
  // The entries are moved out, then list and index are cleared together: a stale index would point
  // new frames at positions that are gone. The window reopens at the input time of the next
  // sampled frame.
  b.entries = std::move(t.rollups);
  b.window_start = *t.rollup_window_start;
  b.flushed_at = now;
  t.rollups.clear();
  t.rollup_index.clear();
  t.rollup_window_start.reset();
  return b;
}

void interaction_log_flush(InteractionTracker& t, bool force) {
  if (auto batch = take_rollup_batch(t, force, monotonic_now())) export_send(std::move(*batch));
}

// Counts rebuilt elements per subtree, then keeps keyed elements whose rebuilds are not mostly
// explained by a single keyed descendant.
std::vector<RebuiltSubtree> rebuild_roots(std::span<const RebuildElement> elements,
                                          std::span<const std::pair<uint32_t, uint32_t>> reused, NameInterner& names) {
  const size_t n = elements.size();
  std::vector<uint8_t> rebuilt(n, 1);
  for (auto [first, count] : reused) {
    size_t end = std::min<size_t>(n, size_t(first) + count);
    for (size_t i = first; i < end; ++i) rebuilt[i] = 0;
  }
  auto parent_of = [&](size_t i) -> std::optional<size_t> {
    auto p = elements[i].parent;
    // A parent that is out of range or the element itself ends the walk as if at a root.
    if (p && *p < n && *p != i) return *p;
    return std::nullopt;
  };
  // Rebuilt elements in each subtree: each rebuilt element counts for itself and its ancestors.
  std::vector<uint64_t> count(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!rebuilt[i]) continue;
    std::optional<size_t> at = i;
    // The step limit ends the walk even if the parent links form a loop.
    for (size_t steps = 0; at && steps <= n; ++steps) {
      count[*at] += 1;
      at = parent_of(*at);
    }
  }
  // The largest count among each keyed element's nearest keyed descendants.
  std::vector<uint64_t> below(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!elements[i].key) continue;
    std::optional<size_t> at = parent_of(i);
    for (size_t steps = 0; at && steps <= n; ++steps) {
      if (elements[*at].key) {
        below[*at] = std::max(below[*at], count[i]);
        break;
      }
      at = parent_of(*at);
    }
  }
  std::vector<size_t> roots;
  for (size_t i = 0; i < n; ++i) {
    // With 20 rebuilt elements and 19 under one nearest keyed descendant, 18 > 19 fails and the
    // descendant stands for the work; with 10 there, 18 > 10 keeps this element.
    if (elements[i].key && count[i] > 0 && double(count[i]) * 0.9 > double(below[i])) roots.push_back(i);
  }
  // The stable sort leaves equal counts in element order, so the cut to three is repeatable.
  std::stable_sort(roots.begin(), roots.end(), [&](size_t a, size_t b) { return count[a] > count[b]; });
  if (roots.size() > 3) roots.resize(3);
  std::vector<RebuiltSubtree> out;
  for (size_t i : roots) out.push_back({interaction_control_intern(names, *elements[i].key).text, count[i]});
  return out;
}

InteractionSpanRecord interaction_span_record(InteractionTracker& t, std::span<const RebuildElement> elements,
                                              const FrameSample& s) {
  const FrameRecord& r = s.record;
  InteractionSpanRecord rec;
  rec.cpu_ms = r.cpu_ms;
  rec.input = r.input;
  rec.work_start = r.work_start;
  rec.end = r.end;
  rec.present = s.present;
  rec.route = r.names.route;
  rec.control = r.names.control;
  rec.action = r.names.action;
  rec.handler_ms = r.handler_ms;
  rec.phases = r.phases;
  rec.nodes = elements.size();
  for (auto [first, count] : t.reused_ranges) rec.reused_nodes += count;
  rec.commits = r.commits;
  rec.shaped = r.shaped;
  rec.causes = r.causes;
  // A sample that was not slow has no cause and is recorded as Cpu.
  rec.cause = s.cause.value_or(SlowCause::Cpu);
  rec.rebuilt = rebuild_roots(elements, t.reused_ranges, t.names);
  return rec;
}

void interaction_targets_rebuild(InteractionTracker& t, std::span<const RebuildElement> elements,
                                 const FrameSample& s) {
  // The span record reads the reused ranges, so it is built before they are cleared. They are
  // cleared for samples that are not emitted too, or they would count towards a later frame.
  if (s.emit) export_send(std::make_unique<InteractionSpanRecord>(interaction_span_record(t, elements, s)));
  t.reused_ranges.clear();
  interaction_log_flush(t, false);
}

}  // namespace zarn
