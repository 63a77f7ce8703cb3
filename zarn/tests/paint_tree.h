#pragma once
// Hand-written element trees for the paint build's tests and its JSON tool: a small JSON form of
// laid-out elements with their paint values, read into element records and a motion scene, and
// the instance stream written back as the CPU scene form that cpu_paint_png paints.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn::paint_test {

// {"viewport": [w, h], "scale": s, "srgb": false, "clear": [r, g, b, a], "root": ELEMENT}
// ELEMENT: "key", "rect" [x, y, w, h] in the parent (logical px), "padding" [l, t, r, b],
// "background" COLOUR, "radius", "continuous", "opacity", "scale", "rotation", "blur",
// "border" {"width", "color", "bottom", "widths" [t, r, b, l], "dashed" [dash, gap, phase],
// "hover", "press"}, "shadows" [{"x", "y", "blur", "spread", "color", "inset"}],
// "gradient" [COLOUR, COLOUR], "stops" {"kind", "geometry" [4], "stops" [[offset, COLOUR]]},
// "clip" true or {"radius"} or {"radii" [4]}, "cutout" [cx, cy, clear, radius],
// "backdrop" [blur, opacity], "hover", "press", "mask" [l, t, r, b], "children" [ELEMENT].
// COLOUR: [r, g, b, a], linear with straight alpha.
struct PaintTree {
  std::vector<ElementRecord> elements;
  std::unique_ptr<motion::MotionScene> scene;
  float viewport_w = 0, viewport_h = 0;
  float scale = 1;
  bool srgb = false;
  Vec4 clear{1, 1, 1, 1};
};

Result<PaintTree> parse_paint_tree(const std::string& json);
Result<PaintTree> read_paint_tree(const std::string& path);

// The build's inputs for the tree, with the tree's flags.
PaintInputs paint_inputs(const PaintTree& tree);

// The stream as {"width", "height", "clear", "instances": [...]} with every field of every
// record, numbers in their exact shortest forms.
std::string stream_json(const InstanceStream& stream, uint32_t width, uint32_t height, const Vec4& clear);

}  // namespace zarn::paint_test
