#pragma once
// The identities of animated quantities: the element (NodeId) and the property (PropId).
#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn::motion {

// Stable per key path; 0 means not yet assigned.
enum class NodeId : uint64_t {};

// Ids 0..11 are scene-level properties, 64..95 style-level ones, everything else "custom".
enum class PropId : uint16_t {
  Opacity = 0,
  Frame = 1,
  Offset = 2,
  Scale = 3,
  Rotation = 4,
  Blur = 5,
  Radius = 6,
  Fill = 7,
  Mask = 8,
  Scroll = 9,
  Presence = 10,
  Travel = 11,
  FillColor = 64,
  BorderColor = 65,
  TextColor = 66,
  HoverColor = 67,
  PressColor = 68,
  ShadowColor0 = 69,
  Hover = 73,
  Press = 74,
  GradientColor0 = 75,
  OutlineColor = 77,
  BorderBottomColor = 78,
  PressScale = 79,
  RadialColor0 = 80,
  IconTurn = 88,
  StyleScale = 89,
  Shadow0 = 90,
  GroupRest = 94,
  Trim = 95,
};

inline constexpr uint32_t kNone = 0xFFFFFFFF;

inline uint64_t raw(NodeId id) { return static_cast<uint64_t>(id); }
inline uint16_t raw(PropId id) { return static_cast<uint16_t>(id); }

// "NodeId(42)" and "PropId(7)".
std::string debug_form(NodeId id);
std::string debug_form(PropId id);
// The alternate form: the number on its own indented line, followed by a comma.
std::string debug_form_pretty(NodeId id);
std::string debug_form_pretty(PropId id);

// Node ids are counted up as paths first come, so a walk in document order asks of neighbours:
// an index with this hash keeps runs of them in neighbouring slots.
struct NodeIdHash {
  static constexpr bool kCounted = true;
  size_t operator()(NodeId id) const { return static_cast<size_t>(raw(id)); }
};

struct NodePropKey {
  NodeId node;
  PropId prop;
  friend bool operator==(const NodePropKey&, const NodePropKey&) = default;
};

// A node's properties in a run of four slots, beside the next node's. Most nodes have one or two
// tracks, so eight nodes share a run: a walk in node order meets a new run an eighth as often.
struct NodePropHash {
  static constexpr bool kCounted = true;
  static constexpr unsigned kRunBits = 5;
  size_t operator()(const NodePropKey& k) const {
    return static_cast<size_t>((raw(k.node) << 2) | ((raw(k.prop) * 0x9e3779b9u) >> 30));
  }
};

}  // namespace zarn::motion
