/*
 * Gathers marks, counters and texts in one registry behind a single mutex, while two flags live
 * outside it as relaxed atomics. Recording looks the name up and appends under the lock; once the
 * first frame flag is set, counting stops but marks and texts are still taken. A snapshot copies
 * all three lists under the same lock.
 */
#include "zarn-base/src/trace_marks.h"

#include <atomic>
#include <mutex>

namespace zarn {

namespace {

struct TraceRegistry {
  std::mutex lock;
  std::vector<TraceMarkEntry> marks;
  std::vector<TraceCountEntry> counts;
  std::vector<TraceTextEntry> texts;
};

// Never destroyed: threads may still record while the process runs its exit handlers.
TraceRegistry& registry() {
  static TraceRegistry* r = new TraceRegistry;
  return *r;
}

std::atomic<bool> g_first_frame_presented{false};
std::atomic<bool> g_glyph_overflow{false};

// A linear search. The caller must hold the lock, and the pointer is good only until the list next
// grows.
template <class Entry>
Entry* find(std::vector<Entry>& list, std::string_view name) {
  for (Entry& e : list) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

void trace_mark(std::string_view name) {
  // The instant is that of the call, not of getting the lock.
  TraceInstant now = std::chrono::steady_clock::now();
  TraceRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (find(r.marks, name)) return;
  r.marks.push_back({std::string(name), now});
}

void trace_count(std::string_view name, uint64_t amount) {
  // Tested before the lock, so late counts cost one atomic load. Relaxed order means a count
  // racing with the first present may still be added.
  if (g_first_frame_presented.load(std::memory_order_relaxed)) return;
  TraceRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (TraceCountEntry* e = find(r.counts, name)) {
    e->total += amount;
    return;
  }
  r.counts.push_back({std::string(name), amount});
}

void trace_record_text(std::string_view name, std::string_view value) {
  TraceRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (find(r.texts, name)) return;
  r.texts.push_back({std::string(name), std::string(value)});
}

bool trace_text_recorded(std::string_view name) {
  TraceRegistry& r = registry();
  std::lock_guard guard(r.lock);
  return find(r.texts, name) != nullptr;
}

bool first_frame_presented() { return g_first_frame_presented.load(std::memory_order_relaxed); }

void set_first_frame_presented() { g_first_frame_presented.store(true, std::memory_order_relaxed); }

void set_glyph_overflow() { g_glyph_overflow.store(true, std::memory_order_relaxed); }

// Reads and clears in one step, so an overflow set by another thread meanwhile is kept for the
// next take.
bool take_glyph_overflow() { return g_glyph_overflow.exchange(false, std::memory_order_relaxed); }

TraceTimer::~TraceTimer() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // The timer keeps only a view of the name, whose characters must outlive it. Time that ends
  // after the first present is dropped by trace_count.
  trace_count(name_, ns < 0 ? 0 : static_cast<uint64_t>(ns));
}

TraceSnapshot trace_snapshot() {
  TraceRegistry& r = registry();
  std::lock_guard guard(r.lock);
  // The copies are made before the guard is released.
  return {r.marks, r.counts, r.texts};
}

}  // namespace zarn
