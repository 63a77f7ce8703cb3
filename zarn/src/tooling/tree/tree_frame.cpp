/*
 * Takes a tree document to pixels in steps: tree_frame_new checks the size and wires a Runtime to
 * the frame's own text and root, tree_frame_paint runs a turn that fills the instance stream, and
 * the GPU or CPU function rasterizes the result. Paint before calling either rasterizer, because
 * both read what the last turn left in the runtime. The runtime points into the TreeFrame, so the
 * frame must stay at its heap address.
 */
#include "zarn/src/tooling/tree/tree_frame.h"

#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/cpu_frame.h"
#include "zarn/src/tooling/frame_size.h"

namespace zarn {

Result<std::unique_ptr<TreeFrame>> tree_frame_new(TreeDocument doc, float scale) {
  if (!std::isfinite(scale) || scale <= 0) return error("the scale must be a number above 0");
  // Sides are rounded to the nearest pixel: 100.4 points at scale 2 make 201.
  const double w = std::round(double(doc.viewport_w) * scale), h = std::round(double(doc.viewport_h) * scale);
  if (!(w >= 1 && h >= 1 && w <= kMaxFrameSide && h <= kMaxFrameSide)) {
    return error("a frame of " + std::to_string(int64_t(w)) + "x" + std::to_string(int64_t(h)) +
                 " pixels cannot be rendered (each side 1 to " + std::to_string(kMaxFrameSide) + ")");
  }
  auto f = std::make_unique<TreeFrame>();
  f->width = uint32_t(w);
  f->height = uint32_t(h);
  f->root = std::move(doc.root);
  f->text = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
  f->text.locale.reset();  // the same line breaks whatever the environment says
  Runtime& rt = f->rt;
  rt.build.text = &f->text;
  rt.request.viewport_w = doc.viewport_w;
  rt.request.viewport_h = doc.viewport_h;
  rt.request.scale = scale;
  rt.request.caption.caption_mode = 2;  // no window frame
  // Colours reach both rasterizers sRGB-encoded and blend as stored: the one way the CPU paints.
  rt.painting.linear_blend = true;
  const El* root = &f->root;
  // The tree is returned as a copy, so the root stays whole for a later turn.
  rt.request.root_view = [root](void*, ViewCx&) { return *root; };
  return f;
}

const std::vector<Instance>& tree_frame_paint(TreeFrame& f) {
  f.rt.rebuild_needed = true;
  frame_turn(f.rt, 0, 0);
  return tree_frame_stream(f);
}

// The reference points into the frame, so it must not outlive it, and a later paint can change
// what it shows.
const std::vector<Instance>& tree_frame_stream(const TreeFrame& f) { return f.rt.painting.paint->stream.instances; }

Result<FrameBytes> tree_frame_gpu(TreeFrame& f, const gpu::GpuContext& ctx, std::optional<render::Renderer>& renderer) {
  using namespace render;
  // Checked before anything is created, so a frame that is too large leaves the caller's renderer
  // as it was.
  if (Status fits = offscreen_target_fits(gpu::device_limits(ctx.device), f.width, f.height); !fits)
    return error("a frame of " + std::to_string(f.width) + "x" + std::to_string(f.height) + " pixels: " + fits.error());
  // The renderer is made for the same texture format as the target below; the two have to agree.
  if (!renderer) renderer = renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm);
  Renderer& r = *renderer;
  r.linear_blend = true;
  OffscreenTarget target = offscreen_target_new(ctx, f.width, f.height, gpu::TextureFormat::Rgba8Unorm);
  // The image atlas and the instances are uploaded before the pass is recorded, and the pixels are
  // read back only after the submit.
  upload_image_atlas(r, ctx, *f.rt.painting.images);
  renderer_prepare(r, ctx, f.text.glyphs, tree_frame_stream(f), f.width, f.height);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
  const float clear[4] = {f.clear.x, f.clear.y, f.clear.z, f.clear.w};
  render_frame_clear(r, enc, target.view, clear);
  gpu_submit_frame(r, ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(ctx, target);
  if (!px) return error(px.error());
  return std::move(*px);
}

Result<FrameBytes> tree_frame_cpu(TreeFrame& f, cpu_boot::CpuPainter& painter) {
  return runtime_frame_cpu(f.rt, f.text, f.clear, f.width, f.height, painter);
}

}  // namespace zarn
