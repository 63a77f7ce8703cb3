// A layout document as the dump tool reads it: parsed, turned into a tree and laid out in a
// viewport of its own or 800 by 600.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "zarn-layout/src/engine/json_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarn::layout;
  nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  zarn::Result<LayoutDocument> document = layout_document_from_json(std::move(doc), {800.0f, 600.0f});
  if (!document) return 0;
  StandaloneTree tree;
  zarn::Result<uint32_t> root = standalone_from_json(tree, document->tree);
  if (!root) return 0;
  compute_root_layout(standalone_layout_tree(tree), *root,
                      {AvailableSpace::definite(document->viewport.width), AvailableSpace::definite(document->viewport.height)});
  (void)standalone_rects_json(tree, *root);
  return 0;
}
