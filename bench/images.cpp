// The picture paths that run per picture or per frame: mip chains of a decoded picture (on the
// image workers, once per still and per animation frame), a PNG decode to level-0 pixels, the
// draw of an unchanged picture into the image atlas (per picture per frame on the UI thread),
// the BLAKE3 of a picture key and the PNG of a --snap window (once per run, on its way out).
#include <benchmark/benchmark.h>

#include "zarn-base/src/blake3.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/image/decode.h"
#include "zarn/src/image/mips.h"
#include "zarn/src/image/png_encode.h"

using namespace zarn;

namespace {

std::vector<uint8_t> gradient(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = uint8_t(128 + (x + y) % 128);
    }
  }
  return px;
}

void MipChain(benchmark::State& state) {
  const uint32_t side = uint32_t(state.range(0));
  const std::vector<uint8_t> px = gradient(side, side);
  for (auto _ : state) benchmark::DoNotOptimize(mip_chain_build(side, side, px));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(MipChain)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void DecodePng(benchmark::State& state) {
  const uint32_t side = uint32_t(state.range(0));
  Result<std::string> png = png_encode(RgbaPicture{side, side, gradient(side, side)});
  const std::vector<uint8_t> bytes(png->begin(), png->end());
  for (auto _ : state) benchmark::DoNotOptimize(image_decode_raster(bytes));
}
BENCHMARK(DecodePng)->Arg(512)->Unit(benchmark::kMillisecond);

// A window at scale 2, 760 × 520 points: a flat ground with a band of detail, as a snapshot is.
void EncodePng(benchmark::State& state) {
  const uint32_t w = 1520, h = 1040;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 30, px[i + 1] = 31, px[i + 2] = 34, px[i + 3] = 255;
  const std::vector<uint8_t> band = gradient(w, 200);
  std::copy(band.begin(), band.end(), px.begin() + size_t(w) * 4 * 400);
  const RgbaPicture picture{w, h, px};
  for (auto _ : state) benchmark::DoNotOptimize(png_encode(picture));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond);

void AtlasDrawUnchanged(benchmark::State& state) {
  ImageAtlas atlas;
  std::vector<Pixels> pictures;
  for (int i = 0; i < 100; ++i) {
    Pixels p = pixels_new();
    Result<DecodedImage> d = mip_chain_build(64, 64, gradient(64, 64));
    pixels_install_decoded(p, std::make_shared<const DecodedImage>(std::move(*d)));
    pictures.push_back(p);
  }
  for (auto _ : state) {
    for (const Pixels& p : pictures) benchmark::DoNotOptimize(pixels_frame_for_draw(atlas, p, 48, 48, true, 0));
    image_atlas_end_frame(atlas);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(AtlasDrawUnchanged);

void Blake3Hash(benchmark::State& state) {
  const std::vector<uint8_t> bytes(size_t(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(blake3(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(Blake3Hash)->Arg(1172)->Arg(1 << 20);

}  // namespace
