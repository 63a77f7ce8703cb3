#include "zarn/src/tooling/headless_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_read.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/straight_alpha.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/image/background_spawn.h"
#include "zarn/src/image/png_encode.h"
#include "zarn-base/src/output_file.h"
#include "zarn/src/runtime/paint/help_bubble.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/cpu_boot_run.h"
#include "zarn/src/tooling/frame_hook.h"
#include "zarn/src/tooling/window_frame_motion.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/interaction/rebuild_elements.h"
#include "zarn/src/telemetry/export.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/rollup.h"
#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/tooling/crop.h"
#include "zarn/src/tooling/element_tree.h"
#include "zarn/src/tooling/gate_frame.h"
#include "zarn/src/tooling/overlay.h"
#include "zarn/src/tooling/replay.h"
#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/readback.h"
#include "zarn/src/tooling/thread_warm.h"
#include "zarn/src/tooling/record.h"
#include "zarn/src/tooling/reports.h"
#include "zarn/src/tooling/run_end.h"
#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tooling/script_microphone.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tool_core/trace_frame.h"
#include "zarn/src/tool_core/trace_header.h"
#include "zarn/src/tool_core/usage.h"
#include "zarn/src/tooling/video_writer.h"
#include "zarn/src/tooling/virtual_desktop/window.h"
#include "zarn/src/video/player.h"
#include "zarn/src/window/cpu_frames.h"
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

// What the run draws with, made on a worker while the first frame is built.
struct HeadlessGpu {
  gpu::GpuContext ctx;
  std::optional<render::Renderer> renderer;  // unless the tool runtime has one
  render::OffscreenTarget target;
  Readback ring;
  std::optional<render::StraightAlpha> straight;
  double init_ms = 0;
  // A CPU adapter, whose pictures the CPU painter paints: neither the device nor its renderer,
  // pipelines and targets are made until the device draws.
  bool cpu_paints = false;
};

struct HeadlessGpuAsk {
  GpuRequirements needs;
  FrameSize size;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  size_t slots = 1;
  bool renderer = true;
  bool straight_alpha = false;
  bool cpu_snap = false;  // the run's one picture may be painted on the CPU
  // Told whether the adapter the device is made on is a CPU one, before the device is made;
  // false where none is chosen.
  std::shared_ptr<std::promise<bool>> cpu_adapter;
};

// Tells the first answer only: a later adapter, tried when the first one's device failed, is
// judged once its device is made.
struct AdapterTold {
  std::shared_ptr<std::promise<bool>> promise;
  bool told = false;
  void tell(bool cpu) {
    if (promise && !std::exchange(told, true)) promise->set_value(cpu);
  }
};

// The pipelines, the target and its read-back.
void headless_gpu_draws(HeadlessGpu& g, const HeadlessGpuAsk& ask) {
  // First, so that the driver compiles the pipelines while the targets are made.
  if (g.renderer && g.renderer->pipelines_held) {
    render::renderer_start_held(*g.renderer, g.ctx);
  } else if (ask.renderer) {
    g.renderer = render::renderer_new_ahead(g.ctx, ask.format);
  }
  g.target = render::offscreen_target_new(g.ctx, ask.size.width, ask.size.height, ask.format);
  g.ring = readback_new(g.ctx, g.target, ask.slots);
  if (ask.straight_alpha)
    g.straight = render::build_straight_alpha_pipeline(g.ctx, ask.format, ask.size.width, ask.size.height);
}

// The failures are the run's option errors, in the words the run ends with.
Result<HeadlessGpu> headless_gpu_make(const HeadlessGpuAsk& ask) {
  const Clock::time_point start = Clock::now();
  AdapterTold told{ask.cpu_adapter};
  // Whatever way this ends, the run waiting for the answer gets one.
  struct TellAtEnd {
    AdapterTold& t;
    ~TellAtEnd() { t.tell(false); }
  } tell_at_end{told};
  Result<gpu::Instance> instance = gpu::shared_gpu_instance();
  if (!instance) return error("zarn: no GPU instance: " + instance.error());
  auto trying = [&](const gpu::AdapterInfo& a) { told.tell(a.device_type == gpu::DeviceType::Cpu); };
  const uint64_t native = ask.needs.native_features;
  Result<gpu::GpuContext> ctx = ask.cpu_snap ? gpu::pick_gpu_adapter_cpu_later(*instance, native, ask.needs.features, trying)
                                             : gpu::pick_gpu_adapter(*instance, nullptr, native, ask.needs.features, false, trying);
  if (!ctx) return error("zarn: no GPU adapter: " + ctx.error());
  // The limits a device on the adapter has, made or not.
  const gpu::Limits limits =
      ctx->device ? gpu::device_limits(ctx->device) : gpu::device_limits_for(gpu::adapter_limits(ctx->adapter), false);
  if (Status fits = frame_size_fits_device(ask.size, limits); !fits) return error(fits.error());
  HeadlessGpu g;
  g.ctx = std::move(*ctx);
  // The same test a window makes to paint its frames on the CPU.
  g.cpu_paints = ask.cpu_snap && gpu::adapter_info(g.ctx.adapter).device_type == gpu::DeviceType::Cpu;
  if (!g.cpu_paints) headless_gpu_draws(g, ask);
  g.init_ms = ms_since(start);
  return g;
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
  std::unique_ptr<ToolOverlay> overlay;
  std::optional<render::Renderer> overlay_renderer;
  std::optional<HeadlessGate> gate;
  std::optional<CpuBootState> cpu_boot;
  bool cpu_paints = false;  // the device is a CPU one and the painter paints the picture
};

// A picture alone, on a CPU device, is painted as a window on that device paints its frames:
// it is the window's picture, and no pipeline compiles for it. Set, the variable keeps the
// device's own drawing, as runs that check the renderer ask.
bool cpu_snap_asked(const ToolRuntime& t, const ToolingArgs& args, bool straight_alpha, bool gate) {
  if (!args.snap || args.out || args.strip || args.video || args.trace || args.cpu_boot || args.first_pixels) return false;
  if (args.keys || args.pointer || straight_alpha || gate || !t.linear_target || !t.text) return false;
  if (t.frame_hook && (t.frame_hook->draw || t.frame_hook->adapter_requirements)) return false;
  return !std::getenv(kSnapOnDeviceVariable);
}

std::array<float, 4> clear_of(Vec4 c) { return {c.x, c.y, c.z, c.w}; }

// The painter's rows as the tools take pixels: R, G, B, A, tightly packed.
FrameBytes cpu_snap_rgba(const CpuFramePainter& painter) {
  const CpuFrameRows rows = cpu_frame_rows(painter);
  FrameBytes out(size_t{rows.width} * rows.height * 4);
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* from = rows.bytes + y * rows.pitch;
    uint8_t* to = out.data() + size_t{y} * rows.width * 4;
    for (uint32_t x = 0; x < rows.width; ++x) {
      to[x * 4] = from[x * 4 + 2];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4];
      to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  return out;
}

// Whether a script event that reaches the window was among those replayed from `first` on.
bool input_replayed(const ScriptReplay& r, size_t first) {
  for (size_t i = first; i < r.next; ++i)
    if (script_event_is_input(r.events[i])) return true;
  return false;
}

void exit_on(const Status& s) {
  if (!s) usage_error_exit(s.error());
}

void hand_over(Run& run, ReadbackFrame f) { dispatch_read_frame_or_exit(run.outputs, run.recorder, std::move(f)); }

std::atomic<bool> g_run_ends_process{false};

// The checks that read what is left at the end need the end itself.
bool teardown_checked() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  return true;
#endif
#endif
  return std::getenv("VK_INSTANCE_LAYERS") || std::getenv("VK_LOADER_LAYERS_ENABLE");
}

}  // namespace

void set_headless_run_ends_process() { g_run_ends_process = true; }

void draw_overlay_over(std::optional<render::Renderer>& renderer, const gpu::GpuContext& ctx, Runtime& ort,
                       TextState& text, gpu::CommandEncoder& encoder, const gpu::TextureView& view,
                       gpu::TextureFormat format, uint32_t width, uint32_t height) {
  using namespace render;
  if (!renderer) renderer = renderer_new(ctx, format);
  Renderer& r = *renderer;
  r.linear_blend = true;
  if (ort.painting.images) upload_image_atlas(r, ctx, *ort.painting.images);
  static const std::vector<Instance> none;
  const std::vector<Instance>& stream = ort.painting.paint ? ort.painting.paint->stream.instances : none;
  renderer_prepare(r, ctx, text.glyphs, stream, width, height);
  render_frame_to_target(r, encoder, view, gpu::LoadKeep{}, std::nullopt);
}

uint8_t tool_frame_tone(const ToolRuntime& t) {
  FrameLook look;
  look.elements = t.runtime->build.elements;
  look.scene = &t.runtime->commit.scene;
  look.dark_appearance = t.dark;
  const FrameTone tone = frame_is_dark(look);
  if (tone == FrameTone::Undecided) return t.dark ? 1 : 0;
  return tone == FrameTone::Dark ? 1 : 0;
}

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
  ignore_broken_pipes();
  p.script_doc = read_script_json(args);
  if (p.script_doc) {
    Result<std::vector<ScriptEvent>> events = parse_script(script_events_value(*p.script_doc));
    if (!events) usage_error_exit(events.error());
    p.script = std::move(*events);
    Result<std::optional<ScriptedMicrophone>> mic = script_microphone(*p.script_doc);
    if (!mic) usage_error_exit(mic.error());
    p.microphone = std::move(*mic);
  }
  const std::vector<ScriptMoment> moments = script_moments(p.script);
  Result<FramePlan> plan = resolve_snapshot_time(args, moments);
  if (!plan) usage_error_exit(plan.error());
  p.plan = *plan;
  Result<FrameSize> size = headless_frame_size(args, {window_size.width, window_size.height});
  if (!size) usage_error_exit(size.error());
  p.size = *size;
  return p;
}

std::vector<ToolElement> tool_elements(const Runtime& rt) {
  std::vector<ToolElement> out;
  out.reserve(rt.build.elements.size());
  for (const ElementRecord& r : rt.build.elements) {
    ToolElement e;
    e.key = r.key();
    e.path = r.key_path;
    e.role = std::string(r.role_name());
    e.frame = motion::Rect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2] - r.abs_rect[0], r.abs_rect[3] - r.abs_rect[1]};
    if (r.parent && *r.parent < rt.build.elements.size()) e.parent = uint32_t(*r.parent);
    e.excluded = r.layout_node == kNoLayoutNode;  // on its way out
    // What the picture shows of it: hidden elements and faded ones draw nothing.
    e.opacity = r.hidden ? 0 : r.visual.opacity;
    if (std::optional<motion::NodeOutput> o = scene_node_output(rt.commit.scene, motion::NodeId(r.node_id)))
      e.opacity *= o->opacity;
    out.push_back(std::move(e));
  }
  return out;
}

// The elements of the window the run's pictures show, in its own coordinates.
static std::vector<ToolElement> window_elements(const Runtime& rt, const ToolingArgs& args) {
  std::vector<ToolElement> elements = tool_elements(rt);
  if (std::optional<motion::Rect> stage = story_stage_frame(elements, args)) return elements_on_stage(elements, *stage);
  return elements;
}

void run_headless_frames(ToolRuntime& t, const ToolingArgs& args, const HeadlessPlan& p, bool straight_alpha) {
  const FramePlan& plan = p.plan;
  const uint32_t width = p.size.width, height = p.size.height;
  // The runtime's set-up, less the application state made inside it.
  const double runtime_ms = ms_since(p.run_start) - p.state_ms;

  // The application's own drawing names what it needs of the adapter.
  const std::shared_ptr<FrameHook> hook = t.frame_hook;
  HeadlessGpuAsk ask;
  ask.needs = hook && hook->adapter_requirements ? hook->adapter_requirements() : GpuRequirements{};
  ask.size = p.size;
  // Colours arrive sRGB-encoded at a linear target, or blend in linear light at an sRGB one.
  const gpu::TextureFormat format = t.linear_target ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Rgba8UnormSrgb;
  ask.format = format;
  // Only runs that read back frame after frame keep copies in flight; a snapshot reads one.
  ask.slots = args.out || args.strip || args.video ? kReadbackSlots : 1;
  ask.renderer = !t.renderer;
  ask.straight_alpha = straight_alpha;
  ask.cpu_snap = cpu_snap_asked(t, args, straight_alpha, std::getenv("ZARN_MOTION_GATE") != nullptr);
  std::shared_ptr<CpuFramePainter> cpu_painter;
  std::future<bool> cpu_adapter;
  if (ask.cpu_snap) {
    ask.cpu_adapter = std::make_shared<std::promise<bool>>();
    cpu_adapter = ask.cpu_adapter->get_future();
  }
  // Whether the adapter is a CPU one, once heard; `wait` waits for the answer.
  std::optional<bool> adapter_cpu;
  auto adapter_is_cpu = [&](bool wait) -> std::optional<bool> {
    if (!adapter_cpu && cpu_adapter.valid() &&
        (wait || cpu_adapter.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
      adapter_cpu = cpu_adapter.get();
    return adapter_cpu;
  };
  // The device is made beside the first frame's build, which needs none of it; the run takes it
  // before anything leaves the process, and ends as before where it cannot be made. On a CPU
  // adapter whose picture the painter paints, only the adapter is chosen there. Its driver's
  // load holds the dynamic loader's lock, which the build's first thread objects would wait for.
  warm_thread_locals();
  // The painter's threads too, for a picture it may paint, and the thread that starts the
  // helpers whose pictures the first frame waits for.
  if (ask.cpu_snap) cpu_frames_start_threads(cpu_painter);
  background_spawn_thread_warm();
  std::future<Result<HeadlessGpu>> gpu_made = std::async(std::launch::async, headless_gpu_make, ask);
  Run run{t, args, p, {}, {}, std::nullopt, {}, FrameRecorder(width, height), {}, {}, {}, {}, {}, {}};
  double gpu_init_ms = 0;
  auto take_gpu = [&]() -> Clock::duration {
    if (!gpu_made.valid()) return {};
    const Clock::time_point asked = Clock::now();
    Result<HeadlessGpu> g = gpu_made.get();
    if (!g) usage_error_exit(g.error());
    run.ctx = std::move(g->ctx);
    if (g->renderer) t.renderer = std::move(g->renderer);
    run.target = std::move(g->target);
    run.ring = std::move(g->ring);
    run.straight = std::move(g->straight);
    run.cpu_paints = g->cpu_paints;
    gpu_init_ms = g->init_ms;
    return Clock::now() - asked;
  };
  // The device draws after all: it is made now if it was not, with its renderer held as a
  // window's on a CPU device is, then its pipelines and target.
  auto device_draws = [&] {
    run.cpu_paints = false;
    if (!run.ctx.device) {
      if (Status made = gpu::gpu_context_make_device(run.ctx, ask.needs.native_features, ask.needs.features); !made)
        usage_error_exit("zarn: no GPU adapter: " + made.error());
      if (ask.renderer) t.renderer = render::renderer_new_held(run.ctx, ask.format);
    }
    HeadlessGpu g;
    g.ctx = std::move(run.ctx);
    g.renderer = std::move(t.renderer);
    headless_gpu_draws(g, ask);
    run.ctx = std::move(g.ctx);
    t.renderer = std::move(g.renderer);
    run.target = std::move(g.target);
    run.ring = std::move(g.ring);
    run.straight = std::move(g.straight);
    cpu_frames_hand_to_device(cpu_painter.get(), *t.runtime);
  };
  // A failure before the device is taken ends the run with the device's failure first, as when
  // the device was made before anything else.
  auto fail = [&](const std::string& message) {
    take_gpu();
    usage_error_exit(message);
  };
  run.gate = headless_gate_from_env(p.size.width_pt, p.size.height_pt, plan.fps);
  if (args.keys || args.pointer)
    run.overlay = construct_overlay_runtime(args.keys, args.keys_theme, args.pointer, p.size.width_pt,
                                            p.size.height_pt, p.size.scale);
  if (args.video) {
    take_gpu();
    exit_on(spawn_video_writer(run.recorder, *args.video, plan.fps));
  }

  // The window's first place on the script's displays (or the default one).
  Result<DesktopLayout> read_layout = desktop_layout_read(args, p.script_doc);
  if (!read_layout) fail(read_layout.error());
  const DesktopLayout layout = std::move(*read_layout);
  tool_place_window(t, layout);

  if (args.trace) {
    take_gpu();
    run.trace = trace_jsonl_open(*args.trace, "virtual", p.size.width_pt, p.size.height_pt, plan.fps, p.size.scale);
    run.trace->trace_all = args.trace_all;
    t.runtime->input.trace.sink = true;  // the input lines the trace carries
    t.runtime->mark_values.emplace();    // and the values its handlers trace
    t.runtime->commit.scene.store.retarget_stats.emplace();  // the quality figures it carries
  }
  OutputContext& o = run.outputs;
  o.width = width;
  o.height = height;
  o.snap = args.snap;
  o.out = args.out;
  o.strip = args.strip;
  o.chrome = args.chrome;
  if (t.traffic_light_position)
    o.traffic_light_position = motion::Vec2{(*t.traffic_light_position)[0], (*t.traffic_light_position)[1]};
  o.traffic_lights_over_content = t.traffic_lights_over_content;
  if (args.chrome && !chrome_overlay_on(o)) {
    take_gpu();
    log("chrome: the window declares no traffic lights; --chrome draws nothing");
  }
  o.scale = p.size.scale;
  o.strip_rects = strip_rects_px(args.crop_rects, p.size.scale);
  o.strip_gap = strip_gap_px(p.size.scale);
  o.first_dumped = plan.start_frame;

  thread_scripted_microphone() = p.microphone;
  ScriptReplay replay;
  replay.events = p.script;
  replay.base = {p.size.width_pt, p.size.height_pt};
  replay.realtime = args.realtime;
  // Input at the very start reaches a window that has been built once.
  for (const ScriptEvent& e : replay.events) {
    if (!script_event_is_input(e)) continue;
    if (e.t <= 1e-9) {
      headless_drain(t, layout, 0);
      (void)tool_frame_turn(t, 0);
    }
    break;
  }

  // Only a run on the wall clock is ready the way a window is.
  std::function<void(const std::string&)> on_ready = args.realtime ? t.app.on_ready : nullptr;
  std::optional<WindowFrameMotion> frame_motion;
  std::array<float, 2> frame_size{t.runtime->request.viewport_w, t.runtime->request.viewport_h};

  const Clock::time_point loop_start = Clock::now();
  if (args.cpu_boot) {
    take_gpu();
    const uint32_t vendor = gpu::adapter_info(run.ctx.adapter).vendor;
    run.cpu_boot.emplace(cpu_boot_state(cpu_boot_open(*args.cpu_boot, args.cpu_boot_threads, vendor)));
    o.cpu_boot = &*run.cpu_boot;
  }
  RunTimings timings;
  timings.frame_count = plan.frame_count;
  timings.last_frame = plan.last_frame;
  timings.fps = plan.fps;

  uint64_t frames_reported = 0;
  for (uint64_t i = 0; i <= plan.last_frame; ++i) {
    const double time = double(i) * plan.frame_dt;
    if (args.realtime) std::this_thread::sleep_until(loop_start + std::chrono::duration_cast<Clock::duration>(
                                                                      std::chrono::duration<double>(time)));
    Clock::time_point frame_start = Clock::now();
    // What the script does at this time happens at it, for recordings on the frame clock too.
    video_media_clock_set(time);
    const size_t replayed_from = replay.next;
    if (Status replayed = replay_script_events(replay, t, time, run.overlay.get()); !replayed) fail(replayed.error());
    if (i == 1 && on_ready) std::exchange(on_ready, nullptr)(t.window_key);
    headless_drain(t, layout, time);
    if (frame_motion) {
      frame_size = window_frame_sample(*frame_motion, time);
      (void)runtime_set_viewport(*t.runtime, frame_size[0], frame_size[1], p.size.scale);
      t.runtime->rebuild_needed = true;
      if (time >= frame_motion->end) frame_motion.reset();
    }
    const double step = i == 0 ? 0 : plan.frame_dt;
    bool animating = tool_frame_turn(t, step);
    // A size the view asked for: the window's frame moves there as a window's does.
    if (std::optional<RuntimeSizeRequest> asked = std::exchange(t.runtime->window_requests.size, std::nullopt);
        asked && asked->size) {
      frame_motion = window_frame_motion_start(frame_motion, frame_size, *asked->size, t.min_size, t.max_size,
                                               asked->spring, time);
      if (!frame_motion) (void)runtime_set_viewport(*t.runtime, frame_size[0], frame_size[1], p.size.scale);
      t.runtime->rebuild_needed = true;
    }
    animating = animating || frame_motion.has_value();
    const double update_ms = ms_since(frame_start);
    const bool snapshot_frame = i == plan.snap_frame && args.snap.has_value();
    if (snapshot_frame) {
      Result<std::optional<PixelRect>> crop =
          resolve_snapshot_crop(tool_elements(*t.runtime), args, p.size.scale, width, height);
      if (!crop) fail(crop.error());
      o.snapshot_crop = *crop;
    }
    // On a CPU adapter each frame is painted as the window paints it, the first while the device
    // is made; the picture is encoded meanwhile where it leaves as it is, and written once the
    // device is. The first is painted before the adapter is known too, which on a CPU device
    // takes longer than the frame's build: on another the device draws it after all, as after
    // a CPU device that failed.
    bool cpu_painted = false;
    std::optional<Result<std::string>> cpu_png;
    if (ask.cpu_snap && (gpu_made.valid() ? adapter_is_cpu(false).value_or(true) : run.cpu_paints)) {
      cpu_painted = cpu_frame_paint(cpu_painter, *t.runtime, *t.text, width, height, clear_of(tool_clear_colour(t)));
      bool on_cpu = false;
      std::atomic<bool> not_wanted{false};
      auto hear_adapter = [&] {
        on_cpu = gpu_made.valid() ? adapter_is_cpu(true).value_or(false) : run.cpu_paints;
        not_wanted = !on_cpu;
      };
      if (cpu_painted && snapshot_frame && !o.snapshot_crop && !chrome_overlay_on(o)) {
        // The encoding starts on a painting thread while the adapter is still asked for, and
        // stops where the adapter turns out not to be a CPU one.
        const CpuFrameRows rows = cpu_frame_rows(*cpu_painter);
        Result<std::string> png = error("");
        cpu_frames_beside(cpu_painter.get(), hear_adapter, [&] {
          png = png_encode_bgra_rows(rows.width, rows.height, rows.bytes, rows.pitch, &not_wanted);
        });
        if (on_cpu) cpu_png = std::move(png);
      } else {
        hear_adapter();
      }
    }
    // The frame's times leave out the wait for the device.
    frame_start += take_gpu();
    // A frame the painter can't paint is the device's, whose pipelines start then.
    if (cpu_painted != run.cpu_paints) {
      if (run.cpu_paints) {
        device_draws();
      } else {
        cpu_frames_hand_to_device(cpu_painter.get(), *t.runtime);
      }
    }
    if (run.cpu_boot && t.text) {
      CpuBootFrameFacts facts;
      facts.k = i;
      facts.update_ms = ms_since(frame_start);
      facts.snapshot = i == plan.snap_frame && args.snap.has_value();
      if (Status s = cpu_boot_frame(*run.cpu_boot, *t.runtime, *t.text, tool_clear_colour(t), width, height, facts); !s)
        output_error_exit(s.error());
    }

    // A playground story's window is its stage: the overlay and the hook draw there.
    PixelRect window{0, 0, width, height};
    if (args.playground && (hook || chrome_overlay_on(o))) {
      const std::vector<ToolElement> elements = tool_elements(*t.runtime);
      const std::optional<motion::Rect> stage = story_stage_frame(elements, args);
      o.window_origin = stage ? motion::Vec2{stage->x, stage->y} : motion::Vec2{0, 0};
      if (stage)
        if (std::optional<PixelRect> px = element_pixel_rect(*stage, p.size.scale, width, height)) window = *px;
    }

    const bool in_range = i >= plan.start_frame && i - plan.start_frame < plan.frame_count;
    FrameTag tag;
    tag.frame = i;
    tag.dump = in_range && (args.out || args.strip) && (i - plan.start_frame) % std::max<uint64_t>(args.every, 1) == 0;
    tag.video = in_range && run.recorder.video.has_value();
    tag.snapshot = snapshot_frame;
    const bool first_pixels = i == 0 && args.first_pixels;
    const bool capture = !run.cpu_paints && (tag.dump || tag.video || tag.snapshot || first_pixels);
    if (run.cpu_paints) {
      if (cpu_png) {
        (void)create_parent_folders(*args.snap);
        if (Status s = png_write_encoded(*args.snap, std::move(*cpu_png)); !s) output_error_exit(s.error());
      } else if (tag.snapshot) {
        hand_over(run, ReadbackFrame{tag, cpu_snap_rgba(*cpu_painter)});
      }
    } else {
      gpu::CommandEncoder encoder = gpu::create_command_encoder(run.ctx.device, "frame");
      const gpu::TextureView& drawn = run.straight ? run.straight->target.view : run.target.view;
      if (hook && hook->draw) {
        FrameHookDraw d{run.ctx, drawn, encoder, *t.runtime, t.renderer ? &*t.renderer : nullptr,
                        t.text ? &t.text->glyphs : nullptr, format, width, height, window.x, window.y,
                        window.w, window.h, step, update_ms};
        hook->draw(d);
        if (hook->animating) animating = hook->animating() || animating;
      } else {
        draw_offscreen(t, run.ctx, encoder, drawn, format, width, height);
      }
      render::Renderer* submitter = t.renderer ? &*t.renderer : nullptr;
      if (run.overlay) {
        Runtime& ort = overlay_input_tick(*run.overlay, tool_frame_tone(t), time, step);
        if (ort.painting.paint && !ort.painting.paint->stream.instances.empty()) {
          // The window's frame is submitted first; the overlay's pass then loads what it drew.
          if (submitter) render::gpu_submit_frame(*submitter, run.ctx, encoder);
          encoder = gpu::create_command_encoder(run.ctx.device, "overlay");
          draw_overlay_over(run.overlay_renderer, run.ctx, ort, *run.overlay->text, encoder, drawn, format, width,
                            height);
          submitter = &*run.overlay_renderer;
        }
      }
      if (run.straight) render::encode_straight_alpha_pass(*run.straight, encoder, run.target.view);
      if (capture) {
        for (ReadbackFrame& f : readback_make_room(run.ring, run.ctx)) hand_over(run, std::move(f));
        readback_copy(run.ring, encoder, run.target.texture, tag);
      }
      if (submitter) render::gpu_submit_frame(*submitter, run.ctx, encoder);
      // As a window's redraw does: the surfaces hear of the frames the GPU has finished.
      if (t.renderer && t.renderer->surfaces) gpu::device_poll(run.ctx.device, false);
    }
    if (t.app.frame_callback) {
      FrameTimes r;
      r.window_key = "main";
      r.frame = frames_reported++;
      r.refresh_hz = plan.fps;
      r.start = frame_start;
      r.submitted = Clock::now();
      r.update_ms = update_ms;
      r.rest_ms = std::max(ms_since(frame_start, r.submitted) - update_ms, 0.0);
      t.app.frame_callback(r);
    }
    // The frame counts for the interaction it answers, as a window's present does.
    if (telemetry_on())
      if (std::optional<FrameSample> sample = perf_present(t.runtime->telemetry, monotonic_now()))
        interaction_targets_rebuild(t.runtime->telemetry, rebuild_elements_of(t.runtime->build.elements), *sample);
    if (capture) readback_submitted(run.ring);
    // The application's drawing is done with before the next frame starts.
    if (hook && run.ctx.device) gpu::device_poll(run.ctx.device, true);

    const double cpu_ms = ms_since(frame_start);
    timings.frame_cpu_ms.push_back(cpu_ms);
    if (i > 0) (animating ? timings.animating_ms : timings.at_rest_ms).push_back(cpu_ms);
    if (run.trace) exit_on(write_frame_trace(*run.trace, *t.runtime, time * 1000, cpu_ms));
    if (run.gate) {
      const GateFrameFacts facts{input_replayed(replay, replayed_from), animating, p.size.scale,
                                 t.text ? &t.text->glyphs.atlas.glyph_map : nullptr};
      gate_headless_frame(*run.gate, *t.runtime, tool_stream(t), facts);
    }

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
      fp.state_ms = p.state_ms;
      std::printf("%s\n", first_pixels_line(fp).c_str());
      std::fflush(stdout);
    } else if (capture) {
      gpu::device_poll(run.ctx.device, false);
      while (std::optional<ReadbackFrame> f = readback_collect(run.ring, run.ctx, false)) hand_over(run, std::move(*f));
    }
    if (i == plan.snap_frame && chrome_overlay_on(o))
      std::fputs(chrome_report(window_elements(*t.runtime, args), o.traffic_light_position).c_str(), stderr);
    if (i == plan.snap_frame && args.tree) exit_on(write_tree_file(*args.tree, write_tree_json(*t.runtime, time)));
  }

  microphone_run_end(replay.microphone);
  for (ReadbackFrame& f : readback_drain(run.ring, run.ctx)) hand_over(run, std::move(f));
  if (telemetry_on()) {
    interaction_log_flush(t.runtime->telemetry, true);
    perf_hook_flush();
  }
  Result<std::optional<std::string>> joined = join_frame_writers(run.recorder);
  if (!joined) output_error_exit(joined.error());
  if (*joined) log(video_written_text(**joined, o.video_frames, plan.fps));
  if (run.ctx.device) gpu::device_poll(run.ctx.device, true);
  if (run.gate) {
    gate_headless_finish(*run.gate);
    run.gate.reset();
  }
  if (run.cpu_boot) {
    if (Status s = cpu_boot_finish(*run.cpu_boot); !s) output_error_exit(s.error());
    o.cpu_boot = nullptr;
  }
  if (args.strip) {
    if (Status s = write_strip(*args.strip, o.strip_tiles, o.strip_gap, args.cols); !s) output_error_exit(s.error());
  }
  const std::vector<Instance>& stream = tool_stream(t);
  timings.gpu_init_ms = gpu_init_ms;
  timings.wall_seconds = ms_since(loop_start) / 1000;
  timings.instances = stream.size();
  timings.layout_nodes = t.runtime->build.elements.size();
  timings.glyphs = glyph_count(stream);
  if (t.renderer) {
    timings.cache_renders = t.renderer->layers.cache_renders;
    timings.cache_reuses = t.renderer->layers.cache_reuses;
  }
  std::fputs(timing_summary(timings).c_str(), stderr);
  if (hook && hook->report)
    if (std::optional<std::string> said = hook->report(run.ctx)) std::fprintf(stderr, "%s\n", said->c_str());
  if (run.trace) {
    exit_on(trace_close(*run.trace));
    // Without a surface only the present summary is printed; a headless frame presents nothing.
    FrameStatsSources sources;
    sources.trace_path = run.trace->path;
    print_frame_stats(sources);
  }
  if (g_run_ends_process && !teardown_checked()) {
    // Every output is written and closed; what the run still holds goes with the process.
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

}  // namespace zarn
