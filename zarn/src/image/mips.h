#pragma once
// Mip chains: a straight-alpha RGBA picture becomes premultiplied, sRGB-encoded levels down to
// 1 x 1, filtered in linear light, each byte the nearest sRGB code of its linear value.
#include <array>
#include <cstdint>
#include <span>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

struct MipSrgbTables {
  // Linear value of each code.
  std::array<float, 256> decode;
  // Linear value halfway (in encoded terms) between code k and k + 1; the last is infinite.
  std::array<float, 256> threshold;
  // For i / 4096: how many thresholds lie at or below it.
  std::array<uint8_t, 4097> index;
};

// Built once per process on first use; read-only afterwards.
const MipSrgbTables& mip_srgb_tables();

// The nearest sRGB code of a linear value in [0, 1].
uint8_t mip_srgb_encode(float v);

// Fails with "RGBA image dimensions or byte length are invalid" unless both sides lie in
// 1..=8192 and the bytes hold exactly width * height pixels.
Result<DecodedImage> mip_chain_build(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace zarn
