#pragma once
// How an element enters and leaves (springs and looks), and the scene's table of the distinct ones
// its nodes use: most nodes share one or two, so a node keeps a 4-byte entry instead of a copy.
// Entries are counted by their users and reused once none is left.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zarn-motion/src/geometry.h"

namespace zarn::motion {

inline constexpr uint8_t kNoEdge = 255;

struct PresenceLook {
  float edge_feather = 0;
  uint8_t edge = kNoEdge;  // 0..3
  float opacity = 1;
  float scale = 1;
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset;
  Vec2 offset_fraction;
  float blur = 0;
  float fade = 1;
  uint8_t flags = 0;  // bit 0: the scale may go down to 0.5
};

struct SpringPair {
  float duration = 0.000001f;  // (1e-6, 0) means instant
  float bounce = 0;
};

struct PresenceSpec {
  SpringPair enter_spring;
  SpringPair exit_spring;
  PresenceLook enter_look;
  PresenceLook exit_look;
  bool hidden_while_exiting = false;
};

// Bit for bit, so that an entry gives back exactly what was put (a -0 or a NaN's payload too).
bool presence_same(const PresenceSpec& a, const PresenceSpec& b);

struct PresenceTable {
  // Entry 0 is the default-made one, which a node made without settings has: it is never dropped.
  std::vector<PresenceSpec> entries = std::vector<PresenceSpec>(1);
  std::vector<uint32_t> users = std::vector<uint32_t>(1, 0);
  std::vector<uint32_t> free;
  std::unordered_multimap<uint64_t, uint32_t> by_hash;  // the entries in use but 0
};

// The entry equal to `settings`, made if none is, with one user more.
uint32_t presence_table_add(PresenceTable& table, const PresenceSpec& settings);
// One user more, or one fewer, of an entry in use; entry 0 counts none.
void presence_table_hold(PresenceTable& table, uint32_t entry);
void presence_table_drop(PresenceTable& table, uint32_t entry);

}  // namespace zarn::motion
