#pragma once
// The Gaussian blur of a layer target, in place after its contents are rendered: two
// separable passes with bilinear taps, or, for wide blurs, an exact area prefilter to at most
// an eighth of the size, the two passes there and a scale back.
#include <array>
#include <cstdint>

#include "zarn-staging/src/lib/staging_belt.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

inline constexpr uint32_t kMaxGaussianTaps = 128;

// One pass's uniforms, as the shader reads them.
struct GaussianUniforms {
  float config[4] = {0, 0, 0, 0};   // source width, height, axis or mode, tap count
  float mapping[4] = {1, 1, 0, 0};
  float taps[kMaxGaussianTaps][4] = {};  // offset in texels, weight
};
static_assert(sizeof(GaussianUniforms) == 2080);

// The taps along one axis for sigma `s` (pixels of the full picture) at `q` full texels per
// texel of the picture blurred; writes them into u and answers their count.
uint32_t gaussian_taps(float s, float q, GaussianUniforms& u);

// The reduced size a blur of sigma `s` runs at over a w × h picture.
std::array<uint32_t, 2> gaussian_reduced_size(float s, uint32_t w, uint32_t h);

// Makes the blur pipelines once.
void ensure_gaussian_pipelines(Renderer& r, const gpu::GpuContext& ctx);

// Makes the target's blur resources when missing and writes its uniforms when sigma, size or
// blending changed.
void prepare_layer_blur(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt, LayerTarget& t,
                        float sigma, uint32_t width, uint32_t height, bool additive);

// The passes, after the target's contents were rendered.
void run_layer_blur(Renderer& r, gpu::CommandEncoder& encoder, LayerTarget& t);

}  // namespace zarn::render
