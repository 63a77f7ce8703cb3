#pragma once
// One frame of a tree document through the window runtime, headless: a frame turn builds,
// commits and lays the tree out, the paint build with the content painter writes the instance
// stream, and either the GPU renderer (into an offscreen target) or the CPU frame painter
// rasterizes it. Text uses the built-in Inter faces for every family, so a picture does not
// depend on the fonts a machine has.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tooling/pixels.h"
#include "zarn/src/tooling/tree/tree_json.h"

namespace zarn {

struct TreeFrame {
  Runtime rt;
  TextState text;
  El root;
  uint32_t width = 0, height = 0;  // device px
  Vec4 clear{1, 1, 1, 1};          // linear, premultiplied: an opaque white page
};

// Fails for a frame no target can hold (a side below 1 or above 16384 device pixels).
Result<std::unique_ptr<TreeFrame>> tree_frame_new(TreeDocument doc, float scale);

// One frame turn: the tree is built, committed, laid out and painted; answers the stream.
const std::vector<Instance>& tree_frame_paint(TreeFrame& f);
const std::vector<Instance>& tree_frame_stream(const TreeFrame& f);

// Rasterizes the last painted stream: RGBA rows, top first, straight alpha. The renderer is
// made on the first call and kept, with what its atlases hold.
Result<FrameBytes> tree_frame_gpu(TreeFrame& f, const gpu::GpuContext& ctx, std::optional<render::Renderer>& renderer);
// Every tile is painted afresh. Fails with the reason for a stream the CPU cannot paint.
Result<FrameBytes> tree_frame_cpu(TreeFrame& f, cpu_boot::CpuPainter& painter);

}  // namespace zarn
