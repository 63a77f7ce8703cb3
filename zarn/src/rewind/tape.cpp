#include "zarn/src/rewind/tape.h"

#include <algorithm>

namespace zarn {

void rewind_tape_begin(RewindTape& t, float width, float height, double time) {
  t.frame = t.frame == 0xFFFFFFFFu ? 1 : t.frame + 1;
  t.viewport[0] = width;
  t.viewport[1] = height;
  t.header_present = true;
  t.header_time = time;
  t.header_start = t.words.size();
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
  }
  if (t.last_seen[slot] == t.frame) return;  // a second element of the node in this frame
  const uint32_t previous = t.frame == 1 ? 0xFFFFFFFFu : t.frame - 1;
  const bool seen_before = t.last_seen[slot] != 0 && t.last_seen[slot] == previous;
  t.last_seen[slot] = t.frame;
  t.present.push_back(slot);
  uint32_t flags = kRewindAllFields;
  if (seen_before) {
    flags = 0;
    for (int f = 0; f < 5; ++f)
      if (v[f] != t.last[slot][f]) flags |= 1u << f;
    if (flags == 0) return;
  }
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
  t.frames.push_back({t.frame, t.header_time, t.header_start, t.words.size()});
  t.header_present = false;
  t.previous_present = t.present;
}

}  // namespace zarn
