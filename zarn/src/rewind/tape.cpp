/*
 * Writes each frame as changes against the last one and keeps the log short by replaying its
 * oldest frames into per-slot base states. A frame is one begin, an element call for each painted
 * node, then one record; none of them takes the lock itself. Frame positions count from the first
 * word ever written, so words_folded is subtracted to reach a place in the deque.
 */
#include "zarn/src/rewind/tape.h"

#include <algorithm>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

[[noreturn]] void out_of_bounds() { fatal("out of bounds access"); }

// The oldest frame's words become the base states, and leave the ring.
void fold_oldest(RewindTape& t) {
  const RewindFrame f = t.frames.front();
  // The front frame must begin at the first word still held, or the words erased below would
  // belong to another frame.
  if (f.start != t.words_folded || f.end < f.start || f.end - t.words_folded > t.words.size()) out_of_bounds();
  const uint64_t n = f.end - f.start;
  for (uint64_t k = 0; k < n;) {
    const uint32_t header = t.words[k++];
    const uint32_t slot = header >> 5, flags = header & kRewindAllFields;
    if (slot >= t.base.size()) out_of_bounds();
    std::optional<std::array<int32_t, 5>>& b = t.base[slot];
    if (flags == 0) {
      b.reset();
      continue;
    }
    if (!b) b = std::array<int32_t, 5>{};
    for (int field = 0; field < 5; ++field) {
      if (!(flags & (1u << field))) continue;
      if (k >= n) out_of_bounds();
      (*b)[field] = int32_t(t.words[k++]);
    }
  }
  t.words.erase(t.words.begin(), t.words.begin() + ptrdiff_t(n));
  t.words_folded += n;
  t.frames.pop_front();
}

}  // namespace

uint64_t rewind_tape_bytes(const RewindTape& t) {
  return uint64_t(t.names.size()) * 80 + t.name_bytes + uint64_t(t.frames.size()) * 16 + uint64_t(t.words.size()) * 4;
}

void rewind_tape_begin(RewindTape& t, float width, float height, double time) {
  t.frame = t.frame == 0xFFFFFFFFu ? 1 : t.frame + 1;
  t.viewport[0] = width;
  t.viewport[1] = height;
  t.header_present = true;
  t.header_time = time;
  t.header_start = t.words_folded + t.words.size();
  t.present.clear();
}

void rewind_tape_element(RewindTape& t, uint64_t node, const std::string& name, const std::array<int32_t, 5>& v) {
  auto [it, fresh] = t.slots.try_emplace(node, uint32_t(t.names.size()));
  const uint32_t slot = it->second;
  if (fresh) {
    t.names.push_back(name);
    t.name_bytes += name.size();
    t.last.push_back({kRewindUnset, kRewindUnset, kRewindUnset, kRewindUnset, kRewindUnset});
    t.last_seen.push_back(0);
    t.base.emplace_back();
  }
  if (t.last_seen[slot] == t.frame) return;  // a second element of the node in this frame
  // Stamps wrap from 0xFFFFFFFF to 1, so the frame before stamp 1 has the highest stamp.
  const uint32_t previous = t.frame == 1 ? 0xFFFFFFFFu : t.frame - 1;
  const bool seen_before = t.last_seen[slot] != 0 && t.last_seen[slot] == previous;
  t.last_seen[slot] = t.frame;
  t.present.push_back(slot);
  uint32_t flags = kRewindAllFields;
  if (seen_before) {
    flags = 0;
    for (int f = 0; f < 5; ++f)
      if (v[f] != t.last[slot][f]) flags |= 1u << f;
    // An unchanged slot is already in present, so it costs no words and is not taken for a removed
    // one.
    if (flags == 0) return;
  }
  // Slot 3 with only y and height changed has flags 10 and header 106, followed by two values.
  t.words.push_back(flags | (slot << 5));
  for (int f = 0; f < 5; ++f)
    if (flags & (1u << f)) t.words.push_back(uint32_t(v[f]));
  t.last[slot] = v;
}

void rewind_tape_record(RewindTape& t) {
  std::vector<uint32_t> now = t.present;
  std::sort(now.begin(), now.end());
  for (uint32_t slot : t.previous_present)
    if (!std::binary_search(now.begin(), now.end(), slot)) t.words.push_back(slot << 5);
  t.frames.push_back({t.frame, t.header_time, t.header_start, t.words_folded + t.words.size()});
  t.header_present = false;
  t.previous_present = t.present;
  // Folding frees no names, so a tape of many slots can stay over budget with one frame left. With
  // a 20 second window, a frame at 79 goes once the newest is at 100.
  while (t.frames.size() >= 2 &&
         (t.header_time - t.window > t.frames.front().time || rewind_tape_bytes(t) > t.budget)) {
    fold_oldest(t);
  }
}

}  // namespace zarn
