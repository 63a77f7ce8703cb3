#include "zarn/src/tooling/headless_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_read.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/straight_alpha.h"
#include "zarn/src/tooling/crop.h"
#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/readback.h"
#include "zarn/src/tooling/record.h"
#include "zarn/src/tooling/reports.h"
#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tooling/trace_frame.h"
#include "zarn/src/tooling/trace_header.h"
#include "zarn/src/tooling/usage.h"
#include "zarn/src/window/frame_stats.h"

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

uint64_t glyph_count(const std::vector<Instance>& stream) {
  uint64_t n = 0;
  for (const Instance& i : stream) n += instance_kind(i) == InstanceKind::Glyph ? 1 : 0;
  return n;
}

struct Run {
  ToolRuntime& t;
  const ToolingArgs& args;
  const HeadlessPlan& p;
  gpu::GpuContext ctx;
  render::OffscreenTarget target;
  std::optional<render::StraightAlpha> straight;
  Readback ring;
  FrameRecorder recorder;
  OutputContext outputs;
  std::optional<TraceWriter> trace;
};

void hand_over(Run& run, ReadbackFrame f) {
  CapturedFrame c;
  c.index = f.tag.frame;
  c.dump = f.tag.dump;
  c.video = f.tag.video;
  c.snapshot = f.tag.snapshot;
  c.pixels = std::move(f.pixels);
  dispatch_frame_outputs_or_exit(run.outputs, run.recorder, std::move(c));
}

}  // namespace

std::optional<double> headless_wait_seconds(const char* value) {
  if (!value) return std::nullopt;
  std::optional<double> s = read_decimal(value);
  if (!s || !std::isfinite(*s) || *s < 0) return std::nullopt;
  return s;
}

void headless_wait_from_env() {
  if (std::optional<double> s = headless_wait_seconds(std::getenv("ZARN_HEADLESS_WAIT")))
    std::this_thread::sleep_for(std::chrono::duration<double>(*s));  // resumes after signals
}

HeadlessPlan headless_prepare(const ToolingArgs& args, LogicalSize window_size) {
  HeadlessPlan p;
  p.run_start = Clock::now();
  if (std::optional<nlohmann::json> script = read_script_json(args); script)
    log("the script's input is not replayed in this build; its frames run without it");
  Result<FramePlan> plan = resolve_snapshot_time(args, {});
  if (!plan) usage_error_exit(plan.error());
  p.plan = *plan;
  Result<FrameSize> size = headless_frame_size(args, {window_size.width, window_size.height});
  if (!size) usage_error_exit(size.error());
  p.size = *size;
  if (args.video) usage_error_exit("--video: this build cannot record video");
  return p;
}

std::vector<ToolElement> tool_elements(const Runtime& rt) {
  std::vector<ToolElement> out;
  out.reserve(rt.build.elements.size());
  for (const ElementRecord& r : rt.build.elements) {
    ToolElement e;
    e.key = r.key;
    e.path = r.key_path;
    e.role = std::string(r.role_name);
    e.frame = motion::Rect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2] - r.abs_rect[0], r.abs_rect[3] - r.abs_rect[1]};
    if (r.parent && *r.parent < rt.build.elements.size()) e.parent = uint32_t(*r.parent);
    e.excluded = r.layout_node == kNoLayoutNode;  // on its way out
    out.push_back(std::move(e));
  }
  return out;
}

void run_headless_frames(ToolRuntime& t, const ToolingArgs& args, const HeadlessPlan& p, bool straight_alpha) {
  const FramePlan& plan = p.plan;
  const uint32_t width = p.size.width, height = p.size.height;
  const double runtime_ms = ms_since(p.run_start);

  const Clock::time_point gpu_start = Clock::now();
  Result<gpu::Instance> instance = gpu::shared_gpu_instance();
  if (!instance) usage_error_exit("zarn: no GPU instance: " + instance.error());
  Result<gpu::GpuContext> ctx = gpu::pick_gpu_adapter(*instance, nullptr, 0, 0, false);
  if (!ctx) usage_error_exit("zarn: no GPU adapter: " + ctx.error());
  if (Status fits = frame_size_fits_device(p.size, gpu::device_limits(ctx->device)); !fits) usage_error_exit(fits.error());
  const gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  render::OffscreenTarget target = render::offscreen_target_new(*ctx, width, height, format);
  Run run{t, args, p, *ctx, target, std::nullopt, readback_new(*ctx, target), FrameRecorder(width, height), {}, {}};
  if (straight_alpha) run.straight = render::build_straight_alpha_pipeline(run.ctx, format, width, height);
  const double gpu_init_ms = ms_since(gpu_start);

  if (args.trace) {
    run.trace = trace_jsonl_open(*args.trace, "virtual", p.size.width_pt, p.size.height_pt, plan.fps, p.size.scale);
    run.trace->trace_all = args.trace_all;
  }
  OutputContext& o = run.outputs;
  o.width = width;
  o.height = height;
  o.snap = args.snap;
  o.out = args.out;
  o.strip = args.strip;
  o.chrome = args.chrome;
  o.scale = p.size.scale;
  o.strip_rects = strip_rects_px(args.crop_rects, p.size.scale);
  o.strip_gap = strip_gap_px(p.size.scale);
  o.first_dumped = plan.start_frame;

  const Clock::time_point loop_start = Clock::now();
  RunTimings timings;
  timings.frame_count = plan.frame_count;
  timings.last_frame = plan.last_frame;
  timings.fps = plan.fps;
  timings.gpu_init_ms = gpu_init_ms;

  for (uint64_t i = 0; i <= plan.last_frame; ++i) {
    const double time = double(i) * plan.frame_dt;
    if (args.realtime) std::this_thread::sleep_until(loop_start + std::chrono::duration_cast<Clock::duration>(
                                                                      std::chrono::duration<double>(time)));
    const Clock::time_point frame_start = Clock::now();
    headless_drain(t);
    const bool animating = tool_frame_turn(t, i == 0 ? 0 : plan.frame_dt);

    gpu::CommandEncoder encoder = gpu::create_command_encoder(run.ctx.device, "frame");
    if (run.straight) {
      draw_offscreen(t, run.ctx, encoder, run.straight->target.view, format, width, height);
      render::encode_straight_alpha_pass(*run.straight, encoder, target.view);
    } else {
      draw_offscreen(t, run.ctx, encoder, target.view, format, width, height);
    }

    const bool in_range = i >= plan.start_frame && i - plan.start_frame < plan.frame_count;
    FrameTag tag;
    tag.frame = i;
    tag.dump = in_range && (args.out || args.strip) && (i - plan.start_frame) % std::max<uint64_t>(args.every, 1) == 0;
    tag.video = in_range && run.recorder.video.has_value();
    tag.snapshot = i == plan.snap_frame && args.snap.has_value();
    const bool first_pixels = i == 0 && args.first_pixels;
    if (tag.snapshot) {
      Result<std::optional<PixelRect>> crop =
          resolve_snapshot_crop(tool_elements(*t.runtime), args, p.size.scale, width, height);
      if (!crop) usage_error_exit(crop.error());
      o.snapshot_crop = *crop;
    }
    const bool capture = tag.dump || tag.video || tag.snapshot || first_pixels;
    if (capture) {
      for (ReadbackFrame& f : readback_make_room(run.ring, run.ctx)) hand_over(run, std::move(f));
      readback_copy(run.ring, encoder, target.texture, tag);
    }
    if (t.renderer) render::gpu_submit_frame(*t.renderer, run.ctx, encoder);
    if (capture) readback_submitted(run.ring);

    const double cpu_ms = ms_since(frame_start);
    timings.frame_cpu_ms.push_back(cpu_ms);
    if (i > 0) (animating ? timings.animating_ms : timings.at_rest_ms).push_back(cpu_ms);
    if (run.trace) write_frame_trace(*run.trace, time * 1000, cpu_ms);

    if (first_pixels) {
      const Clock::time_point asked = Clock::now();
      FirstPixels fp;
      for (ReadbackFrame& f : readback_drain(run.ring, run.ctx)) {
        fp.pixel_bytes = f.pixels.size();
        if (f.tag.dump || f.tag.video || f.tag.snapshot) hand_over(run, std::move(f));
      }
      fp.frame_cpu_ms = cpu_ms;
      fp.gpu_init_ms = gpu_init_ms;
      fp.readback_ms = ms_since(asked);
      fp.headless_ms = ms_since(p.run_start);
      fp.runtime_ms = runtime_ms;
      std::printf("%s\n", first_pixels_line(fp).c_str());
      std::fflush(stdout);
    } else if (capture) {
      gpu::device_poll(run.ctx.device, false);
      while (std::optional<ReadbackFrame> f = readback_collect(run.ring, run.ctx, false)) hand_over(run, std::move(*f));
    }
    if (i == plan.snap_frame && args.chrome) std::fputs(chrome_report(tool_elements(*t.runtime), std::nullopt).c_str(), stderr);
  }

  for (ReadbackFrame& f : readback_drain(run.ring, run.ctx)) hand_over(run, std::move(f));
  Result<std::optional<std::string>> joined = join_frame_writers(run.recorder);
  if (!joined) output_error_exit(joined.error());
  gpu::device_poll(run.ctx.device, true);
  if (args.strip) {
    if (Status s = write_strip(*args.strip, o.strip_tiles, o.strip_gap, args.cols); !s) output_error_exit(s.error());
  }
  const std::vector<Instance>& stream = tool_stream(t);
  timings.wall_seconds = ms_since(loop_start) / 1000;
  timings.instances = stream.size();
  timings.layout_nodes = t.runtime->build.elements.size();
  timings.glyphs = glyph_count(stream);
  std::fputs(timing_summary(timings).c_str(), stderr);
  if (run.trace) {
    trace_finish(*run.trace);
    // Without a surface only the present summary is printed; a headless frame presents nothing.
    FrameStatsSources sources;
    sources.trace_path = run.trace->path;
    print_frame_stats(sources);
  }
}

}  // namespace zarn
