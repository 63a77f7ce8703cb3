// Test tool: paints a hand-written JSON element tree through the paint build and writes its
// instance records as JSON, in the scene form that cpu_paint_png paints.
// Usage: paint_tree_json TREE.json [OUT.json]
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "zarn/tests/paint_tree.h"

int main(int argc, char** argv) {
  using namespace zarn::paint_test;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: paint_tree_json TREE.json [OUT.json]\n");
    return 2;
  }
  zarn::Result<PaintTree> tree = read_paint_tree(argv[1]);
  if (!tree) {
    std::fprintf(stderr, "paint_tree_json: %s\n", tree.error().c_str());
    return 2;
  }
  zarn::PaintBuildState state;
  zarn::paint_build(paint_inputs(*tree), state);
  const auto side = [&](float v) { return static_cast<uint32_t>(std::ceil(v * tree->scale)); };
  const std::string text = stream_json(state.stream, side(tree->viewport_w), side(tree->viewport_h), tree->clear);
  if (argc == 2) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "paint_tree_json: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
