/*
 * Runs several application windows together on one simulated desktop and writes what the options
 * ask for: images, a strip, video, the element tree, a trace and timings. Each frame routes the
 * script events that are due, carries out window requests, gives the windows their turns, draws
 * each shown window into its own texture, composites them and queues a copy for reading back.
 * Windows are known by their index in the runner list, and the stacking order, the key window, the
 * pointer hold and the compositor slots all use it. Script positions are points from the output's
 * top-left corner, which is the primary display's origin. Bad input or a failed delivery ends the
 * process with a usage error.
 */
#include "zarn/src/tooling/virtual_desktop/run.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/element_tree.h"
#include "zarn/src/tooling/headless_run.h"
#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/overlay.h"
#include "zarn/src/tooling/readback.h"
#include "zarn/src/tooling/record.h"
#include "zarn/src/tooling/replay.h"
#include "zarn/src/tooling/frame_hook.h"
#include "zarn/src/tooling/reports.h"
#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tool_core/trace_frame.h"
#include "zarn/src/tool_core/trace_header.h"
#include "zarn/src/tool_core/usage.h"
#include "zarn/src/tooling/video_writer.h"
#include "zarn/src/tooling/virtual_desktop/backdrop.h"
#include "zarn/src/tooling/virtual_desktop/composite.h"
#include "zarn/src/tooling/virtual_desktop/window.h"
#include "zarn/src/tooling/window_status.h"
#include "zarn/src/window/frame_stats.h"

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;
using namespace script_kind;

// Tolerance in seconds when event times are compared with frame times. Rounding in f * frame_dt
// can land a hair below an event's time, which would otherwise put the event off by a frame.
constexpr double kDueSlack = 1e-9;
// Bounds the extra turns per frame, so a window that keeps reporting work cannot hold up the run.
constexpr int kCatchUpPasses = 8;

double ms_since(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Positions are divided by this value, so a zoom that is zero or negative is replaced by 1.
float zoom_of(const ToolRuntime& t) { return t.runtime->zoom > 0 ? t.runtime->zoom : 1; }

// Script event kinds grouped by how route_event picks the window that receives them.
enum class EventClass : uint8_t {
  Move, Press, Release, Gesture, Keyboard, Focus, Shortcut, Menu, PopupAnswer, FileDialog, Reopen, FileDrag, OpenUrl,
  Resize, Nothing
};

EventClass event_class(const ScriptEventKind& k) {
  return std::visit(
      [](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        // Kinds not named in this chain fall through to Keyboard and go to the focused key window.
        // A new pointer or window kind therefore needs its own branch.
        if constexpr (std::is_same_v<T, PointerMove>) return EventClass::Move;
        else if constexpr (std::is_same_v<T, PrimaryDown> || std::is_same_v<T, SecondaryDown> || std::is_same_v<T, ButtonDown>)
          return EventClass::Press;
        else if constexpr (std::is_same_v<T, PrimaryUp> || std::is_same_v<T, SecondaryUp> || std::is_same_v<T, ButtonUp>)
          return EventClass::Release;
        else if constexpr (std::is_same_v<T, Wheel> || std::is_same_v<T, ScrollStep> || std::is_same_v<T, Fling> ||
                           std::is_same_v<T, Magnify> || std::is_same_v<T, Rotate> || std::is_same_v<T, SmartMagnify>)
          return EventClass::Gesture;
        else if constexpr (std::is_same_v<T, Focus>) return EventClass::Focus;
        else if constexpr (std::is_same_v<T, Chord>) return EventClass::Shortcut;
        else if constexpr (std::is_same_v<T, script_kind::Menu>) return EventClass::Menu;
        else if constexpr (std::is_same_v<T, MenuAnswer>) return EventClass::PopupAnswer;
        else if constexpr (std::is_same_v<T, script_kind::FileDialogAnswer>) return EventClass::FileDialog;
        else if constexpr (std::is_same_v<T, Reopen>) return EventClass::Reopen;
        else if constexpr (std::is_same_v<T, FileHover> || std::is_same_v<T, FileDrop> || std::is_same_v<T, FileLeave>)
          return EventClass::FileDrag;
        else if constexpr (std::is_same_v<T, OpenUrl>) return EventClass::OpenUrl;
        else if constexpr (std::is_same_v<T, WindowResize>) return EventClass::Resize;
        else if constexpr (std::is_same_v<T, Mark> || std::is_same_v<T, script_kind::Microphone>) return EventClass::Nothing;
        else return EventClass::Keyboard;
      },
      k);
}

// State shared by the routing functions during one run. args is a reference, so the options must
// outlive it; tool is the index of the window whose tree and trace are written.
struct Desktop {
  const ToolingArgs& args;
  DesktopLayout layout;
  DesktopWindows w;
  size_t tool = 0;
  float s = 2;
  // Output point of the latest press, also when it hit no window. Relative targets of later
  // pointer events count from here.
  Point last_press{0, 0};
  // Stays null unless keys or the pointer are to be shown on the output.
  std::unique_ptr<ToolOverlay> overlay;
};

void exit_on(const Status& st) {
  if (!st) usage_error_exit(st.error());
}

void settle(Desktop& d, double t) { settle_window_requests(d.w, d.layout, t); }

// The kinds whose amounts are window points, scaled as the headless replay scales them.
ScriptEventKind in_runtime_units(const ScriptEventKind& k, float zoom) {
  // Scroll and fling amounts are divided by the zoom as positions are; every other kind passes
  // unchanged.
  if (const auto* s = std::get_if<ScrollStep>(&k)) return ScrollStep{s->dx / zoom, s->dy / zoom};
  if (const auto* f = std::get_if<Fling>(&k)) return Fling{f->vx / zoom, f->vy / zoom};
  return k;
}

// Delivers the event to the window at output point p.
void deliver(Desktop& d, size_t index, const ScriptEventKind& k, Point p) {
  ToolRuntime& t = *d.w.windows[index];
  // Uses the rounded origin the window is drawn at, so the position matches the pixels on the
  // output. With p (300, 200), origin (100, 50) and zoom 2 the window receives (100, 75).
  const std::array<float, 2> o = snapped_origin(d.w, index);
  const float z = zoom_of(t);
  exit_on(tool_apply_input(t, in_runtime_units(k, z), Point{(p.x - o[0]) / z, (p.y - o[1]) / z}));
}

// Finds the output point an event is aimed at. route_event calls this for every kind before it
// looks at the class, so an unknown element key ends the run even for an event whose position is
// not used.
Point event_position(Desktop& d, const ScriptEvent& e, EventClass c) {
  if (const auto* at = std::get_if<script_target::At>(&e.target)) return {at->x, at->y};
  // The inverse of the conversion in deliver: a window's own units back to output points.
  auto window_point = [&](size_t i, Point local) {
    const std::array<float, 2> o = snapped_origin(d.w, i);
    const float z = zoom_of(*d.w.windows[i]);
    return Point{o[0] + local.x * z, o[1] + local.y * z};
  };
  if (const auto* key = std::get_if<script_target::Key>(&e.target)) {
    // Visible windows are searched with the key window first and then from the top down, so when
    // two windows hold the same element key, the one the user would be working in wins.
    std::vector<size_t> asked;
    if (d.w.key && tool_is_shown(*d.w.windows[*d.w.key])) asked.push_back(*d.w.key);
    for (auto it = d.w.order.rbegin(); it != d.w.order.rend(); ++it)
      if (tool_is_shown(*d.w.windows[*it]) && (!d.w.key || *it != *d.w.key)) asked.push_back(*it);
    for (size_t i : asked)
      if (Result<Point> p = tool_element_point(*d.w.windows[i], key->name)) return window_point(i, *p);
    usage_error_exit("script: no element with key " + key->name + " in a visible window");
  }
  const auto& rel = std::get<script_target::Relative>(e.target);
  // A gesture without a place of its own happens where the pointer rests in the window that holds
  // it. With no pointer on any window the point is the output's corner.
  if (c == EventClass::Gesture) {
    if (d.w.pointer != PointerHold::None)
      if (std::optional<Point> p = tool_pointer_position(*d.w.windows[d.w.pointer_window]))
        return window_point(d.w.pointer_window, *p);
    return {0, 0};
  }
  // After a press at (100, 50), a relative event of (30, 0) lands at (130, 50). Moves do not
  // change the base, so successive relative moves all count from the press.
  return {d.last_press.x + rel.dx, d.last_press.y + rel.dy};
}

// Picks the receiving window and keeps the hold state in step: None, Over a window, or Pressed in
// one. pointer_window has a meaning only while the state is not None.
void route_pointer(Desktop& d, const ScriptEventKind& k, EventClass c, Point p) {
  DesktopWindows& w = d.w;
  std::optional<size_t> target;
  // After a press, moves and the release go to the pressed window even when the point has left it,
  // so drags can go past its edges.
  const bool captured = w.pointer == PointerHold::Pressed && (c == EventClass::Move || c == EventClass::Release);
  if (captured) {
    target = w.pointer_window;
  } else {
    target = window_at_point(w, p.x, p.y);
    // Gestures and stray releases go to the window under the point but leave the hold state alone.
    if (c == EventClass::Move || c == EventClass::Press) {
      // The old window hears that the pointer left before the new one gets its event. The test
      // must come before pointer_window is overwritten below.
      if (w.pointer != PointerHold::None && target != w.pointer_window) tool_pointer_left(*w.windows[w.pointer_window]);
      w.pointer = target ? PointerHold::Over : PointerHold::None;
      if (target) w.pointer_window = *target;
    }
  }
  // The window is raised and made key before the press reaches it. A press on the bare desktop
  // clears the hold and leaves the key window as it was.
  if (c == EventClass::Press) {
    w.pointer = target ? PointerHold::Pressed : PointerHold::None;
    if (target) {
      w.pointer_window = *target;
      raise_window(w, *target);
      make_key(w, *target);
    }
    d.last_press = p;
  }
  // A release ends the capture but keeps the window as the pointer's holder, even with the point
  // outside it. The next move does the hit test again and sends the leave if it is due.
  if (c == EventClass::Release && w.pointer == PointerHold::Pressed) w.pointer = PointerHold::Over;
  if (target) deliver(d, *target, k, p);
}

// The window to answer: the key window when it has one open, else the topmost that has, else
// the key window, else the tool window.
template <class Has>
size_t answering_window(const Desktop& d, Has has) {
  // The predicate alone decides in both searches; whether a window is shown is not asked here.
  if (d.w.key && has(*d.w.windows[*d.w.key])) return *d.w.key;
  for (auto it = d.w.order.rbegin(); it != d.w.order.rend(); ++it)
    if (has(*d.w.windows[*it])) return *it;
  return d.w.key.value_or(d.tool);
}

void file_drag(Desktop& d, const ScriptEvent& e, Point p) {
  DesktopWindows& w = d.w;
  const bool leave = std::holds_alternative<FileLeave>(e.kind);
  // A leave goes to the window the drag was over, whatever its position says. Hovers and drops go
  // by the point.
  const std::optional<size_t> target = leave ? w.drag_window : window_at_point(w, p.x, p.y);
  // When a drag crosses into another window, the old one gets its leave first. For a leave event
  // the two are equal, so it is not sent twice.
  if (w.drag_window && target != w.drag_window) deliver(d, *w.drag_window, FileLeave{}, p);
  const bool over = std::holds_alternative<FileHover>(e.kind);
  if (target) deliver(d, *target, e.kind, p);
  // A drop ends the drag just as a leave does, so a window is remembered after a hover alone.
  w.drag_window = over ? target : std::nullopt;
}

// Resolves the position once, then hands the event to the windows its class calls for. Errors from
// a window end the run, so a script cannot go on with an event that had no effect.
void route_event(Desktop& d, const ScriptEvent& e) {
  const EventClass c = event_class(e.kind);
  const Point p = event_position(d, e, c);
  DesktopWindows& w = d.w;
  switch (c) {
    case EventClass::Move:
    case EventClass::Press:
    case EventClass::Release:
    case EventClass::Gesture:
      route_pointer(d, e.kind, c, p);
      break;
    case EventClass::Keyboard:
      // Keys are dropped without an error while no window is key or the application has no focus.
      if (w.key && w.focused) exit_on(tool_apply_input(*w.windows[*w.key], e.kind, Point{0, 0}));
      break;
    case EventClass::Focus: {
      const bool v = std::get<Focus>(e.kind).focused;
      // The window is told just when the value changes. The flag itself is stored even with no key
      // window, since it belongs to the application.
      if (w.key && v != w.focused) tool_set_focused(*w.windows[*w.key], v);
      w.focused = v;
      break;
    }
    case EventClass::Shortcut: {
      // The key window first, then the others from the top down; the first that takes it ends it.
      const KeyChord chord = std::get<Chord>(e.kind).chord;
      std::vector<size_t> asked;
      if (w.key) asked.push_back(*w.key);
      for (auto it = w.order.rbegin(); it != w.order.rend(); ++it)
        if (!w.key || *it != *w.key) asked.push_back(*it);
      std::optional<std::string> first_error;
      bool taken = false;
      for (size_t i : asked) {
        Status st = tool_press_shortcut(*w.windows[i], Shortcut{chord.key, chord.modifiers});
        if (st) {
          taken = true;
          break;
        }
        // Keeps the message of the first window asked, which is the key window when there is one,
        // because that refusal tells the script's writer the most.
        if (!first_error) first_error = st.error();
      }
      if (!taken)
        usage_error_exit("script shortcut: " +
                         first_error.value_or(shortcut_error_text(shortcut_error::AppNotRunning{})));
      break;
    }
    case EventClass::Menu: {
      // Without a key window the menu pick goes to the tool window.
      const size_t i = w.key.value_or(d.tool);
      if (Status st = tool_menu_pick(*w.windows[i], std::get<Menu>(e.kind).id); !st)
        usage_error_exit("script menu: " + st.error());
      break;
    }
    case EventClass::PopupAnswer: {
      const size_t i = answering_window(d, [](ToolRuntime& t) { return tool_has_open_popup(t); });
      if (Status st = tool_answer_menu(*w.windows[i], std::get<MenuAnswer>(e.kind).id); !st)
        usage_error_exit("script pop-up menu: " + st.error());
      break;
    }
    case EventClass::FileDialog: {
      // Handlers' file dialogs are not carried out yet, so no window has one open.
      const size_t i = answering_window(d, [](ToolRuntime&) { return false; });
      if (Status st = tool_answer_file_dialog(*w.windows[i], std::get<script_kind::FileDialogAnswer>(e.kind).path); !st)
        usage_error_exit("script file dialog: " + st.error());
      break;
    }
    case EventClass::Reopen: {
      // An overlay or a badge on screen is no window of the application's to reopen.
      bool visible = false;
      // Visibility is settled over all windows first, because each reopen call below is passed the
      // result for the whole application.
      for (const auto& t : w.windows) visible = visible || window_status_visible(tool_window_status(*t));
      bool handled = false;
      // The call stands left of the ||, so every window is asked even after one has handled it.
      for (const auto& t : w.windows) handled = tool_reopen(*t, visible) || handled;
      // Unanswered with nothing on screen, the first window that may come back is shown.
      if (!handled && !visible)
        for (size_t i = 0; i < w.windows.size(); ++i)
          if (!w.windows[i]->reopen_excluded && tool_show(*w.windows[i])) {
            raise_window(w, i);
            // The window comes to the front in any case, but one that may not be key leaves the
            // key window unchanged.
            if (!tool_never_key(*w.windows[i])) make_key(w, i);
            break;
          }
      break;
    }
    case EventClass::FileDrag:
      file_drag(d, e, p);
      break;
    case EventClass::OpenUrl:
      usage_error_exit("script open_url: a link opens in a single window's run (`--script` without a desktop)");
    case EventClass::Resize:
      usage_error_exit("script resize: a window is resized in a single window's run (`--script` without a desktop)");
    case EventClass::Nothing:
      break;
  }
  // The overlay sees the event after the windows have, at the same resolved output point.
  if (d.overlay) script_overlay_hand_off(*d.overlay, e, p);
}

// The output's size in pixels and in the points it was derived from.
struct Output {
  uint32_t w = 1, h = 1;
  float width_pt = 0, height_pt = 0;
};

// An explicit size replaces the display's. 1920x1080 points at scale 2 give 3840x2160 pixels.
Output output_size(const ToolingArgs& args, const VirtualDisplay& display, float s, uint32_t limit) {
  Output o;
  o.width_pt = args.size ? args.size->first : float(display.width);
  o.height_pt = args.size ? args.size->second : float(display.height);
  const double w = std::round(double(o.width_pt) * s), h = std::round(double(o.height_pt) * s);
  // Checked as doubles and negated, so that NaN and huge values are refused before the casts
  // below, which would be undefined for them.
  if (!(w >= 1 && w <= limit && h >= 1 && h <= limit))
    usage_error_exit("--desktop: the output, " + shortest_text(o.width_pt) + "x" + shortest_text(o.height_pt) +
                     " points at --scale " + shortest_text(s) + ", must be 1 to " + std::to_string(limit) +
                     " pixels a side");
  o.w = uint32_t(w);
  o.h = uint32_t(h);
  return o;
}

void hand_over(OutputContext& o, FrameRecorder& recorder, ReadbackFrame f) {
  dispatch_read_frame_or_exit(o, recorder, std::move(f));
}

// JSON has no infinity or NaN, so such a value is written as null.
nlohmann::json finite_or_null(float v) { return std::isfinite(v) ? nlohmann::json(double(v)) : nlohmann::json(nullptr); }

// Starts from the tool window's element tree and adds a list of all windows. The list follows the
// runners' order, not the stacking order, and frame origins count from the output's corner.
nlohmann::json desktop_tree(Desktop& d, double t) {
  nlohmann::json doc = write_tree_json(*d.w.windows[d.tool]->runtime, t);
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < d.w.windows.size(); ++i) {
    const ToolRuntime& rt = *d.w.windows[i];
    const std::array<float, 4> f = tool_desktop_frame(rt);
    nlohmann::json o = nlohmann::json::object();
    // True for one window at most, and for none while the application is without focus.
    o["focused"] = d.w.key == i && d.w.focused;
    o["frame"] = nlohmann::json::array({finite_or_null(f[0] - d.w.ox), finite_or_null(f[1] - d.w.oy),
                                        finite_or_null(f[2]), finite_or_null(f[3])});
    o["key"] = rt.window_key;
    o["visible"] = tool_window_status(rt).shown != 0;
    list.push_back(std::move(o));
  }
  doc["windows"] = std::move(list);
  if (const auto& placed = d.w.windows[d.tool]->placed) doc["placed"] = *placed;
  return doc;
}

void frame_turns(Desktop& d, double step) {
  // The result is dropped because catch_up asks each window afterwards whether it has work left.
  for (const auto& t : d.w.windows) (void)tool_frame_turn(*t, step);
}

// Extra frame turns for windows with work left, each pass after the windows' pass hooks.
void catch_up(Desktop& d, double t) {
  for (int pass = 0; pass < kCatchUpPasses; ++pass) {
    // Worked out before any hook runs, so all hooks of a pass are given the same answer.
    bool shown = false;
    for (const auto& rt : d.w.windows) shown = shown || tool_is_shown(*rt);
    bool hooked = false;
    // The hook call stands first, so a window is not skipped once another has reported work.
    for (const auto& rt : d.w.windows) hooked = tool_runtime_hook_pass(*rt, shown) || hooked;
    bool any = false;
    for (const auto& rt : d.w.windows) {
      // Hidden windows get no extra turn, and the turns given have step 0, so no time passes in
      // them.
      if (!tool_is_shown(*rt) || !tool_has_pending_work(*rt)) continue;
      (void)tool_frame_turn(*rt, 0);
      any = true;
    }
    // A pass in which neither a hook nor a window did anything ends the loop, usually long before
    // the limit.
    if (!any && !hooked) return;
    // The extra turns may have raised new window requests, which have to be carried out before the
    // next pass or the drawing.
    settle(d, t);
  }
}

}  // namespace

// Rounds the window's origin to a whole pixel and returns output points: an offset of 10.3 at
// scale 2 is 20.6 pixels, rounded to 21, hence 10.5. window_uniform rounds the same way, so hits
// and drawing agree.
std::array<float, 2> snapped_origin(const DesktopWindows& w, size_t index) {
  const std::array<float, 4> f = tool_desktop_frame(*w.windows[index]);
  return {std::round((f[0] - w.ox) * w.scale) / w.scale, std::round((f[1] - w.oy) * w.scale) / w.scale};
}

// Searches from the top of the stack. Hidden windows and those that may not become key are passed
// over, so the pointer reaches whatever lies below them. The right and bottom edges count as
// outside.
std::optional<size_t> window_at_point(const DesktopWindows& w, float x, float y) {
  for (auto it = w.order.rbegin(); it != w.order.rend(); ++it) {
    const ToolRuntime& t = *w.windows[*it];
    if (!tool_is_shown(t) || tool_never_key(t)) continue;
    const std::array<float, 4> f = tool_desktop_frame(t);
    const std::array<float, 2> o = snapped_origin(w, *it);
    if (o[0] <= x && x < o[0] + f[2] && o[1] <= y && y < o[1] + f[3]) return *it;
  }
  return std::nullopt;
}

std::string desktop_summary(size_t windows, uint64_t frames, double wall_seconds, double gpu_init_ms,
                            const std::vector<double>& frame_cpu_ms) {
  double sum = 0;
  for (double v : frame_cpu_ms) sum += v;
  // With no frames recorded the mean is 0, which avoids dividing by zero.
  const double mean = frame_cpu_ms.empty() ? 0 : sum / double(frame_cpu_ms.size());
  return "desktop of " + std::to_string(windows) + " windows, " + std::to_string(frames) + " frames in " +
         fixed_text(wall_seconds, 2) + " s wall, gpu init " + fixed_text(gpu_init_ms, 1) + " ms, frame cpu mean " +
         fixed_text(mean, 3) + " ms";
}

// Needs args.desktop set and tool_window to be a valid index into runners. Options, script and
// layout are checked before the GPU is touched, so a mistake in them is reported early.
void run_virtual_desktop(std::vector<AppRunner>& runners, size_t tool_window, const ToolingArgs& args) {
  const Clock::time_point run_start = Clock::now();
  if (args.list_scenes) usage_error_exit("--list-scenes lists one window's scenes; drop --desktop");
  ignore_broken_pipes();
  const std::optional<nlohmann::json> script = read_script_json(args);
  std::vector<ScriptEvent> events;
  if (script) {
    Result<std::vector<ScriptEvent>> parsed = parse_script(script_events_value(*script));
    if (!parsed) usage_error_exit(parsed.error());
    events = std::move(*parsed);
  }
  // The script's moments take part in the plan, so the events must be parsed before the frames can
  // be counted.
  Result<FramePlan> planned = resolve_snapshot_time(args, script_moments(events));
  if (!planned) usage_error_exit(planned.error());
  const FramePlan plan = *planned;
  const float s = float(tooling_scale(args));

  Desktop d{args, parse_desktop_script(args, script), {}, tool_window, s, {0, 0}, {}};
  // Refers into d.layout, so the list of displays must not change from here on.
  const VirtualDisplay& display = primary_display(d.layout);
  // The output shows the primary display, so its origin is subtracted from window positions
  // wherever output points are needed.
  d.w.ox = float(display.x);
  d.w.oy = float(display.y);
  d.w.scale = s;
  for (size_t i = 0; i < runners.size(); ++i) {
    ToolingArgs options = runners[i].options ? runners[i].options(args) : args;
    options.size.reset();  // the output's size here, not the windows'

    // Pushed in runner order, which makes a window's index equal to its runner's. tool_window and
    // the slots depend on that.
    d.w.windows.push_back(runners[i].tool_runtime(options, i == tool_window, s));
  }
  for (const auto& t : d.w.windows) tool_place_window(*t, d.layout);
  ToolRuntime& tool = *d.w.windows[tool_window];

  std::optional<TraceWriter> trace;
  if (args.trace) {
    // The trace describes the tool window alone, and its size is divided by the zoom to get the
    // window's own units.
    const std::array<float, 2> size = runtime_window_size(*tool.runtime);
    const float z = zoom_of(tool);
    trace = trace_jsonl_open(*args.trace, "virtual", size[0] / z, size[1] / z, plan.fps, s);
    trace->trace_all = args.trace_all;
    tool.runtime->input.trace.sink = true;
    tool.runtime->mark_values.emplace();  // and the values its handlers trace
  }
  stack_initial(d.w);
  apply_key_rule(d.w);

  // The set-up time measured from here includes decoding and resizing the backdrop, not just the
  // device.
  const Clock::time_point gpu_start = Clock::now();
  Result<gpu::Instance> instance = gpu::shared_gpu_instance();
  if (!instance) usage_error_exit("zarn: no GPU instance: " + instance.error());
  // What the windows' own drawings need of the adapter, all together.
  GpuRequirements needs;
  for (const auto& w : d.w.windows)
    if (w->frame_hook && w->frame_hook->adapter_requirements) {
      const GpuRequirements r = w->frame_hook->adapter_requirements();
      needs.native_features |= r.native_features;
      needs.features |= r.features;
    }
  Result<gpu::GpuContext> picked = gpu::pick_gpu_adapter(*instance, nullptr, needs.native_features, needs.features, false);
  if (!picked) usage_error_exit("zarn: no GPU adapter: " + picked.error());
  const gpu::GpuContext ctx = *picked;
  // One limit serves two checks: the output's size here and each window's texture in the frame
  // loop.
  const uint32_t limit = gpu::device_limits(ctx.device).max_texture_dimension_2d;
  // The size must be known to be valid before the backdrop is scaled to it.
  const Output out = output_size(args, display, s, limit);
  Result<std::vector<uint8_t>> backdrop = backdrop_pixels(*args.desktop, out.w, out.h);
  if (!backdrop) usage_error_exit(backdrop.error());
  const DesktopCompositor compositor = desktop_compositor_new(ctx, out.w, out.h, *backdrop);
  FrameRecorder recorder(out.w, out.h);
  if (args.video) exit_on(spawn_video_writer(recorder, *args.video, plan.fps));
  const gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  render::OffscreenTarget target = render::offscreen_target_new(ctx, out.w, out.h, format);
  Readback ring = readback_new(ctx, target);
  // One slot per window, at the same index. The composite list holds pointers into this vector, so
  // it must not grow while a frame is being encoded.
  std::vector<WindowComposite> slots(d.w.windows.size());
  std::optional<render::Renderer> overlay_renderer;
  if (args.keys || args.pointer)
    d.overlay = construct_overlay_runtime(args.keys, args.keys_theme, args.pointer, out.width_pt, out.height_pt, s);
  // Dark unless the theme is exactly "light"; an unset theme counts as dark too. The overlay uses
  // this when no focused key window can give a tone.
  const uint8_t fallback_dark = args.theme != std::optional<std::string>("light") ? 1 : 0;
  const double gpu_init_ms = ms_since(gpu_start);

  OutputContext o;
  o.width = out.w;
  o.height = out.h;
  o.snap = args.snap;
  o.out = args.out;
  o.strip = args.strip;
  o.scale = s;
  o.strip_rects = strip_rects_px(args.crop_rects, s);
  o.strip_gap = strip_gap_px(s);
  o.first_dumped = plan.start_frame;

  // Input at the very start reaches windows that have been laid out once.
  for (const ScriptEvent& e : events) {
    if (std::holds_alternative<Mark>(e.kind)) continue;
    // Hit tests and element lookups need frames and a layout, so requests are settled on both
    // sides of a turn that takes no time.
    if (e.t <= kDueSlack) {
      settle(d, 0);
      frame_turns(d, 0);
      settle(d, 0);
    }
    // The first event that is no mark decides. The frame loop also takes events in list order, so
    // nothing further on can run before it.
    break;
  }

  const Clock::time_point loop_start = Clock::now();
  std::vector<double> frame_cpu_ms;
  size_t next_event = 0;
  // Frames before plan.start_frame run as well, because the windows' state at that point depends
  // on all the input and time before it.
  for (uint64_t f = 0; f <= plan.last_frame; ++f) {
    // Multiplying instead of adding up steps keeps rounding errors from growing over a long run.
    const double t = double(f) * plan.frame_dt;
    const Clock::time_point frame_start = Clock::now();
    while (next_event < events.size() && events[next_event].t <= t + kDueSlack) route_event(d, events[next_event++]);
    // Requests raised by the input take effect before the windows' turns, and the second call
    // after the turns carries out what those raised.
    settle(d, t);
    // No time has passed at frame 0, so its step is 0.
    const double step = f == 0 ? 0 : plan.frame_dt;
    frame_turns(d, step);
    settle(d, t);
    catch_up(d, t);

    gpu::CommandEncoder encoder = gpu::create_command_encoder(ctx.device, "desktop");
    std::vector<CompositeEntry> list;
    // The order runs from the bottom up, as encode_desktop_frame expects of its list.
    for (size_t i : d.w.order) {
      ToolRuntime& rt = *d.w.windows[i];
      if (!tool_is_shown(rt)) continue;
      const std::array<float, 4> frame = tool_desktop_frame(rt);
      const uint32_t pw = window_pixels(frame[2], s), ph = window_pixels(frame[3], s);
      // Checked before the slot is made, because a texture over the limit cannot be created.
      if (std::max(pw, ph) > limit)
        usage_error_exit("--desktop: window " + rt.window_key + " is " + std::to_string(pw) + "x" + std::to_string(ph) +
                         " pixels, over the GPU's " + std::to_string(limit) + " a side");
      WindowComposite& slot = slots[i];
      // Must come before the drawing, which needs the slot's view, and before window_uniform,
      // which reads its mask sizes.
      window_resources_ensure(ctx, compositor, slot, pw, ph, s);
      // A window with its own draw hook paints into the same texture, so the compositor treats
      // both kinds alike.
      if (rt.frame_hook && rt.frame_hook->draw) {
        // The window's own drawing, with the framework's renderer at hand.
        if (!rt.renderer) rt.renderer = render::renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm);
        FrameHookDraw hd{ctx, slot.colour_unorm, encoder, *rt.runtime, &*rt.renderer,
                         rt.text ? &rt.text->glyphs : nullptr, gpu::TextureFormat::Rgba8Unorm,
                         pw, ph, 0, 0, pw, ph, step, ms_since(frame_start)};
        rt.frame_hook->draw(hd);
      } else {
        draw_offscreen(rt, ctx, encoder, slot.colour_unorm, gpu::TextureFormat::Rgba8Unorm, pw, ph);
      }
      // The stronger shadow needs both the key window and the application's focus.
      WindowPlace place{frame[0], frame[1], d.w.ox, d.w.oy, s, rt.corner_radius, d.w.key == i && d.w.focused};
      const std::array<float, 16> record = window_uniform(slot, place, out.w, out.h);
      // Each slot has its own buffer. These writes go to the queue and not into the encoder, so a
      // shared buffer would hold just the last window's record when the passes run.
      gpu::queue_write_buffer(ctx.device, slot.uniform, 0, record.data(), sizeof(record));
      list.push_back({&slot, rt.casts_shadow});
    }
    encode_desktop_frame(compositor, encoder, list, target.view);
    // Drawn after the composite into the same target, so keys and pointer lie on top of every
    // window and are part of the captures.
    if (d.overlay) {
      uint8_t dark = fallback_dark;
      if (d.w.key && d.w.focused) dark = tool_frame_tone(*d.w.windows[*d.w.key]);
      Runtime& ort = overlay_input_tick(*d.overlay, dark, t, step);
      if (ort.painting.paint && !ort.painting.paint->stream.instances.empty())
        draw_overlay_over(overlay_renderer, ctx, ort, *d.overlay->text, encoder, target.view, format, out.w, out.h);
    }

    // The first test guards the unsigned subtraction, which would wrap for earlier frames. With
    // start 30 and count 60 the range is 30 to 89.
    const bool in_range = f >= plan.start_frame && f - plan.start_frame < plan.frame_count;
    FrameTag tag;
    tag.frame = f;
    // With every at 0 just the first frame in range is dumped; with start 30 and every 5 the dumps
    // are 30, 35, 40 and so on.
    tag.dump = in_range && (args.out || args.strip) &&
               (args.every == 0 ? f == plan.start_frame : (f - plan.start_frame) % args.every == 0);
    tag.video = in_range && recorder.video.has_value();
    tag.snapshot = f == plan.snap_frame && args.snap.has_value();
    const bool first_pixels = f == 0 && args.first_pixels;
    // Frames that nothing asks for are still drawn but not copied back.
    const bool capture = tag.dump || tag.video || tag.snapshot || first_pixels;
    if (capture) {
      // Older frames are handed on first, so the ring has room for this copy. The copy is recorded
      // after all drawing and therefore holds the finished picture.
      for (ReadbackFrame& r : readback_make_room(ring, ctx)) hand_over(o, recorder, std::move(r));
      readback_copy(ring, encoder, target.texture, tag);
    }
    for (const auto& rt : d.w.windows)
      if (rt->renderer) render::renderer_encode_uploads(*rt->renderer, encoder);
    if (overlay_renderer) render::renderer_encode_uploads(*overlay_renderer, encoder);
    gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
    gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
    // The ring is told after the submit, since the copy it tracks was just a recorded command
    // until then.
    if (capture) readback_submitted(ring);
    // Covers input, turns, encoding and the submit, but not the collecting of frames below.
    const double frame_ms = ms_since(frame_start);
    frame_cpu_ms.push_back(frame_ms);
    // The trace takes milliseconds, while t is in seconds.
    if (trace) exit_on(write_frame_trace(*trace, *tool.runtime, t * 1000, frame_ms));

    if (first_pixels) {
      FirstPixels fp;
      // Drains the ring at once, because the reported time has to include the pixels' arrival.
      // Capture was forced for this frame, so it is the last one drained.
      std::vector<ReadbackFrame> drained = readback_drain(ring, ctx);
      if (!drained.empty()) fp.pixel_bytes = drained.back().pixels.size();
      nlohmann::json line = nlohmann::json::object();
      line["frame_cpu_ms"] = std::isfinite(frame_ms) ? nlohmann::json(frame_ms) : nlohmann::json(nullptr);
      line["gpu_init_ms"] = gpu_init_ms;
      line["headless_ms"] = ms_since(run_start);
      line["pixel_bytes"] = fp.pixel_bytes;
      std::printf("zarn-first-pixels %s\n", json_text(line).c_str());
      // Flushed so that a program reading the pipe gets the line now and not at the end of the
      // run.
      std::fflush(stdout);
      // A frame read back just for the measurement has no output tag and is dropped here.
      for (ReadbackFrame& r : drained)
        if (r.tag.dump || r.tag.video || r.tag.snapshot) hand_over(o, recorder, std::move(r));
    } else if (capture) {
      // Takes the frames that have arrived so far, so the writers are fed during the run and not
      // just by the final drain.
      gpu::device_poll(ctx.device, false);
      while (std::optional<ReadbackFrame> r = readback_collect(ring, ctx, false)) hand_over(o, recorder, std::move(*r));
    }
    // Written after the frame's turns and drawing, so the tree describes the same state as the
    // snapshot.
    if (f == plan.snap_frame && args.tree) {
      exit_on(write_tree_file(*args.tree, desktop_tree(d, t)));
    }
  }

  // The remaining frames must reach the recorder before its writers are joined, or the end of the
  // video and the last dumps would be missing.
  for (ReadbackFrame& r : readback_drain(ring, ctx)) hand_over(o, recorder, std::move(r));
  Result<std::optional<std::string>> joined = join_frame_writers(recorder);
  if (!joined) output_error_exit(joined.error());
  if (*joined) log(video_written_text(**joined, o.video_frames, plan.fps));
  gpu::device_poll(ctx.device, true);
  // The strip needs tiles from all dumped frames, so it comes after the drain.
  if (args.strip) {
    if (Status st = write_strip(*args.strip, o.strip_tiles, o.strip_gap, args.cols); !st) output_error_exit(st.error());
  }
  // Counts from loop_start, so set-up is left out and reported on its own. Frames are numbered
  // from 0, hence the + 1 in the summary.
  const double wall = ms_since(loop_start) / 1000;
  log(desktop_summary(d.w.windows.size(), plan.last_frame + 1, wall, gpu_init_ms, frame_cpu_ms));
  for (const auto& w : d.w.windows)
    if (w->frame_hook && w->frame_hook->report)
      if (std::optional<std::string> said = w->frame_hook->report(ctx)) std::fprintf(stderr, "%s\n", said->c_str());
  if (trace) {
    // The trace is closed before the statistics are made from the file at its path, so they see it
    // complete.
    exit_on(trace_close(*trace));
    FrameStatsSources sources;
    sources.trace_path = trace->path;
    print_frame_stats(sources);
  }
}

}  // namespace zarn
