// An element tree written as JSON, as the render tool reads it: parsed and turned into
// elements with their layout and paint properties, in a viewport of its own or 800 by 600.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "zarn/src/tooling/tree/tree_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  (void)zarn::tree_document_from_json(std::move(doc), 800, 600);
  return 0;
}
