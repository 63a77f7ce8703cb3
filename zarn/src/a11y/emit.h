#pragma once
// The nodes of a full update: one per flagged walk entry, plus the window's root, tooltip and
// status nodes; each carries the fingerprint of the entry it came from.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn/src/a11y/walk.h"

namespace zarn {

struct A11yEmittedNode {
  uint64_t id = 0;
  A11yNode node;
  uint64_t fingerprint = 0;
};

std::vector<A11yEmittedNode> a11y_emit_nodes(const A11yView& v, const A11yWalk& w, const std::vector<uint8_t>& flags,
                                             const std::string& title);

// Every node of the window at once, as a first update sends it (the tooling's dump reads it).
A11yTreeUpdate a11y_full_update(const A11yView& v, const std::string& title);

}  // namespace zarn
