#pragma once
// SVG documents from outside (files, downloads, icon themes) rasterized under a budget that
// holds whatever the document asks of the renderer: the renderer cannot be interrupted, so it
// runs in a fresh copy of this program, started for the one render, that is killed once it
// takes longer than the budget's time or holds more memory than the budget allows. The
// document goes to it on its standard input, the pixels come back on its standard output. A
// copy is started rather than forked: a fork of a process with threads may inherit a lock
// (malloc's, GLib's) another thread held and never get it. Every program that holds this code
// answers the renderer's role before its main runs. The application's own drawings do not
// need this and render in place.
#include <cstdint>
#include <span>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"

namespace zarn {

// The variable that starts a copy of the program as a renderer.
inline constexpr const char* kSvgRendererVariable = "ZARN_SVG_RENDERER";
// The renderer's name: its program's file beside the application's, and its argv[0].
inline constexpr const char* kSvgRendererProgram = "zarn-svg-renderer";

struct SvgBudget {
  // Wall time from the start of the renderer to its answer.
  double seconds = 5;
  // Memory of the renderer's own, besides twice the largest canvas the call may make (the
  // renderer's surface and the straightened copy).
  uint64_t bytes = uint64_t{256} << 20;
};

// What svg_rasterize gives for the document, or, past the budget, "SVG: the drawing takes
// more than S s to render" or "SVG: the drawing needs more than B bytes to render"; a renderer
// that dies or answers out of form gives "SVG: the renderer failed".
Result<RgbaPicture> svg_rasterize_bounded(std::span<const uint8_t> bytes, uint32_t raster_size,
                                          const SvgBudget& budget = {});

}  // namespace zarn
