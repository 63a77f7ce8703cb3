#pragma once
// The hash of the runtime's maps and sets keyed by stable node ids: one multiply and a rotation.
// The motion scene's own node map multiplies by another constant without rotating.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace zarn {

struct NodeHash {
  size_t operator()(uint64_t id) const { return size_t(std::rotl(id * 0xf1357aea2e62a9c5ull, 26)); }
};

template <class V>
using NodeMap = std::unordered_map<uint64_t, V, NodeHash>;
using NodeSet = std::unordered_set<uint64_t, NodeHash>;

}  // namespace zarn
