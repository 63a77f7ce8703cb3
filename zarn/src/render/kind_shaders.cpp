/*
 * Looks up fragment code in a table keyed by variant and set of kinds. A module gets one entry per
 * table row of its variant, and a fragment state is pointed at such an entry by name, or at the
 * whole stage where the table has none.
 */
#include "zarn/src/render/kind_shaders.h"

#include <string>

#include "zarn/src/render/kind_set.h"

namespace zarn::render {

namespace {

struct UberKindsCode {
  UberVariant variant;
  uint32_t kinds;
  std::span<const uint32_t> code;
};

#include "uber_kinds.inc"

// Module and fragment state must agree on this name; kind 3 alone, mask 8, gives "fs kinds 8".
std::string entry_name(uint32_t kinds) { return "fs kinds " + std::to_string(kinds); }

}  // namespace

std::span<const uint32_t> uber_kinds_code(UberVariant variant, uint32_t kinds) {
  for (const UberKindsCode& c : kUberKindsCodes)
    if (c.variant == variant && c.kinds == kinds) return c.code;
  return {};
}

void add_uber_kinds_entries(gpu::ShaderModuleDescriptor& module, UberVariant variant) {
  for (const UberKindsCode& c : kUberKindsCodes)
    if (c.variant == variant) module.entries.push_back({entry_name(c.kinds), gpu::kStageFragment, c.code});
}

void uber_fragment_for_kinds(gpu::FragmentState& fragment, uint32_t kinds) {
  // Every variant is built for the same sets.
  if (!uber_kinds_code(UberVariant::Plain, kinds).empty()) {
    fragment.entry_point = entry_name(kinds);
    // This entry is already limited to its kinds, so it needs no constant.
    fragment.constants.clear();
    return;
  }
  fragment.entry_point = "fs";
  fragment.constants = {gpu::PipelineConstant{kKindsConstant, kinds}};
}

void uber_fragment_for_every_kind(gpu::FragmentState& fragment) {
  fragment.entry_point = "fs";
  fragment.constants.clear();
}

}  // namespace zarn::render
