#pragma once
// One tree update as nested JSON, one object per node with its children inside, for the
// tooling's element tree ("accessibility").
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "zarn/src/a11y/node.h"

namespace zarn {

struct A11yDumpContext {
  std::unordered_map<uint64_t, const A11yNode*> nodes;
  uint64_t focus = kA11yRootId;
  bool include_text_runs = false;
};

A11yDumpContext a11y_dump_context(const A11yTreeUpdate& u, bool include_text_runs);

std::optional<nlohmann::json> a11y_dump_node(const A11yDumpContext& c, uint64_t id, bool root, double x, double y);

// The whole update from its root; null when the root is missing.
nlohmann::json a11y_dump_update(const A11yTreeUpdate& u);

}  // namespace zarn
