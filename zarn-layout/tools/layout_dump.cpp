// zarn-layout-dump [--viewport WxH] [FILE]: lays out a JSON tree of CSS-styled nodes (FILE or
// standard input) and prints every node's rectangle as JSON in the same tree order.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "zarn-layout/src/engine/json_tree.h"

using namespace zarn::layout;

int main(int argc, char** argv) {
  float vw = 800.0f, vh = 600.0f;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--viewport" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%fx%f", &vw, &vh) != 2) {
        std::fprintf(stderr, "zarn: --viewport wants WIDTHxHEIGHT\n");
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: zarn-layout-dump [--viewport WxH] [FILE]\n");
      return 0;
    } else {
      file = a;
    }
  }
  nlohmann::json doc;
  try {
    if (file.empty()) {
      doc = nlohmann::json::parse(std::cin);
    } else {
      std::ifstream in(file);
      if (!in) {
        std::fprintf(stderr, "zarn: cannot open %s\n", file.c_str());
        return 1;
      }
      doc = nlohmann::json::parse(in);
    }
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "zarn: bad JSON: %s\n", e.what());
    return 1;
  }
  // A fixture file holds {"viewport": [w, h], "tree": {...}}; a bare node is a tree too.
  zarn::Result<LayoutDocument> document = layout_document_from_json(std::move(doc), {vw, vh});
  if (!document) {
    std::fprintf(stderr, "zarn: %s\n", document.error().c_str());
    return 1;
  }
  vw = document->viewport.width;
  vh = document->viewport.height;
  StandaloneTree tree;
  zarn::Result<uint32_t> root = standalone_from_json(tree, document->tree);
  if (!root) {
    std::fprintf(stderr, "zarn: %s\n", root.error().c_str());
    return 1;
  }
  compute_root_layout(standalone_layout_tree(tree), *root,
                      {AvailableSpace::definite(vw), AvailableSpace::definite(vh)});
  std::cout << standalone_rects_json(tree, *root).dump(1) << "\n";
  return 0;
}
