/*
 * Draws video and native surfaces into a frame and reports when their pictures were submitted and
 * finished. For each frame, renderer_prepare_surfaces uploads changed pictures and fills a slot
 * for each drawable surface, surface_renderer_draw draws a slot by its index, and
 * surface_renderer_submitted then sends the reports. A slot ties a surface to its textures, its
 * uniform buffer and the bind group naming both. Textures are cached by surface identity, so an
 * unchanged picture is not uploaded again. GPU times are optional: a frame leases a pair of
 * timestamp queries, which stays taken until its read-back ends.
 */
#include "zarn/src/render/surfaces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {

const uint32_t kVideoVert[] =
#include "video.vert.inc"
    ;
const uint32_t kVideoFrag[] =
#include "video.frag.inc"
    ;

// A frame takes two queries, one for each end of its pass, so at most 8 frames can hold a pair at
// once.
constexpr uint32_t kTimestampQueries = 16;

// Source plus destination, for colour and alpha alike: 0.25 drawn onto 0.5 leaves 0.75. Only the
// dissolve pipeline uses it.
constexpr gpu::BlendState kBlendAdd{{gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add},
                                    {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add}};

bool is_srgb(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::Rgba8UnormSrgb || f == gpu::TextureFormat::Bgra8UnormSrgb;
}

// The pipeline has no vertex buffers: surface_renderer_draw asks for 4 strip vertices, and the
// vertex stage places them from the uniform block.
gpu::RenderPipeline video_pipeline_create(const SurfaceRenderer& s, const gpu::GpuContext& ctx,
                                          gpu::TextureFormat format, bool additive) {
  gpu::RenderPipelineDescriptor d;
  d.label = "video";
  d.layout = s.pipeline_layout;
  d.vertex.module = s.module;
  d.vertex.entry_point = "vs";
  d.topology = gpu::PrimitiveTopology::TriangleStrip;
  gpu::FragmentState f;
  f.module = s.module;
  f.entry_point = "fs";
  f.targets.push_back(gpu::ColorTargetState{format, additive ? kBlendAdd : gpu::kBlendPremultipliedOver, gpu::kWriteAll});
  d.fragment = std::move(f);
  return gpu::create_render_pipeline(ctx.device, d);
}

MonotonicInstant monotonic_now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // Whole seconds and the remaining nanoseconds: 2.5 s becomes {2, 500000000}. The steady clock is
  // not moved by changes to the wall clock, so differences between two of these instants are real
  // durations.
  return {ns / 1000000000, uint32_t(ns % 1000000000)};
}

// A plane's texels into a new "video plane" texture: rows padded to 256 bytes in a mapped
// buffer, copied before the frame's own work.
gpu::Texture video_plane_upload(const gpu::GpuContext& ctx, uint32_t width, uint32_t height, gpu::TextureFormat format,
                                uint32_t texel_bytes, const std::vector<uint8_t>& bytes) {
  gpu::Texture t = gpu::create_texture(
      ctx.device, gpu::TextureDescriptor{"video plane", width, height, 1, 1, 1, format,
                                         gpu::kTextureCopyDst | gpu::kTextureBinding});
  const uint32_t row = width * texel_bytes;
  // Rounds up to the next multiple of 256: a 1000-pixel row of 4-byte texels is 4000 bytes and
  // gets a pitch of 4096, while 7680 bytes stay 7680.
  const uint32_t pitch = (row + 255) / 256 * 256;
  gpu::Buffer up = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"video plane upload", uint64_t{pitch} * height,
                                                                       gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
  uint8_t* dst = gpu::buffer_mapped_range(up);
  // The empty texture is the failure signal: upload_frame checks for it and returns null, and the
  // surface is left out of this frame.
  if (!dst || gpu::buffer_size(up) < uint64_t{pitch} * height) return gpu::Texture{};
  // Copied row by row because the source is tightly packed, `row` bytes apart, while the buffer's
  // rows are `pitch` apart. `bytes` has to hold at least row × height bytes.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(dst + size_t{y} * pitch, bytes.data() + size_t{y} * row, row);
  gpu::buffer_unmap(up);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "video plane");
  gpu::copy_buffer_to_texture(enc, gpu::BufferCopyLayout{up, 0, pitch, height}, gpu::TextureCopyPlace{t}, width, height);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  return t;
}

std::shared_ptr<SurfaceTextures> upload_frame(const gpu::GpuContext& ctx, const Arc<const SurfaceFrame>& frame) {
  auto t = std::make_shared<SurfaceTextures>();
  t->frame = frame;
  const SurfaceFrame& f = *frame;
  if (f.pixel_format == kSurfaceBgra) {
    t->plane0 = video_plane_upload(ctx, f.width, f.height, gpu::TextureFormat::Bgra8Unorm, 4, f.plane0);
    // BGRA has one plane, but the bind group layout wants a texture at binding 2 as well, so the
    // same texture fills both places.
    t->plane1 = t->plane0;
  } else {
    t->plane0 = video_plane_upload(ctx, f.width, f.height, gpu::TextureFormat::R8Unorm, 1, f.plane0);
    // The second plane holds two-byte texels at half the width and height: a 1920 × 1080 picture
    // brings 960 × 540 of them.
    t->plane1 = video_plane_upload(ctx, f.width / 2, f.height / 2, gpu::TextureFormat::Rg8Unorm, 2, f.plane1);
  }
  if (!gpu::texture_valid(t->plane0) || !gpu::texture_valid(t->plane1)) return nullptr;
  t->view0 = gpu::create_view(t->plane0);
  t->view1 = gpu::create_view(t->plane1);
  return t;
}

// The entries must follow the bindings of the layout made in surface_renderer_build. The group
// names this frame's views, so new textures need a new group even when the uniform buffer stays.
gpu::BindGroup video_frame_bind_group(const SurfaceRenderer& s, const gpu::GpuContext& ctx, const gpu::Buffer& uniforms,
                                      const SurfaceTextures& t) {
  gpu::BindGroupDescriptor d;
  d.label = "video frame";
  d.layout = s.layout;
  d.entries.push_back({0, gpu::BufferBinding{uniforms, 0, sizeof(SurfaceUniforms)}});
  d.entries.push_back({1, t.view0});
  d.entries.push_back({2, t.view1});
  d.entries.push_back({3, s.sampler});
  return gpu::create_bind_group(ctx.device, d);
}

// Takes the surface's lock itself, so it must be called without holding it;
// surface_renderer_prepare closes its own locked block first. An empty `text` clears the last
// error.
void set_error(NativeSurface& surface, std::optional<std::string> text) {
  std::lock_guard g(surface.lock);
  surface.last_error = std::move(text);
}

}  // namespace

// Places a picture of fw × fh in the draw's rect. A 1920 × 1080 picture in a 960 × 960 rect has
// the ratios 0.5 and 0.89: containing takes 0.5 and gives 960 × 540, centred 210 down, while
// covering takes 0.89 and gives about 1707 × 960, hanging over both sides by about 373.
SurfaceFit surface_fit(const VideoSurfaceDraw& d, uint32_t fw, uint32_t fh, const std::array<int8_t, 4>& o) {
  float dw = float(fw), dh = float(fh);
  // A zero first entry means that the orientation swaps the axes, so a 1920 × 1080 picture is
  // fitted as 1080 × 1920.
  if (o[0] == 0) std::swap(dw, dh);
  float scale = 1;
  if (!d.natural_size) {
    const float sx = d.rect.z / dw, sy = d.rect.w / dh;
    if (std::isnan(sy)) {
      scale = sx;
    } else {
      scale = d.cover == 1 ? std::max(sx, sy) : std::min(sx, sy);
    }
  }
  // The share of the spare room put before the picture: 0 at the start, 2 at the end, any other
  // value in the middle. When the picture is larger than the rect the spare room is negative, and
  // the same share sets how much is cut off there.
  auto factor = [](uint8_t a) { return a == 0 ? 0.0f : a == 2 ? 1.0f : 0.5f; };
  SurfaceFit f;
  f.w = scale * dw;
  f.h = scale * dh;
  f.x = d.rect.x + (d.rect.z - f.w) * factor(d.align_x);
  f.y = d.rect.y + (d.rect.w - f.h) * factor(d.align_y);
  // At natural scale, centring in an odd remainder would put the origin on a half pixel; rounding
  // lets texels line up with pixels.
  if (std::fabs(scale - 1) < 0.000001f) {
    f.x = std::round(f.x);
    f.y = std::round(f.y);
  }
  auto whole = [](float v) { return std::fabs(v - std::round(v)) < 0.001f; };
  // True only when the size is the picture's own and the origin is on whole pixels; it reaches the
  // shader as sampling[0].
  f.exact = std::fabs(f.w - dw) < 0.001f && std::fabs(f.h - dh) < 0.001f && whole(f.x) && whole(f.y);
  return f;
}

std::unique_ptr<SurfaceRenderer> surface_renderer_build(const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  auto s = std::make_unique<SurfaceRenderer>();
  gpu::BindGroupLayoutDescriptor ld;
  ld.label = "video";
  const gpu::TextureBindingLayout tex{gpu::TextureSampleType::Float, false};
  const gpu::BufferBindingLayout node{gpu::BufferBindingType::ReadOnlyStorage};
  // Binding 0 is a read-only storage buffer, which is why the "video node" buffers are created
  // with storage usage.
  ld.entries = {{0, gpu::kStageVertex | gpu::kStageFragment, node},
                {1, gpu::kStageFragment, tex},
                {2, gpu::kStageFragment, tex},
                {3, gpu::kStageFragment, gpu::SamplerBindingLayout{true}}};
  s->layout = gpu::create_bind_group_layout(ctx.device, ld);
  s->pipeline_layout = gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"video", {s->layout}});
  gpu::ShaderModuleDescriptor sm;
  sm.label = "video";
  sm.entries.push_back({"vs", gpu::kStageVertex, kVideoVert});
  sm.entries.push_back({"fs", gpu::kStageFragment, kVideoFrag});
  s->module = gpu::create_shader_module(ctx.device, sm);
  s->pipelines.emplace_back(format, video_pipeline_create(*s, ctx, format, false));
  gpu::SamplerDescriptor sd;
  sd.label = "video linear";
  sd.mag = sd.min = gpu::FilterMode::Linear;
  s->sampler = gpu::create_sampler(ctx.device, sd);
  // Settled by the format given at build; formats added later leave it alone. Each uniform block
  // takes its color[2] from it.
  s->not_srgb = !is_srgb(format);
  // Without the device feature the pool stays null, no lease is ever taken, and reports go out
  // without GPU times.
  if (gpu::device_features(ctx.device) & gpu::kFeatureTimestampQuery) {
    s->timestamps = std::make_shared<TimestampPool>();
    s->timestamps->queries =
        gpu::create_query_set(ctx.device, gpu::QuerySetDescriptor{"video frame timestamps", kTimestampQueries});
    // Only even indices are listed, 0 to 14; each stands for itself and the query after it.
    for (uint32_t i = 0; i < kTimestampQueries; i += 2) s->timestamps->free.push_back(i);
  }
  return s;
}

void surface_renderer_add_format(SurfaceRenderer& s, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  // Adding a format that is already there does nothing, so callers may ask on each frame.
  for (const auto& [f, p] : s.pipelines)
    if (f == format) return;
  s.pipelines.emplace_back(format, video_pipeline_create(s, ctx, format, false));
}

// The pair returns to the pool only when the last holder lets go, be it the renderer or a pending
// read-back, so no later frame overwrites ticks that are still to be read.
TimestampLease::~TimestampLease() {
  std::lock_guard g(pool->lock);
  pool->free.push_back(index);
}

void surface_renderer_prepare(SurfaceRenderer& s, const gpu::GpuContext& ctx, std::span<const VideoSurfaceDraw> draws,
                              uint32_t width, uint32_t height) {
  // The last frame lets go of its lease (a read-back of its ticks may still hold it); this
  // frame takes one when a surface listens.
  s.lease.reset();
  s.timestamps_written = false;
  if (s.timestamps) {
    const bool listens = std::any_of(draws.begin(), draws.end(), [](const VideoSurfaceDraw& d) {
      std::lock_guard g(d.surface->lock);
      return bool(d.surface->listener);
    });
    // TimestampLease's destructor takes this same lock, so the previous lease had to be dropped
    // before this point. With no pair free the frame simply goes untimed.
    std::unique_lock g(s.timestamps->lock);
    if (listens && !s.timestamps->free.empty()) {
      const uint32_t index = s.timestamps->free.back();
      s.timestamps->free.pop_back();
      g.unlock();
      s.lease = std::make_shared<TimestampLease>(s.timestamps, index);
    }
  }
  // Textures of a surface that no draw names any more are dropped, so a surface that returns after
  // a frame's absence is uploaded again.
  std::erase_if(s.textures, [&](const auto& kv) {
    return std::none_of(draws.begin(), draws.end(),
                        [&](const VideoSurfaceDraw& d) { return native_surface_identity(*d.surface) == kv.first; });
  });
  const uint32_t limit = gpu::device_limits(ctx.device).max_texture_dimension_2d;
  size_t slots = 0;
  for (const VideoSurfaceDraw& d : draws) {
    if (!d.surface) continue;
    NativeSurface& surface = *d.surface;
    const uint64_t id = native_surface_identity(surface);
    Arc<const SurfaceFrame> frame;
    bool mirrored = false;
    {
      // Picture and mirroring are read together under the lock; the upload then works from the
      // held frame without blocking whoever sets the next one.
      std::lock_guard g(surface.lock);
      frame = surface.current;
      mirrored = surface.mirrored;
    }
    if (!frame) {
      s.textures.erase(id);
      continue;
    }
    // Written as a negated comparison so that NaN is skipped too. Such a draw takes no slot, but
    // textures already held for its surface stay for when it has an area again.
    if (!(d.rect.z > 0) || !(d.rect.w > 0)) continue;
    std::shared_ptr<SurfaceTextures>& held = s.textures[id];
    // Two draws of one surface share an upload: the second finds the textures of the same frame
    // already in the map.
    if (!held || held->frame != frame) {
      if (frame->width > limit || frame->height > limit) {
        set_error(surface, "video dimensions exceed this GPU device's texture limit");
        // Erasing leaves `held` dangling, so the loop must go on at once. Nothing is cached, so
        // the next preparation tries this surface again.
        s.textures.erase(id);
        continue;
      }
      held = upload_frame(ctx, frame);
      if (!held) {
        s.textures.erase(id);
        continue;
      }
      ++s.uploads;
      set_error(surface, std::nullopt);
    }
    // A copy of the pointer, not the map's reference: the slot keeps its textures alive even if a
    // later draw of the same surface puts a newer frame in the map.
    const std::shared_ptr<SurfaceTextures> textures = held;
    const SurfaceFit fit = surface_fit(d, frame->width, frame->height, frame->orientation);
    SurfaceUniforms u;
    u.viewport[0] = float(width);
    u.viewport[1] = float(height);
    const float node[4] = {d.rect.x, d.rect.y, d.rect.z, d.rect.w};
    std::copy(node, node + 4, u.node);
    const float image[4] = {fit.x, fit.y, fit.w, fit.h};
    std::copy(image, image + 4, u.image);
    const float radii[4] = {d.radii.x, d.radii.y, d.radii.z, d.radii.w};
    std::copy(radii, radii + 4, u.radii);
    const float clip[4] = {d.clip.x, d.clip.y, d.clip.z, d.clip.w};
    std::copy(clip, clip + 4, u.clip);
    const uint32_t fade[4] = {d.fade.x, d.fade.y, d.fade.z, d.fade.w};
    std::copy(fade, fade + 4, u.fade);
    u.color[0] = frame->pixel_format == kSurfaceBgra ? 0.0f : frame->pixel_format == kSurfaceNv12Limited ? 1.0f : 2.0f;
    u.color[1] = frame->matrix == kMatrixBt709 ? 1.0f : 0.0f;
    // A target that is not sRGB takes precedence: the value is then 2 whatever the picture's
    // transfer is.
    u.color[2] = s.not_srgb ? 2.0f : frame->transfer == kTransferBt709 ? 1.0f : 0.0f;
    u.color[3] = d.opacity;
    u.sampling[0] = fit.exact ? 1.0f : 0.0f;
    u.sampling[1] = float(frame->width);
    u.sampling[2] = float(frame->height);
    u.sampling[3] = mirrored ? 1.0f : 0.0f;
    for (int k = 0; k < 4; ++k) u.orient[k] = float(frame->orientation[k]);

    // A slot is reused when it showed the same surface or the same textures last time. Playing
    // video therefore keeps its uniform buffer and remakes only the bind group, and a still
    // picture keeps both.
    if (slots < s.prepared.size() &&
        (s.prepared[slots].surface == d.surface || s.prepared[slots].textures == textures)) {
      PreparedSurface& p = s.prepared[slots];
      if (p.textures != textures) p.group = video_frame_bind_group(s, ctx, p.uniforms, *textures);
      p.surface = d.surface;
      p.textures = textures;
    } else {
      PreparedSurface p;
      p.surface = d.surface;
      p.textures = textures;
      p.uniforms = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"video node", sizeof(SurfaceUniforms),
                                                                       gpu::kBufferStorage | gpu::kBufferCopyDst, false});
      p.group = video_frame_bind_group(s, ctx, p.uniforms, *textures);
      if (slots < s.prepared.size()) {
        s.prepared[slots] = std::move(p);
      } else {
        s.prepared.push_back(std::move(p));
      }
    }
    PreparedSurface& p = s.prepared[slots];
    // Skipped draws take no slot, so slot numbers can run behind the draws; this index ties a slot
    // back to its place in the instance stream.
    p.instance_index = d.stream_index;
    p.drawn = false;
    // The block is kept beside the buffer so that renderer_prepare_surfaces can change the
    // viewport and write it again without redoing the fit.
    p.block = u;
    gpu::queue_write_buffer(ctx.device, p.uniforms, 0, &p.block, sizeof p.block);
    ++slots;
  }
  // Drops the slots left over from a frame that showed more surfaces.
  s.prepared.resize(slots);
}

void surface_renderer_draw(SurfaceRenderer& s, gpu::RenderPass& pass, uint32_t slot, gpu::TextureFormat format,
                           bool dissolve) {
  if (slot >= s.prepared.size()) fatal("a surface slot past the prepared ones");
  PreparedSurface& p = s.prepared[slot];
  // Only slots marked here are reported by surface_renderer_submitted; preparing clears the mark.
  p.drawn = true;
  const gpu::RenderPipeline* pipeline = nullptr;
  if (dissolve) {
    // The dissolve pipeline is made for kLayerFormat alone, so `format` is not consulted and the
    // pass must draw into a target of that format.
    if (!s.dissolve) fatal("prepared dissolve surface");
    pipeline = &s.dissolve;
  } else {
    for (const auto& [f, pl] : s.pipelines)
      if (f == format) pipeline = &pl;
    if (!pipeline) fatal("SurfaceRenderer::add_format first");
  }
  gpu::pass_set_pipeline(pass, *pipeline);
  gpu::pass_set_bind_group(pass, 0, p.group);
  gpu::pass_draw(pass, 4, 1, 0, 0);
}

std::optional<gpu::TimestampWrites> surface_renderer_frame_timestamps(SurfaceRenderer& s) {
  if (!s.lease || s.prepared.empty()) return std::nullopt;
  // Handing out the writes counts as using them: surface_renderer_submitted reads the queries back
  // only when this is set, so the result has to go into the frame's pass.
  s.timestamps_written = true;
  return gpu::TimestampWrites{s.lease->pool->queries, s.lease->index, s.lease->index + 1};
}

namespace {

// Holds the surface by shared pointer, so it outlives the wait for the GPU even if its owner lets
// go.
struct Sent {
  std::shared_ptr<NativeSurface> surface;
  FrameReport report;
};
using SentReports = std::shared_ptr<std::vector<Sent>>;

// Completes the reports already sent at submission and sends them a second time. Without `gpu`
// their GPU fields stay as they were.
void deliver_completed(const SentReports& sent, MonotonicInstant done, std::optional<std::array<double, 2>> gpu) {
  for (Sent& e : *sent) {
    e.report.completed = done;
    if (gpu) {
      e.report.gpu_begin = (*gpu)[0];
      e.report.gpu_end = (*gpu)[1];
    }
    native_surface_report(*e.surface, e.report);
  }
}

// Once the frame's work is done: its two ticks are resolved and read back, and the reports go
// out with them as seconds on the GPU's clock. The lease is held until then.
void timestamps_read_back(const gpu::Device& device, SentReports sent, std::shared_ptr<TimestampLease> lease) {
  // Taken first, so that the time spent resolving and mapping the ticks does not count as part of
  // the frame.
  const MonotonicInstant done = monotonic_now();
  // The period is in nanoseconds: at 40 ns a tick, 25,000,000 ticks make 1 second.
  const double seconds_per_tick = double(gpu::queue_timestamp_period(device)) * 1e-9;
  // Two 64-bit ticks make 16 bytes. They are resolved into this buffer and copied to the second,
  // which is the one that can be mapped.
  gpu::Buffer resolved = gpu::create_buffer(
      device, gpu::BufferDescriptor{"video timestamps", 16, gpu::kBufferQueryResolve | gpu::kBufferCopySrc});
  gpu::Buffer readback = gpu::create_buffer(
      device, gpu::BufferDescriptor{"video timestamp readback", 16, gpu::kBufferMapRead | gpu::kBufferCopyDst});
  gpu::CommandEncoder enc = gpu::create_command_encoder(device, "video timestamps");
  gpu::resolve_query_set(enc, lease->pool->queries, lease->index, 2, resolved, 0);
  gpu::copy_buffer_to_buffer(enc, resolved, 0, readback, 0, 16);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(device, std::span<const gpu::CommandBuffer>(&cb, 1));
  // The captured lease keeps the query pair out of the pool until this callback is gone. A failed
  // mapping still delivers the reports, only without GPU times.
  gpu::buffer_map_async(readback, [sent, lease, readback, resolved, done, seconds_per_tick](bool mapped) {
    std::optional<std::array<double, 2>> gpu;
    if (mapped) {
      uint64_t ticks[2];
      std::memcpy(ticks, gpu::buffer_mapped_range(readback), sizeof ticks);
      gpu::buffer_unmap(readback);
      // Ticks that run backwards, or an end of zero, are treated as no measurement.
      if (ticks[1] >= ticks[0] && ticks[1] != 0)
        gpu = std::array<double, 2>{double(ticks[0]) * seconds_per_tick, double(ticks[1]) * seconds_per_tick};
    }
    deliver_completed(sent, done, gpu);
  });
}

}  // namespace

void surface_renderer_submitted(SurfaceRenderer& s, const gpu::GpuContext& ctx) {
  auto sent = std::make_shared<std::vector<Sent>>();
  const MonotonicInstant now = monotonic_now();
  for (const PreparedSurface& p : s.prepared) {
    if (!p.drawn) continue;
    FrameReport r;
    r.submitted = now;
    r.frame_value = p.textures && p.textures->frame ? p.textures->frame->value : 0;
    sent->push_back({p.surface, r});
  }
  if (sent->empty()) return;
  // Sent before the completion callback is registered, so each surface hears of the submission
  // first and nothing changes `sent` while this loop reads it.
  for (const Sent& e : *sent) native_surface_report(*e.surface, e.report);
  if (s.lease && s.timestamps_written) {
    // The device keeps its callbacks: a strong reference here would keep it alive by itself.
    std::weak_ptr<gpu::DeviceObj> device = ctx.device;
    // The callback shares the lease, so the next preparation can drop its own without freeing the
    // pair. If the work failed or the device is gone, the reports still go out without GPU times.
    gpu::queue_on_submitted_work_done(ctx.device, [device, sent, lease = s.lease](bool ok) {
      if (const gpu::Device d = device.lock(); ok && d) return timestamps_read_back(d, sent, lease);
      deliver_completed(sent, monotonic_now(), std::nullopt);
    });
    return;
  }
  // The queries were not written into the frame's pass: the reports carry no GPU times.
  gpu::queue_on_submitted_work_done(ctx.device, [sent](bool) { deliver_completed(sent, monotonic_now(), std::nullopt); });
}

void renderer_prepare_surfaces(Renderer& r, const gpu::GpuContext& ctx, std::span<const VideoSurfaceDraw> draws,
                               uint32_t width, uint32_t height) {
  if (!r.surfaces) {
    // Nothing is built until a surface is shown. Once built, even an empty frame goes through the
    // preparation, which lets go of old textures, slots and the lease.
    if (draws.empty()) return;
    r.surfaces = surface_renderer_build(ctx, r.format);
    for (const auto& [f, p] : r.pipeline_cache) surface_renderer_add_format(*r.surfaces, ctx, f);
  }
  SurfaceRenderer& s = *r.surfaces;
  surface_renderer_add_format(s, ctx, r.format);
  surface_renderer_prepare(s, ctx, draws, width, height);
  if (s.prepared.empty()) return;
  // A surface inside a layer with a target of its own is drawn into that target.
  const LayerState& L = r.layers;
  bool into_layers = false, additive = false;
  for (PreparedSurface& p : s.prepared) {
    int32_t inner = -1;
    // The last scope that matches wins, which is the innermost one as long as parents come before
    // their children. The start is exclusive and the end inclusive: a scope from 4 to 9 holds
    // records 5 to 9.
    for (uint32_t i = 0; i < L.scopes.size(); ++i)
      if (L.scopes[i].start < p.instance_index && p.instance_index <= L.scopes[i].end) inner = int32_t(i);
    // Climbs from the innermost scope to the nearest one that is rendered or cached and has a
    // slot. If none is found, the block keeps the frame's own size as its viewport.
    for (int32_t i = inner; i >= 0; i = L.scopes[i].parent) {
      if (i >= int32_t(L.plans.size())) break;
      const ScopePlan& plan = L.plans[i];
      if ((plan.mode != PlanMode::Render && plan.mode != PlanMode::Cached) || i >= int32_t(L.slots.size()) ||
          !L.slots[i])
        continue;
      // The surface is now measured against the layer's target: its size first, then its origin.
      // The buffer was already written with the frame's size, so it is written again.
      p.block.viewport[0] = plan.size[0];
      p.block.viewport[1] = plan.size[1];
      p.block.viewport[2] = plan.origin[0];
      p.block.viewport[3] = plan.origin[1];
      gpu::queue_write_buffer(ctx.device, p.uniforms, 0, &p.block, sizeof p.block);
      into_layers = true;
      additive = additive || L.scopes[i].additive;
      break;
    }
  }
  if (into_layers) surface_renderer_add_format(s, ctx, kLayerFormat);
  // Made the first time a surface lands in an additive scope's target, and before drawing, because
  // surface_renderer_draw is fatal without it.
  if (additive && !s.dissolve) s.dissolve = video_pipeline_create(s, ctx, kLayerFormat, true);
}

}  // namespace zarn::render
