#pragma once
// A window as tools drive it: its application state and runtime, built once from the
// application's description, stepped frame by frame by a headless run on a virtual clock and
// drawn offscreen. The application's side (its state, its update queue, its hooks) stays behind
// a few callbacks, so that the frame loop and the drawing are written once for every state type.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-motion/src/geometry.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/native_menu/model.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/shortcuts/service.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/any_app_spec.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/tooling/window_lifecycle.h"
#include "zarn/src/window/events.h"
#include "zarn/src/window/handle.h"
#include "zarn/src/window/host_file_drops.h"

namespace zarn {

struct FrameHook;

// What one drain of the application's queue brought.
struct ToolDrain {
  bool changed = false;  // an update changed the state
  WindowRequests requests;
};

// The application's side of a tool window.
struct ToolApp {
  // Takes the posted updates and the window requests in one piece and applies the updates in
  // posting order.
  std::function<ToolDrain()> drain;
  std::function<void(bool shown)> publish_shown;     // the queue's window_shown
  std::function<bool()> pending;                     // updates or window requests wait
  std::function<void(bool focused, TurnEffects&)> focus_changed;  // the application's focus hook
  std::function<void()> close_handler;               // before a close; none: nothing runs
  std::function<bool(bool visible_exists)> reopen;   // the application's reopen hook
  // Run once per pass of a driving loop with the loop's flag and the run's clock in seconds.
  std::function<bool(bool flag, Cx&, double clock)> pass_hook;
  // Runs the registered global shortcut of the chord as if the desktop had reported it.
  std::function<ShortcutStatus(Shortcut)> shortcut_activate;
  // Picks an item of the simulated native menu by id or title; its action runs at the next drain.
  std::function<std::optional<NativeMenuError>(const std::string&)> menu_pick;
  // A --realtime run's, once after its first frame, with the window's key.
  std::function<void(const std::string& window_key)> on_ready;
  // A headless run's, after each frame it submits.
  std::function<void(const FrameTimes&)> frame_callback;
  std::shared_ptr<void> owner;                       // the state and what the callbacks hold
};

struct ToolRuntime {
  ToolRuntime();
  ~ToolRuntime();
  ToolRuntime(const ToolRuntime&) = delete;
  ToolRuntime& operator=(const ToolRuntime&) = delete;

  std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>();
  std::unique_ptr<TextState> text;
  std::optional<render::Renderer> renderer;  // made by the first offscreen draw
  std::string window_key;
  WindowLifecycle lifecycle = WindowLifecycle::Unopened;
  bool lifecycle_flag = true;  // cleared by a show
  uint64_t hidden_generation = 0;
  uint8_t tree_dump_state = 255;
  ToolApp app;
  ToolingArgs options;  // this window's: --scene, --playground and --variant only when selected
  motion::Vec2 display_position{0, 0};  // the window's frame origin on the virtual desktop, points
  double clock = 0;                     // virtual seconds: the sum of the frame turns' steps
  std::optional<nlohmann::json> placed;  // the last "zarn-placed" record
  LogicalSize window_size;              // what the runtime was built with
  std::optional<WindowPosition> position;
  std::optional<PhysicalSize> physical_size;
  float corner_radius = 0;
  bool hide_on_close = false;
  bool no_frame_on_show = false;
  bool reopen_excluded = false;
  bool primary = true;
  bool tool_flag = true;
  bool click_through = false;
  bool always_on_top = false;  // stacks above windows without it on the desktop
  bool casts_shadow = true;
  bool dark = true;
  bool linear_target = true;  // colours reach the target sRGB-encoded and blend as stored
  std::shared_ptr<FrameHook> frame_hook;  // the application's drawing of the frames, if any
  // The desktop's title-bar buttons the window declares (--chrome shows them).
  std::optional<std::array<float, 2>> traffic_light_position;
  bool traffic_lights_over_content = false;
  std::optional<LogicalSize> min_size, max_size;  // what a size request is held within
  bool pump_limit_hit = false;  // the last pump stopped at its pass limit
  // What the window layer keeps for the input scripts feed: held modifiers, the scale, drops.
  WindowInputHost input_host;
  HostFileDrops file_drops;
  std::chrono::steady_clock::time_point state_made{};  // the application's state and scene
  // The application's handle on the window: never bound here, so what it asks waits in its
  // queue until the next pump takes it. Its callbacks run at the window's first show.
  WindowHandle handle;
  std::function<void(WindowHandle)> window_created;
  std::function<void(WindowHandle)> window_attached;
};

// What a pump or a window command reports to the tool driving it.
struct ToolEvents {
  bool shown = false;
  bool activated = false;
  bool operator==(const ToolEvents&) const = default;
};

// Window-level requests serviced per pump: a close handler that keeps asking for a close
// cannot hold the tool.
inline constexpr int kToolPumpPasses = 8;

// The window's size in points: --size, else the application's, else the default.
LogicalSize tool_window_size(const ToolingArgs& options, LogicalSize spec_size);

// A window's corner radius on the virtual desktop: 10 unless undecorated or transparent.
float tool_corner_radius(const WindowFlags& flags);

ToolEvents tool_window_command(ToolRuntime& t, WindowRequest command, std::optional<std::string> token = {});
void tool_close(ToolRuntime& t);
// False only for a closed window.
bool tool_show(ToolRuntime& t);
// The application's updates and window requests, then the window-level requests the runtime
// raised. A move request is in desktop pixels, mapped to points on the display that holds it;
// placements are applied in asking order at the virtual time `time`.
ToolEvents tool_pump(ToolRuntime& t, const DesktopLayout& layout, double time);
// The drain of a headless run's host sync: updates applied, moves and placements taken, every
// other request dropped (a headless window has nothing to show or hide).
void headless_drain(ToolRuntime& t, const DesktopLayout& layout, double time);
// Whether the application asked for something the next pump would apply.
bool tool_has_pending_requests(const ToolRuntime& t);
// Those requests, or input and a rebuild the next frame turn would take.
bool tool_has_pending_work(const ToolRuntime& t);
// Runs the application's pass hook with the loop's flag and the run's clock, then applies what
// it asked for as after a handler; false without a hook or on a closed window.
bool tool_runtime_hook_pass(ToolRuntime& t, bool flag);
// The simulated native menu's item by id or title; its action runs at the next drain.
Status tool_menu_pick(ToolRuntime& t, const std::string& key);
// The application's registered global shortcut of the chord; its handler runs at the next drain.
Status tool_press_shortcut(ToolRuntime& t, Shortcut chord);
// One frame turn on the runtime's virtual clock; answers whether another frame is wanted.
bool tool_frame_turn(ToolRuntime& t, double step);
// The window gained or lost keyboard focus, as a native window's does; a close the application's
// hook asks for is served by the next pump.
void tool_focus_change(ToolRuntime& t, bool focused);

// The colour a frame is cleared to: the window's background by appearance, premultiplied.
Vec4 tool_clear_colour(const ToolRuntime& t);

// Draws the runtime's last painted frame into `target` (of `format`, width × height pixels)
// with the tool's renderer, made on first use; the caller submits the encoder.
void draw_offscreen(ToolRuntime& t, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder,
                    const gpu::TextureView& target, gpu::TextureFormat format, uint32_t width, uint32_t height);

// The runtime's last painted stream.
const std::vector<Instance>& tool_stream(const ToolRuntime& t);

// Builds the tool runtime of the application's window `key`. Only the selected window takes
// --scene, --playground and --variant. An unknown --scene ends the process with the scene list.
std::unique_ptr<ToolRuntime> build_tool_runtime(const AnyAppSpec& spec, std::string key, ToolingArgs options,
                                                bool selected, float scale);

}  // namespace zarn
