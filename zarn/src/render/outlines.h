#pragma once
// The outline store's texels into the outlines texture of a Windfoil renderer: its dirty rows,
// or all of it into a taller texture (heights in powers of two) once the store outgrows it.
#include "zarn-staging/src/lib/staging_belt.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/outline/store.h"

namespace zarn::render {

void upload_outline_store(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt,
                          OutlineStore& store);

// The outlines texture's height for a store of `rows` rows.
uint32_t outline_texture_rows(uint32_t rows);

}  // namespace zarn::render
