#pragma once
// The product's wordmark: a drawing built into the program, loaded once at start through an
// image cache of its own, which the connect card shows in place of the product word.
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/src/state.h"

namespace vantorell {

// A 500 × 100 drawing.
extern const std::string_view kWordmarkSvg;
inline constexpr uint32_t kWordmarkRasterWidth = 300;

// Submits the drawing to a new image cache, to be rasterized 300 pixels wide on the cache's
// worker; `ready` runs there once the picture has its outcome. The cache itself goes at once:
// its queued job still completes.
Wordmark load_wordmark(std::function<void()> ready);

// The status word of a load as it stands: 0 usable, 1 still loading, 2 failed.
uint32_t wordmark_load_status(const Wordmark& mark);

}  // namespace vantorell
