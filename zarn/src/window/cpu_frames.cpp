#include "zarn/src/window/cpu_frames.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "zarn-base/src/allocator.h"
#include "zarn-base/src/parallelism.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/gpu/surface.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/render/cpu_boot/fill.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/render/cpu_frame_inputs.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/window/window_redraw.h"
#include "zarn/src/window/instant.h"
#include "zarn/src/window/surface_rows.h"

namespace zarn {

// Bytes made without zero-filling: a new frame's painter writes every tile of it.
struct FrameBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  size_t capacity = 0;
};

namespace {

// Grown, the first `size` bytes stay: a frame of the same row pitch keeps the tiles it shares.
void frame_bytes_resize(FrameBytes& b, size_t size) {
  if (size > b.capacity) {
    std::unique_ptr<uint8_t[]> grown = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (b.size > 0) std::memcpy(grown.get(), b.data.get(), b.size);
    b.data = std::move(grown);
    b.capacity = size;
  }
  b.size = size;
}

}  // namespace

struct CpuFramePainter {
  cpu_boot::CpuPainter painter;
  CpuFrameInputs in;
  // The last frame painted, rows of `pitch` bytes: the painter repaints only what changed in it.
  // A window's frames are painted straight into `frame`, the copy buffer that holds the last of
  // them; only a surface whose bytes go up in another order keeps `pixels` beside its copies.
  FrameBytes pixels;
  gpu::Buffer frame;
  // Kept through a rest, so that a click after it repaints a few tiles; let go after a long one.
  std::optional<WindowInstant> release_at;
  // Pictures' changed rows were taken for the painter since the device last drew.
  bool images_taken = false;
  // Copy buffers mapped again once the device has copied from them: a frame takes one instead
  // of a new megabyte or two, freed and made again at every frame of an animation.
  std::shared_ptr<std::vector<gpu::Buffer>> uploads = std::make_shared<std::vector<gpu::Buffer>>();
  // What the surface's images hold of the frames painted in place: a copy carries the rows
  // painted since its image's last frame, not the whole frame.
  SurfaceRows image_rows;
};

namespace {

// Painting threads: a few; the window's frames are small and mostly repaint a few tiles.
constexpr uint32_t kMaxPaintThreads = 4;

// A row of the copy into the surface's image: whole 256-byte blocks.
uint32_t row_pitch(uint32_t width) { return (width * 4 + 255) / 256 * 256; }

}  // namespace

bool cpu_frames_wanted(const gpu::GpuContext& ctx, const SurfaceChoice& choice, bool linear_blend) {
  if (!ctx.adapter || !ctx.device) return false;
  if (gpu::adapter_info(ctx.adapter).device_type != gpu::DeviceType::Cpu) return false;
  const gpu::SurfaceConfiguration& c = choice.config;
  const gpu::TextureFormat view = surface_view_format(choice);
  const bool bytes = c.format == gpu::TextureFormat::Bgra8Unorm || c.format == gpu::TextureFormat::Rgba8Unorm;
  // The painter blends as the renderer does only with colours stored as they arrive.
  return bytes && view == c.format && (c.usage & gpu::kTextureCopyDst) && linear_blend;
}

bool cpu_frames_wanted(const WindowGpu& g) {
  return g.renderer && cpu_frames_wanted(g.ctx, g.surface.choice, g.renderer->linear_blend);
}

namespace {

// The frame's inputs, the painting threads and the glyph fills; false for a frame the painter
// can't paint.
bool paint_prepare(std::shared_ptr<CpuFramePainter>& p, Runtime& rt, TextState& text, uint32_t width, uint32_t height,
                   const std::array<float, 4>& clear) {
  if (width == 0 || height == 0) return false;
  const Vec4 colour{clear[0], clear[1], clear[2], clear[3]};
  // As the renderer's preparation does: the first outline record brings drawing from outlines,
  // which the painter and its atlas fill do as the device's outline variant does.
  GlyphState& glyphs = text.glyphs;
  if (glyphs.text_mode_code == 0 && glyphs.atlas.outlines.used >= 2) glyphs.text_mode_code = 1;
  publish_text_mode_code(glyphs.text_mode_code);
  publish_dual_source_state(render::dual_source_blend_state());
  if (!p) p = std::make_shared<CpuFramePainter>();
  CpuFrameInputs& in = p->in;
  cpu_frame_inputs(in, rt, text, colour, width, height, true);
  // Asked before the glyphs are filled: a refused frame leaves them to the device's own fill.
  if (cpu_boot::needs_gpu(in.frame)) return false;
  // A window whose frames the painter refuses starts no painting threads.
  if (!p->painter.workers) cpu_frames_start_threads(p);
  // The fills' coverage lands in the atlas's own pages, whose rows the device's next upload
  // carries: both draws sample the same texels.
  (void)cpu_boot::cpu_atlas_fill(*p->painter.workers, text.glyphs.atlas);
  cpu_frame_inputs(in, rt, text, colour, width, height, true);
  // The device's rounding of half floats: a CPU device truncates.
  in.frame.settings.layer_rounding = 0;
  p->release_at.reset();
  return true;
}

// Paints the prepared frame into `target`, which holds the last frame the painter painted;
// `painted`, when asked, takes the rows it changed.
bool paint_into(CpuFramePainter& p, Runtime& rt, const cpu_boot::FramePixels& target, FrameRows* painted = nullptr) {
  const cpu_boot::PaintOutcome out = cpu_boot::cpu_paint_frame(p.painter, p.in.frame, target);
  if (std::holds_alternative<cpu_boot::NeedsGpu>(out)) return false;
  if (painted) {
    *painted = {};
    for (const cpu_boot::DamageRect& r : std::get<cpu_boot::PaintReport>(out).rects)
      *painted = frame_rows_joined(*painted, FrameRows{r.y0, r.y1});
  }
  // The changed rows were painted: the next frame's changes start from here.
  if (rt.painting.images) {
    for (ImageAtlasPage& page : rt.painting.images->pages) p.images_taken |= atlas_page_take_dirty(page).has_value();
  }
  return true;
}

// Copies `rows` of the frame in `up` into the same rows of `texture`.
void submit_copy(WindowGpu& g, const gpu::Buffer& up, const gpu::Texture& texture, uint32_t pitch, uint32_t width,
                 FrameRows rows) {
  gpu::buffer_unmap(up);
  gpu::CommandEncoder enc = gpu::create_command_encoder(g.ctx.device, "cpu frame");
  // One command buffer for the frame: its layouts, the copy and the present's layout.
  gpu::encoder_start_from_current_layout(enc, texture);
  const uint32_t n = rows.y1 - rows.y0;
  gpu::copy_buffer_to_texture(enc, gpu::BufferCopyLayout{up, uint64_t{rows.y0} * pitch, pitch, n},
                              gpu::TextureCopyPlace{texture, 0, 0, rows.y0}, width, n);
  gpu::encoder_ready_to_present(enc, texture);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(g.ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

// The frame painted straight into the copy buffer that holds the last one: no second copy of
// the frame in memory and none to make. The device's copy out of it, at most a frame old, is
// waited for.
bool frame_draw_in_place(std::shared_ptr<CpuFramePainter>& p, WindowGpu& g, Runtime& rt, TextState& text,
                         const gpu::Texture& texture, const std::array<float, 4>& clear, uint32_t width,
                         uint32_t height) {
  if (!paint_prepare(p, rt, text, width, height, clear)) return false;
  const uint32_t pitch = row_pitch(width);
  const size_t size = size_t{pitch} * height;
  gpu::Buffer& frame = p->frame;
  if (frame && !gpu::buffer_mapped_range(frame)) {
    gpu::device_poll(g.ctx.device, false);
    if (!gpu::buffer_mapped_range(frame)) gpu::device_poll(g.ctx.device, true);
  }
  if (!frame || gpu::buffer_size(frame) != size || !gpu::buffer_mapped_range(frame)) {
    frame = gpu::create_buffer(
        g.ctx.device, gpu::BufferDescriptor{"cpu frame", size, gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
    // A new buffer holds no frame: every tile is painted into it.
    cpu_boot::forget_painted_frame(p->painter);
    p->pixels = FrameBytes{};
    p->uploads->clear();
    surface_rows_forget(p->image_rows);
  }
  uint8_t* bytes = gpu::buffer_mapped_range(frame);
  if (!bytes || gpu::buffer_size(frame) < size) {
    frame = nullptr;
    return false;
  }
  FrameRows painted;
  if (!paint_into(*p, rt, {bytes, size, pitch, width, height}, &painted)) return false;
  FrameRows rows = surface_rows_copy(p->image_rows, texture, painted, height);
  // An image never shown holds nothing of ours, whatever the record says.
  if (!gpu::surface_texture_keep(texture)) rows = {0, height};
  submit_copy(g, frame, texture, pitch, width, rows);
  gpu::buffer_map_async(frame, [](bool) {});
  return true;
}

}  // namespace

void cpu_frames_start_threads(std::shared_ptr<CpuFramePainter>& p) {
  if (!p) p = std::make_shared<CpuFramePainter>();
  if (!p->painter.workers)
    p->painter = cpu_boot::start_painting_pool(std::clamp(available_parallelism().value_or(1), 1u, kMaxPaintThreads));
}

bool cpu_frame_paint(std::shared_ptr<CpuFramePainter>& p, Runtime& rt, TextState& text, uint32_t width,
                     uint32_t height, const std::array<float, 4>& clear) {
  if (!paint_prepare(p, rt, text, width, height, clear)) return false;
  // The painter's last frame is in these pixels from now on.
  if (p->frame) {
    p->frame = nullptr;
    cpu_boot::forget_painted_frame(p->painter);
    surface_rows_forget(p->image_rows);
  }
  const uint32_t pitch = row_pitch(width);
  const size_t size = size_t{pitch} * height;
  // A window back from a huge size gives its frame's memory back.
  if (p->pixels.capacity > 2 * size) p->pixels = FrameBytes{};
  frame_bytes_resize(p->pixels, size);
  return paint_into(*p, rt, {p->pixels.data.get(), size, pitch, width, height});
}

CpuFrameRows cpu_frame_rows(const CpuFramePainter& p) {
  if (!p.pixels.data) return {};
  const uint32_t width = p.in.frame.width, height = p.in.frame.height;
  return {p.pixels.data.get(), row_pitch(width), width, height};
}

bool cpu_frame_draw(std::shared_ptr<CpuFramePainter>& p, WindowGpu& g, Runtime& rt, TextState& text,
                    const gpu::Texture& texture, const std::array<float, 4>& clear) {
  // No wider or taller than the image, and no more rows than one copy buffer of the device
  // holds: the rows below such a frame of a huge window stay unpainted.
  const gpu::TextureDescriptor& image = gpu::texture_descriptor(texture);
  const uint32_t width = std::min(g.surface.choice.config.width, image.width);
  const uint32_t pitch = row_pitch(width);
  const uint64_t most_rows = gpu::device_limits(g.ctx.device).max_buffer_size / pitch;
  const uint32_t height =
      static_cast<uint32_t>(std::min<uint64_t>({g.surface.choice.config.height, image.height, most_rows}));
  // Bytes in the surface's own order are painted where they go up from.
  if (g.surface.choice.config.format != gpu::TextureFormat::Rgba8Unorm)
    return frame_draw_in_place(p, g, rt, text, texture, clear, width, height);
  if (!cpu_frame_paint(p, rt, text, width, height, clear)) return false;
  const size_t size = size_t{pitch} * height;
  gpu::Buffer up;
  std::vector<gpu::Buffer>& uploads = *p->uploads;
  while (!uploads.empty() && !up) {
    gpu::Buffer b = std::move(uploads.back());
    uploads.pop_back();
    if (gpu::buffer_size(b) == size && gpu::buffer_mapped_range(b)) up = std::move(b);
  }
  if (!up)
    up = gpu::create_buffer(g.ctx.device,
                            gpu::BufferDescriptor{"cpu frame", size, gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
  uint8_t* bytes = gpu::buffer_mapped_range(up);
  if (!bytes || gpu::buffer_size(up) < size) return false;
  std::memcpy(bytes, p->pixels.data.get(), size);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = bytes + size_t{y} * pitch;
    for (uint32_t x = 0; x < width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
  }
  submit_copy(g, up, texture, pitch, width, {0, height});
  gpu::buffer_map_async(up, [up, back = std::weak_ptr(p->uploads)](bool ok) {
    if (auto list = back.lock(); list && ok) list->push_back(up);
  });
  return true;
}

void cpu_frames_beside(CpuFramePainter* p, const std::function<void()>& here, const std::function<void()>& aside) {
  cpu_boot::PaintThreads* t = p ? p->painter.workers.get() : nullptr;
  if (!t || t->worker_count() == 0) {
    here();
    aside();
    return;
  }
  std::atomic<bool> taken{false};
  const std::thread::id caller = std::this_thread::get_id();
  t->run(1, [&] {
    if (std::this_thread::get_id() == caller) here();
    if (!taken.exchange(true)) aside();
  });
}

void cpu_frames_rest(CpuFramePainter* p, WindowInstant now) {
  if (!p) return;
  // One copy buffer stays for the next frame; an animation's others go.
  std::vector<gpu::Buffer>& uploads = *p->uploads;
  if (uploads.size() > 1) uploads.erase(uploads.begin() + 1, uploads.end());
  if (!p->release_at) p->release_at = instant_add(now, kCpuFramesLongRest);
  // The painting threads sleep until the next frame: what they freed goes back now.
  if (cpu_boot::PaintThreads* t = p->painter.workers.get(); t && t->worker_count() > 0)
    t->run(t->worker_count(), [] { allocator_release_thread_pages(); });
}

std::optional<WindowInstant> cpu_frames_release_at(const CpuFramePainter* p) {
  if (!p) return std::nullopt;
  return p->release_at;
}

void cpu_frames_release(CpuFramePainter* p) {
  if (!p) return;
  p->release_at.reset();
  cpu_boot::forget_painted_frame(p->painter);
  p->pixels = FrameBytes{};
  p->frame = nullptr;
  p->uploads->clear();
  surface_rows_forget(p->image_rows);
}

void cpu_frames_hand_to_device(CpuFramePainter* p, Runtime& rt) {
  if (!p) return;
  // The device draws into the surface's images now.
  surface_rows_forget(p->image_rows);
  if (!std::exchange(p->images_taken, false) || !rt.painting.images) return;
  image_atlas_mark_all_dirty(*rt.painting.images);
}

}  // namespace zarn
