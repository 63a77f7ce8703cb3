#pragma once
// One window's redraw: the runtime's turn, the frame drawn into the window's GPU surface and
// presented, and what the host keeps around it (the back-off after failed acquires, the
// first-frame record and marks, the statistics, and the snapshot that lets a redraw the pacing
// timer alone asked for skip the GPU when nothing changed). A surface that is missing or
// unusable is made again, at most three times before a frame reaches the screen. UI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/frame/clock.h"
#include "zarn/src/frame/surface_stats.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/frame_observer.h"
#include "zarn/src/window/backoff.h"
#include "zarn/src/window/first_frame.h"
#include "zarn/src/window/idle_pacing.h"
#include "zarn/src/window/native_trace.h"
#include "zarn/src/window/pacing.h"
#include "zarn/src/window/start_marks.h"
#include "zarn/src/window/window_surface.h"

namespace zarn {

struct TextState;
struct CpuFramePainter;

// What the last presented frame was drawn from; an equal frame needs no GPU work.
struct FrameSnapshot {
  std::vector<Instance> instances;
  uint32_t width = 0, height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
  bool srgb_blend = false;
  float scale = 1;
  std::array<float, 4> clear{};
  bool transparent = false;
  std::optional<WindowInstant> at;  // when it was presented
  bool invalid = false;
};

struct WindowGpu {
  gpu::GpuContext ctx;
  WindowSurface surface;
  std::optional<render::Renderer> renderer;
  bool carried = false;  // the device and renderer came from the window's earlier native window
};

// Drawing suspended: while the window system reports the window occluded, and after the
// surface reported itself occluded (until the back-off's retry instant).
inline constexpr uint8_t kDrawOccludedWindow = 1;
inline constexpr uint8_t kDrawOccludedSurface = 2;

inline constexpr uint8_t kMaxSurfaceReplacements = 3;

// Pacing modes of the statistics.
inline constexpr int32_t kPacingIdle = 0;
inline constexpr int32_t kPacingVsync = 3;

// How long after its first frame a window is still coming up: what changes meanwhile shows at
// once, as the first frame would have shown it, rather than swapped in with its motion.
inline constexpr std::chrono::milliseconds kComingUp{250};

struct WindowDraw {
  std::optional<WindowGpu> gpu;
  std::optional<FrameSnapshot> snapshot;
  bool snapshot_settled = false;
  bool pacing_redraw = false;  // the pending redraw was asked for by the pacing timer alone
  uint8_t surface_replacements = 0;
  uint8_t draw_flags = 0;
  bool visible = false;  // the runtime is drawn (a skipped frame makes it not visible)
  frame::SurfaceStats stats = frame::surface_stats_new("window", std::make_shared<frame::SharedSurfaceRecord>(),
                                                        std::chrono::steady_clock::now());
  frame::FrameClock clock;
  StartMarks start_marks;
  std::optional<WindowInstant> redraw_awaited_since;
  uint64_t presented = 0;
  uint64_t device_presented = 0;  // of those, the frames the device drew
  std::optional<WindowInstant> first_presented;  // when the first frame was presented
  std::shared_ptr<CpuFramePainter> cpu;  // what paints a CPU device's frames (cpu_frames.h)
  bool warm_drawn = false;  // the draws a first pop-up would compile were made ahead
  IdlePacing idle;
  // When an animating frame's present did not wait for the display: its successor's instant.
  std::optional<WindowInstant> next_frame_at;
};

// A present that does not wait for the display (a software device's X11 surface) would let an
// animation draw as fast as the CPU paints: its next frame then starts no sooner than three
// quarters of a refresh (60 Hz when unknown) after this one began. None when the present waited.
std::optional<WindowInstant> window_next_frame_at(WindowInstant frame_start,
                                                  WindowInstant presented, double refresh_hz);

// Nothing is on the screen yet, or the first frame went up only a moment ago.
bool window_coming_up(const WindowDraw& d, WindowInstant now);

// The host as one redraw sees it. `give_up` hides and drops the window with the reason.
struct RedrawHost {
  Runtime* rt = nullptr;
  TextState* text = nullptr;
  NativeWindow* window = nullptr;  // null: no window
  bool shown = false;
  WindowDraw* draw = nullptr;
  RedrawRequest* redraw = nullptr;
  SurfaceBackoff* backoff = nullptr;
  FirstFrame* first_frame = nullptr;
  NativeTrace* trace = nullptr;  // a run that traces its frames or counts them
  std::optional<FrameObserver>* observer = nullptr;  // told of each presented frame
  std::function<void(const std::string&)> give_up;
  bool frames_done = false;  // out: the counted frames are in and the window is to close
};

void window_redraw(RedrawHost& h, WindowInstant now);

// Makes the window's surface, context and renderer again; true when the redraw may draw.
bool surface_replace(RedrawHost& h, WindowInstant now);

// Drops the GPU objects of a window about to be destroyed.
void window_draw_release(WindowDraw& d);

// The same, keeping the device and the renderer (with its pipelines and atlases) for the
// window's next native window; the surface goes with the one it was made for.
std::optional<WindowGpu> window_draw_keep(WindowDraw& d);

// A new renderer starts with empty atlases: every glyph and picture goes up again.
void window_atlases_reset(Runtime& rt, TextState& text);

// The colour a frame is cleared to: the background of the runtime's first element (of the
// second when the first is the window frame), alpha 1, sRGB-encoded when colours blend as stored.
std::array<float, 4> frame_clear_color(const Runtime& rt);
// The window's surface presents with a non-opaque alpha mode: its frames clear to nothing.
bool window_draws_transparent(const WindowGpu& g);

// Whether what the last turn produced would draw exactly the snapshot's frame.
bool frame_snapshot_matches(const Runtime& rt, const WindowSurface& ws, float scale, bool animating,
                            const FrameSnapshot& snapshot);

// Whether the window may stop drawing after a frame: nothing animates, nothing is left for the
// next turn (a rebuild, a relayout, queued input) and no live value wants frames.
bool window_frame_idle(const Runtime& rt, bool animating);

// The frame clock's advance and one frame turn; answers whether the runtime is animating.
bool window_frame_tick(frame::FrameClock& clock, Runtime& rt, WindowInstant now, bool busy);

}  // namespace zarn
