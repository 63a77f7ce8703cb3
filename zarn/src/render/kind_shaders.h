#pragma once
// The uber fragment stage compiled at build time for fixed sets of kinds. A CPU device runs
// the stage's front end over all of its code for every pipeline, whatever the constant that
// names the kinds leaves out; the code made for those kinds alone compiles several times
// faster and draws with the same arithmetic.
#include <cstdint>
#include <span>

#include "zarn/src/gpu/descriptors.h"

namespace zarn::render {

enum class UberVariant : uint8_t { Plain, Outline, Subpixel };

// The variant's code for exactly `kinds` (a bit each); empty where the build made none.
std::span<const uint32_t> uber_kinds_code(UberVariant variant, uint32_t kinds);

// Adds to an uber module the variant's fragment entries for fixed kinds.
void add_uber_kinds_entries(gpu::ShaderModuleDescriptor& module, UberVariant variant);

// Points a fragment stage of an uber module that add_uber_kinds_entries filled at the code
// for `kinds`: the entry made for them where the build made one, else the whole stage with
// the constant that names them.
void uber_fragment_for_kinds(gpu::FragmentState& fragment, uint32_t kinds);
// The same for every kind: the whole stage.
void uber_fragment_for_every_kind(gpu::FragmentState& fragment);

}  // namespace zarn::render
