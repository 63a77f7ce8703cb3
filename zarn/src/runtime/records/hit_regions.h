#pragma once
// What the last paint leaves for input: the hit regions in paint order (later ones on top), the
// map from node id to element, and, when some layer is transformed, the layers' transforms with
// each element's place in its layer, and the areas that carry help. Paint writes it once per frame; input only reads it.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zarn {

// x0 <= x < x1 and y0 <= y < y1.
struct HitRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const HitRect&) const = default;
};

struct HitRegion {
  uint64_t node_id = 0;
  HitRect rect;  // window logical pixels
};

// An area of an element that carries help (its tooltip), in paint order. `above_from` is the
// first entry of the hit list painted after the element's own: entries from there lie above it.
struct HelpRegion {
  HitRect rect;  // window logical pixels
  uint64_t node_id = 0;
  uint32_t above_from = 0;
  std::optional<uint64_t> region;  // a region within the element; none: the element's own help
};

struct HitLayer {
  HitRect clip;                     // physical pixels
  std::array<float, 2> col0{1, 0};  // the 2 x 2 matrix, by columns
  std::array<float, 2> col1{0, 1};
  std::array<float, 2> origin{};    // physical pixels
};

// An element's rectangle and clip in its layer's space.
struct LayerPlacement {
  uint32_t layer = 0;  // 1-based; 0 = in no transformed layer
  HitRect rect;
  HitRect clip;
};

struct HitRegions {
  std::vector<HitRegion> regions;
  std::vector<HelpRegion> help;
  std::unordered_map<uint64_t, uint32_t> element_of_node;
  // The table stamp under which every entry of the map names its node's element. Only the
  // follow and the frame's own mapping write the map, and a new table brings a new stamp: while
  // the stamp is the table's, the frame need not walk the whole map.
  std::optional<uint64_t> follows_table;
  std::vector<HitLayer> layers;                    // empty unless some layer is transformed
  std::vector<LayerPlacement> placements;          // per element, while `layers` is not empty
  std::vector<std::optional<HitRect>> clips;       // per element: its paint clip, physical pixels

  bool transformed() const { return !layers.empty(); }
};

}  // namespace zarn
