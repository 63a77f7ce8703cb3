#pragma once
// The image atlas on the GPU: one texture and one group-0 bind group per page of the image
// code's atlas, made, remade at a new size and dropped as the pages change, and kept up to date
// from their dirty rows through the staging belt. Once per frame, before the preparation.
#include "zarn/src/gpu/context.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

void upload_image_atlas(Renderer& r, const gpu::GpuContext& ctx, ImageAtlas& atlas);

}  // namespace zarn::render
