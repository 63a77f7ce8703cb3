/*
 * Answers questions about a property id from fixed tables: its name, its lane count and its value
 * kind. The lookups share entry, which indexes the scene table for ids below 12 and goes to the
 * style ids otherwise; an id found in neither is unknown. The debug forms print ids in a short and
 * an indented layout.
 */
#include "zarn-motion/src/props.h"

#include <string>

namespace zarn::motion {

std::string debug_form(NodeId id) { return "NodeId(" + std::to_string(raw(id)) + ")"; }
std::string debug_form(PropId id) { return "PropId(" + std::to_string(raw(id)) + ")"; }
std::string debug_form_pretty(NodeId id) { return "NodeId(\n    " + std::to_string(raw(id)) + ",\n)"; }
std::string debug_form_pretty(PropId id) { return "PropId(\n    " + std::to_string(raw(id)) + ",\n)"; }

namespace {

struct Entry {
  const char* name;
  uint8_t lanes;  // 0 = none
  int8_t kind;    // -1 = none
};

// The position is the raw id, so reordering rows renames properties, and kSceneDirty in the header
// follows the same order. The last number is a ValueKind: frame has 0, Position.
constexpr Entry kScene[12] = {
    {"opacity", 1, 3}, {"frame", 4, 0},  {"offset", 2, 0},   {"scale", 1, 1},
    {"rotation", 1, 2}, {"blur", 1, 4},  {"radius", 4, 6},   {"fill", 4, 5},
    {"mask", 4, -1},   {"scroll", 0, -1}, {"presence", 1, 7}, {"travel", 2, 1},
};

std::optional<Entry> style_entry(uint16_t id) {
  if (id >= 69 && id <= 72) return Entry{"shadow-color", 4, 5};
  if (id == 75 || id == 76) return Entry{"gradient-color", 4, 5};
  if (id >= 80 && id <= 87) return Entry{"radial-color", 4, 5};
  if (id >= 90 && id <= 93) return Entry{"shadow", 4, 6};
  switch (id) {
    case 64: return Entry{"fill-color", 4, 5};
    case 65: return Entry{"border-color", 4, 5};
    case 66: return Entry{"text-color", 4, 5};
    case 67: return Entry{"hover-color", 4, 5};
    case 68: return Entry{"press-color", 4, 5};
    case 73: return Entry{"hover", 1, 3};
    case 74: return Entry{"press", 1, 3};
    case 77: return Entry{"outline-color", 4, 5};
    case 78: return Entry{"border-bottom-color", 4, 5};
    case 79: return Entry{"press-scale", 1, 1};
    case 88: return Entry{"icon-turn", 1, 2};
    case 89: return Entry{"scale", 1, 1};
    case 94: return Entry{"group-rest", 1, 3};
    case 95: return Entry{"trim", 2, 9};
    default: return std::nullopt;
  }
}

std::optional<Entry> entry(PropId prop) {
  uint16_t id = raw(prop);
  if (id < 12) return kScene[id];
  return style_entry(id);
}

}  // namespace

const char* prop_name(PropId prop) {
  auto e = entry(prop);
  return e ? e->name : "custom";
}

std::optional<uint32_t> prop_lane_count(PropId prop) {
  auto e = entry(prop);
  // Scroll has an entry with 0 lanes and reports none, just as an unknown id does.
  if (!e || e->lanes == 0) return std::nullopt;
  return e->lanes;
}

std::optional<ValueKind> prop_value_kind(PropId prop) {
  auto e = entry(prop);
  // Must precede the cast: -1 in the unsigned 8-bit enum would come out as 255.
  if (!e || e->kind < 0) return std::nullopt;
  return static_cast<ValueKind>(e->kind);
}

}  // namespace zarn::motion
