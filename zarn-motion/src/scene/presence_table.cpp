/*
 * Interns presence settings: a PresenceSpec is flattened to 32-bit words and hashed to find
 * candidates in by_hash, then full word equality decides, so a hash collision costs a compare and
 * never gives a wrong entry. Each add or hold is balanced by one drop; the last drop takes the
 * entry out of by_hash and puts its index on the free list, where the next new settings pick it
 * up.
 */
#include "zarn-motion/src/scene/presence_table.h"

#include <algorithm>
#include <bit>

#include "zarn-base/src/log.h"

namespace zarn::motion {

namespace {

// The words put_look writes: seven scalars and three two-float vectors, 7 + 3 * 2 = 13. A field
// added to PresenceLook has to be added there too, or looks that differ only in it would share an
// entry.
constexpr size_t kLookWords = 13;
using Words = std::array<uint32_t, 4 + 2 * kLookWords + 1>;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

void put_look(const PresenceLook& l, uint32_t* w) {
  const std::array<uint32_t, kLookWords> v = {bits(l.edge_feather), l.edge,
                                              bits(l.opacity),      bits(l.scale),
                                              bits(l.pivot.x),      bits(l.pivot.y),
                                              bits(l.offset.x),     bits(l.offset.y),
                                              bits(l.offset_fraction.x), bits(l.offset_fraction.y),
                                              bits(l.blur),         bits(l.fade),
                                              l.flags};
  std::copy(v.begin(), v.end(), w);
}

// Every field as a word: padding is never compared or hashed.
Words words_of(const PresenceSpec& s) {
  Words w{};
  w[0] = bits(s.enter_spring.duration);
  w[1] = bits(s.enter_spring.bounce);
  w[2] = bits(s.exit_spring.duration);
  w[3] = bits(s.exit_spring.bounce);
  put_look(s.enter_look, w.data() + 4);
  put_look(s.exit_look, w.data() + 4 + kLookWords);
  w[w.size() - 1] = s.hidden_while_exiting;
  return w;
}

uint64_t hash_of(const PresenceSpec& s) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t w : words_of(s)) h = (h ^ w) * 1099511628211ull;
  return h;
}

void check_entry(const PresenceTable& table, uint32_t entry) {
  // Entry 0 passes with a user count of 0, since it is never counted.
  if (entry >= table.entries.size() || (entry != 0 && table.users[entry] == 0))
    fatal("presence table entry isn't in use");
}

}  // namespace

bool presence_same(const PresenceSpec& a, const PresenceSpec& b) { return words_of(a) == words_of(b); }

uint32_t presence_table_add(PresenceTable& table, const PresenceSpec& settings) {
  if (presence_same(table.entries[0], settings)) return 0;
  const uint64_t h = hash_of(settings);
  for (auto [at, end] = table.by_hash.equal_range(h); at != end; ++at) {
    if (presence_same(table.entries[at->second], settings)) {
      ++table.users[at->second];
      return at->second;
    }
  }
  uint32_t entry;
  if (!table.free.empty()) {
    entry = table.free.back();
    table.free.pop_back();
    // The index already has its place in users, left at 0 by the drop that freed it.
    table.entries[entry] = settings;
  } else {
    entry = uint32_t(table.entries.size());
    table.entries.push_back(settings);
    table.users.push_back(0);
  }
  table.users[entry] = 1;
  table.by_hash.emplace(h, entry);
  return entry;
}

void presence_table_hold(PresenceTable& table, uint32_t entry) {
  check_entry(table, entry);
  if (entry != 0) ++table.users[entry];
}

void presence_table_drop(PresenceTable& table, uint32_t entry) {
  check_entry(table, entry);
  if (entry == 0 || --table.users[entry] != 0) return;
  // The settings stay in entries until the index is reused, so their hash can be made again here.
  // Other entries may share that hash, hence the search for the index.
  for (auto [at, end] = table.by_hash.equal_range(hash_of(table.entries[entry])); at != end; ++at) {
    if (at->second == entry) {
      table.by_hash.erase(at);
      break;
    }
  }
  table.free.push_back(entry);
}

}  // namespace zarn::motion
