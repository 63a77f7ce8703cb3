// Tooling: what a window declares for the tool runs beyond its view (traffic lights over its
// content, its own drawing of the frames, a hook run once per pass of the driving loop, one that
// takes a banner away at once, a callback told of each frame of a headless run, an observer of a
// window's frames), a pop-up menu with key equivalents and symbols, a view that asks for its
// window's size, elements a trace shows under names of their own or as following live values,
// and values a handler traces.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/tooling_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/trace_builders.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/records/frame_times.h"

namespace zarn::gallery {
namespace tooling {
namespace {

// Builds gallery pages as element trees and registers them with the playground as live stories.
// The stage functions receive a story's state through a shared pointer and return a fresh tree;
// the builders take an element by value and hand it back, so the tree is moved through every step
// and must be assigned again. Where a hook and a page have to meet, tooling_stories makes one
// shared record and gives it both to the hook, set on the story's StoryWindow, and to the create
// function. The hook writes the record, and the page reads it when it is next rendered. Stories
// without a hook keep their state in the page's own struct, changed by button handlers.
El page(const StoryColors& c, std::string key) { return keyed(gap(pad_all(el_fill(width_pct(column(), 1), c.surface), 24), 12), std::move(key)); }

El heading(std::string s, const StoryColors& c) { return text(std::move(s), 18, 600, c.text); }
El para(std::string s, const StoryColors& c) { return el_wrap(text(std::move(s), 13, 400, c.muted), true); }

// The row is fixed at 32 high and at least 96 wide, so a short label still gives a full-sized
// target while a long one widens it. The key is also how other code refers to the element: the
// menu story passes its button's key on as the place to open the menu.
El button(std::string key, std::string label, const StoryColors& c, Handler on_press) {
  El e = keyed(center(pad(min_width(height(row(), 32), 96), 14, 14, 0, 0)), std::move(key));
  e = el_corner_radius(el_fill(std::move(e), c.accent), 8);
  // The label is copied here because the next step needs it again as the accessible name; moving
  // it would leave that name unspecified.
  e = el_child(std::move(e), text(label, 13, 500, c.on_accent));
  e = el_label(el_role(std::move(e), "button"), label);
  e = el_press_fill(el_hover_fill(el_focusable(std::move(e), true), c.hover), c.press);
  return el_on_press(std::move(e), std::move(on_press));
}

// --- Traffic lights -------------------------------------------------------------------------

struct TitleBar {};

// Does not use page(), whose padding of 24 would push the bar away from the window's edges. The
// outer column has no padding, the bar spans its full width, and only the body below is inset. The
// state argument is unnamed because this page keeps nothing between renders.
El title_bar_stage(std::shared_ptr<TitleBar>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // The bar runs along the window's top edge, under the desktop's buttons; its title starts
  // clear of them, after the room the window gives them.
  const float lead = cx.chrome[0] > 0 ? cx.chrome[0] + 13 : 16;
  // With a chrome[0] of 70 the title starts at 83; with 0, when no room is taken at that end, it
  // starts at the plain inset of 16.
  El bar = keyed(items_center(pad(height(width_pct(row(), 1), 40), lead, 16, 0, 0)), "title-bar");
  bar = el_child(el_fill(std::move(bar), c.raised),
                 keyed(text("A title bar under the buttons", 13, 500, c.text), "title-text"));
  El body = gap(pad_all(width_pct(column(), 1), 24), 12);
  body = el_child(std::move(body), para("This window draws its content under the title bar: --chrome shows where the "
                                        "desktop puts its three buttons and reports what lies under them.",
                                        c));
  El p = keyed(el_fill(width_pct(column(), 1), c.surface), "traffic-lights-page");
  p = el_child(std::move(p), std::move(bar));
  return el_child(std::move(p), std::move(body));
}

// --- Frame hook -----------------------------------------------------------------------------

struct HookCount {
  uint64_t asked = 0;  // adapter requirements
  // Counts draws that got past the hook's early return, not calls to the hook.
  uint64_t frames = 0;
};

struct HookPage {
  std::shared_ptr<HookCount> count;
};

// The window's own frame with a frame of the accent colour around it, drawn by the hook.
std::shared_ptr<FrameHook> framing_hook(std::shared_ptr<HookCount> count) {
  // The lambdas below capture the shared pointer by value, so the counters live as long as the
  // hook does, whatever becomes of the page.
  auto hook = std::make_shared<FrameHook>();
  // Returns default requirements; the counter is there so that the report can say how often this
  // was asked.
  hook->adapter_requirements = [count] {
    ++count->asked;
    return GpuRequirements{};
  };
  hook->draw = [count](FrameHookDraw& d) {
    // Without a renderer or glyphs nothing can be prepared, so the call leaves before counting and
    // the report does not include it.
    if (!d.renderer || !d.glyphs) return;
    ++count->frames;
    // The instances are copied, so the border can be appended without changing the runtime's own
    // paint stream. With no paint state yet the stream starts empty and only the border is drawn.
    std::vector<Instance> stream;
    if (const PaintBuildState* p = d.runtime.painting.paint.get()) stream = p->stream.instances;
    // Round the window's part of the target: the story's stage in the playground.
    const float x = float(d.window_x), y = float(d.window_y);
    // A window width or height of zero falls back to the size of the whole target, so the border
    // then runs along the target's own edges.
    const float w = float(d.window_w ? d.window_w : d.width), h = float(d.window_h ? d.window_h : d.height);
    // The border is 4 units thick before scaling: at a scale of 2 it takes 8 pixels of the target.
    const float b = 4 * d.runtime.request.scale;
    const Vec4 accent{0.04f, 0.52f, 1.0f, 1.0f};  // sRGB-encoded, as the target blends
    // Top, bottom, left and right strips, all inside the window's part. For a part at 0, 0
    // measuring 800 by 600 with b at 8, the bottom strip starts at y 592 and the right one at x
    // 792. The strips overlap in the corners, which does not show because the colour is opaque.
    // They go in after the window's instances so that they come last in the stream.
    for (const Vec4& r : {Vec4{x, y, w, b}, Vec4{x, y + h - b, w, b}, Vec4{x, y, b, h}, Vec4{x + w - b, y, b, h}})
      stream.push_back(plain_box_instance(r, accent, kUnboundedClip, EdgeFades{}));
    // The copied stream may hold images, so the atlas is brought up to date before the frame is
    // prepared and drawn.
    if (d.runtime.painting.images) render::upload_image_atlas(*d.renderer, d.ctx, *d.runtime.painting.images);
    // Takes the size of the whole target rather than the window's part, because the instances are
    // already placed in target coordinates.
    render::renderer_prepare(*d.renderer, d.ctx, *d.glyphs, stream, d.width, d.height);
    // A dark grey that stays visible wherever no instance paints, including the target outside the
    // window's part.
    const float clear[4] = {28 / 255.0f, 28 / 255.0f, 30 / 255.0f, 1};
    render::render_frame_clear(*d.renderer, d.encoder, d.target, clear);
  };
  // The border changes only with the window's own picture, so the hook never claims to need frames
  // for its own sake.
  hook->animating = [] { return false; };
  // Reads the counters when it is called, not when the hook is made, so the text covers what was
  // drawn up to then. One ask reads "1 time", none reads "0 times".
  hook->report = [count](const gpu::GpuContext&) {
    return std::optional<std::string>("frame hook: drew " + std::to_string(count->frames) + " frames, asked the adapter " +
                                      std::to_string(count->asked) + " time" + (count->asked == 1 ? "" : "s"));
  };
  return hook;
}

// The page holds no border of its own: that is added by framing_hook when the frame is drawn, so
// it is not part of the element tree.
El hook_stage(std::shared_ptr<HookPage>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "frame-hook-page");
  p = el_child(std::move(p), heading("Frame hook", c));
  return el_child(std::move(p), para("A tool run of this story draws its frames with the story's own hook: the "
                                     "window's picture inside a frame of the accent colour. The run prints the "
                                     "hook's report at its end.",
                                     c));
}

// --- Pass hook ------------------------------------------------------------------------------

struct PassCount {
  // Raised by the hook and shown by the page; it goes no higher than kHookPasses.
  uint32_t passes = 0;
};

// Lets pass_stage reach the counter that the hook captured. A default-made page has a null
// pointer, which the stage allows for.
struct PassPage {
  std::shared_ptr<PassCount> count;
};

constexpr uint32_t kHookPasses = 3;

// Asks for another pass until it has run three; each pass renames the window and forgets the
// page's scroll place, which the runtime applies before the pass goes on.
std::function<bool(bool, Cx&, double)> counting_pass_hook(std::shared_ptr<PassCount> count) {
  // The first three calls return true and leave the counter at 1, 2 and 3. The fourth finds it at
  // the limit and returns false before touching the title or the kept state, which ends the chain.
  // The counter is not reset here, so later calls also return false at once.
  return [count](bool, Cx& cx, double) {
    if (count->passes >= kHookPasses) return false;
    // Raised before the title is made, so the first title says 1 and the last says 3.
    ++count->passes;
    request_window_title(cx, "Pass hook: " + std::to_string(count->passes) + " passes");
    // Must be the same key that pass_stage gives its page, or the state forgotten would not be
    // this page's.
    forget_keyed_state(cx, "pass-hook-page");
    return true;
  };
}

El pass_stage(std::shared_ptr<PassPage> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "pass-hook-page");
  p = el_child(std::move(p), heading("Pass hook", c));
  p = el_child(std::move(p), para("On the virtual desktop the story's hook runs once per pass of the loop: it "
                                  "renames the window and asks for another pass, three times.",
                                  c));
  // A page without a counter shows 0 instead of dereferencing null.
  const uint32_t n = live->count ? live->count->passes : 0;
  return el_child(std::move(p), keyed(text(std::to_string(n) + " passes so far", 13, 500, c.text), "pass-count"));
}

// --- A banner gone at once -----------------------------------------------------------------

struct Dismissal {
  // Goes one way: the hook sets it and nothing here clears it, so a page made later from the same
  // record starts without the banner.
  bool gone = false;
};

struct BannerPage {
  std::shared_ptr<Dismissal> dismissal;
};

// Compared with the clock that the pass hook receives, so it must stay in the same unit, seconds.
constexpr double kBannerSeconds = 0.5;

// Once the banner has shown for half a second, takes it away with what the runtime kept for it:
// the frame that follows jumps, so the banner vanishes without fading.
std::function<bool(bool, Cx&, double)> dismissing_pass_hook(std::shared_ptr<Dismissal> dismissal) {
  // Acts once. A call at 0.4 returns false and changes nothing; the first call at 0.5 or later
  // sets the flag and returns true; calls after that return false because the flag is set.
  return [dismissal](bool, Cx& cx, double clock) {
    if (dismissal->gone || clock < kBannerSeconds) return false;
    // The flag keeps the banner out of the next tree, while the call below drops the state kept
    // under its key. Both are needed: without the flag banner_stage would build the banner again.
    dismissal->gone = true;
    forget_keyed_state(cx, "vanishing-banner");
    return true;
  };
}

El banner_stage(std::shared_ptr<BannerPage> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "banner-page");
  p = el_child(std::move(p), heading("A banner gone at once", c));
  p = el_child(std::move(p), para("On the virtual desktop the window's hook takes the banner away after half a "
                                  "second, with what the runtime kept for it. The next frame jumps: a trace "
                                  "lists where the banner vanished.",
                                  c));
  // Once dismissed, the tree ends with the paragraph. A null record counts as not dismissed, so
  // the banner is shown.
  if (live->dismissal && live->dismissal->gone) return p;
  // The key is the one dismissing_pass_hook forgets; change them together.
  El banner = keyed(pad_all(el_corner_radius(el_fill(width_pct(row(), 1), c.accent), 8), 12), "vanishing-banner");
  return el_child(std::move(p), el_child(std::move(banner), text("Saved", 13, 500, c.on_accent)));
}

// --- Pop-up menu ----------------------------------------------------------------------------

struct MenuPick {
  // The starting text differs from the "nothing" stored when a menu closes without a choice, so
  // the page tells the two cases apart.
  std::string picked = "nothing yet";
};

// Looks the name up by exact match, row by row. An unknown name is not reported: it yields key
// code 0 with the modifiers kept, so check a new name against the table before using it here.
Shortcut chord(std::string_view key, uint8_t modifiers) {
  for (const ShortcutKeyRow& row : shortcut_key_table())
    if (row.name == key) return Shortcut{row.code, modifiers};
  return Shortcut{0, modifiers};
}

// Builds the whole list anew on each call, so a change of items would show at the next opening.
// Modifiers are bit flags, joined with | where a chord needs two, as Find does.
std::vector<PopupItem> edit_menu() {
  using namespace shortcut_modifier;
  return {
      popup_with_symbol(popup_with_shortcut(popup_action("cut", "Cut"), chord("x", kCtrl)), "\u2702"),
      popup_with_shortcut(popup_action("copy", "Copy"), chord("c", kCtrl)),
      popup_with_shortcut(popup_action("paste", "Paste", false), chord("v", kCtrl)),
      popup_separator(),
      popup_with_symbol(popup_with_shortcut(popup_action("find", "Find\u2026"), chord("f", kCtrl | kShift)), "\u2315"),
      popup_submenu("More", {popup_with_shortcut(popup_action("select-all", "Select all"), chord("a", kCtrl))}),
  };
}

El menu_stage(std::shared_ptr<MenuPick> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "popup-page");
  p = el_child(std::move(p), heading("Pop-up menu", c));
  // The handler holds the state by shared pointer, and the menu's callback captures it again,
  // because the choice may arrive after the press handler has returned.
  p = el_child(std::move(p), button("edit-menu-button", "Edit menu", c, Handler::make([live](Cx& cx, const Interaction&) {
                                      // The string names the button above by its key, so the two
                                      // must stay equal.
                                      request_popup_menu(cx, edit_menu(), std::string("edit-menu-button"),
                                                         [live](Cx&, const std::optional<std::string>& chosen) {
                                                           // An empty optional, meaning no item was chosen, is
                                                           // stored as "nothing".
                                                           live->picked = chosen.value_or("nothing");
                                                         });
                                    })));
  return el_child(std::move(p), keyed(text("Picked: " + live->picked, 13, 400, c.muted), "popup-picked"));
}

// --- Size request ---------------------------------------------------------------------------

struct Sizes {};

El size_stage(std::shared_ptr<Sizes>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "size-page");
  p = el_child(std::move(p), heading("Size request", c));
  p = el_child(std::move(p), para("Each button asks for the window's size with a spring; a tool run's frame "
                                  "follows it over several frames, as a window does.",
                                  c));
  El buttons = gap(row(), 8);
  buttons = el_child(std::move(buttons), button("size-compact", "Compact", c, Handler::make([](Cx& cx, const Interaction&) {
                                                  // Both buttons keep the width at 760 and differ only
                                                  // in height, 420 here and 600 below, so going from
                                                  // one to the other moves a single dimension.
                                                  request_window_size(cx, 760, 420, SpringPair{0.35f, 0});
                                                })));
  buttons = el_child(std::move(buttons), button("size-tall", "Tall", c, Handler::make([](Cx& cx, const Interaction&) {
                                                  request_window_size(cx, 760, 600, SpringPair{0.35f, 0});
                                                })));
  return el_child(std::move(p), std::move(buttons));
}

// --- Trace names ----------------------------------------------------------------------------

struct Traced {
  // Made together with the state, so it is not null and every render binds the same object. Making
  // it in trace_stage instead would tie the row to a new value each time the page is drawn.
  std::shared_ptr<LiveValue> frame = std::make_shared<LiveValue>();
};

// The corner radius of 6 is half the height of 12 that the rows below use, which gives them fully
// rounded ends.
El swatch(const StoryColors& c, float h) { return el_corner_radius(el_fill(height(width_pct(row(), 1), h), c.accent), 6); }

El trace_stage(std::shared_ptr<Traced> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "trace-page");
  p = el_child(std::move(p), heading("Trace names", c));
  p = el_child(std::move(p), para("A trace of this story lists the card under its own name, class and host, "
                                  "though it has no key; the row whose frame follows a live value and the "
                                  "row that grows with live content are marked as such.",
                                  c));
  // Unkeyed: only its trace name gets it into a trace.
  El card = el_child(pad_all(el_corner_radius(el_fill(column(), c.hover), 8), 12), text("Status card", 13, 500, c.text));
  // The three wrappers all label the same card; they add no element around it, so the layout stays
  // that of the card alone.
  p = el_child(std::move(p), el_trace_host(el_trace_class(el_trace_name(std::move(card), "status-card"), "StatusCard"),
                                          "gallery"));
  // The binding is built anew for each tree, but it points at the value kept in the state, so the
  // row goes on following the same source across renders.
  LiveBinding frame;
  frame.live = live->frame;
  frame.target = LiveTarget::Frame;
  p = el_child(std::move(p), el_live(keyed(swatch(c, 12), "live-frame-row"), std::move(frame)));
  // Takes no live value, unlike the row above: this only marks the row as one that grows with live
  // content.
  return el_child(std::move(p), el_live_growth(keyed(swatch(c, 12), "live-growth-row")));
}

// --- Traced values --------------------------------------------------------------------------

struct Level {
  // Runs from 0 to kLevelSteps, both included.
  uint32_t steps = 0;
};

// Used both as the divisor that turns steps into a level and, plus one, as the modulus, so that
// full is a state of its own.
constexpr uint32_t kLevelSteps = 4;

El level_stage(std::shared_ptr<Level> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "traced-values-page");
  p = el_child(std::move(p), heading("Traced values", c));
  p = el_child(std::move(p), para("Each step raises the level by a quarter, back to empty after full. A trace of "
                                  "the run lists the level in a channel of its own and the moment of each step.",
                                  c));
  p = el_child(std::move(p), button("level-step", "Step", c, Handler::make([live](Cx& cx, const Interaction&) {
                                      // With four steps there are five states: 3 goes to 4, which
                                      // is full, and 4 goes to 5 % 5, which is 0 and empty.
                                      live->steps = (live->steps + 1) % (kLevelSteps + 1);
                                      cx_trace_mark(cx, "level stepped");
                                      // Traced after the step is stored, so the channel gets the
                                      // new level. The cast matters: dividing the integers would
                                      // give 0 for each step below full.
                                      cx_trace_value(cx, "story.level", float(live->steps) / kLevelSteps);
                                    })));
  // The same formula as in the handler, so the page and the trace agree: two steps give 0.5 in
  // both.
  const float level = float(live->steps) / kLevelSteps;
  El track = el_corner_radius(el_fill(height(width_pct(row(), 1), 12), c.raised), 6);
  // The level is used directly as a share of the width, 1 being the whole track. At 0 no fill is
  // added, which leaves the bare track.
  if (level > 0) track = el_child(std::move(track), el_corner_radius(el_fill(width_pct(row(), level), c.accent), 6));
  return el_child(std::move(p), keyed(std::move(track), "level-track"));
}

// --- Frame callback -------------------------------------------------------------------------

struct FramesSeen {
  // Counts the calls, while last keeps the number the frame itself carries, so the two need not be
  // equal.
  uint64_t reported = 0;
  uint64_t last = 0;
  double hz = 0;
};

struct FramesPage {
  std::shared_ptr<FramesSeen> seen;
};

// Only the count builds up; the frame number and the refresh rate are overwritten each time, so
// the page describes the latest frame. The callback shares ownership of the record with the page.
std::function<void(const FrameTimes&)> counting_frame_callback(std::shared_ptr<FramesSeen> seen) {
  return [seen](const FrameTimes& r) {
    ++seen->reported;
    seen->last = r.frame;
    seen->hz = r.refresh_hz;
  };
}

El frames_stage(std::shared_ptr<FramesPage> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "frame-callback-page");
  p = el_child(std::move(p), heading("Frame callback", c));
  p = el_child(std::move(p), para("A headless run tells the story of every frame it submits. Refresh shows how "
                                  "many it has told so far.",
                                  c));
  // The handler is empty because there is nothing to change: the numbers are written by the
  // callback, and the page picks them up when it is rendered.
  p = el_child(std::move(p), button("frames-refresh", "Refresh", c, Handler::make([](Cx&, const Interaction&) {})));
  // Copies the record once, so the whole sentence comes from one set of numbers. A null record
  // reads as zeros, which gives the "No frames reported yet" text.
  const FramesSeen seen = live->seen ? *live->seen : FramesSeen{};
  std::string said = "No frames reported yet";
  if (seen.reported > 0)
    said = std::to_string(seen.reported) + " frames reported, the last numbered " + std::to_string(seen.last) + ", at " +
           std::to_string(int(std::lround(seen.hz))) + " Hz";
  return el_child(std::move(p), keyed(text(said, 13, 500, c.text), "frames-reported"));
}

// --- Frame observer ------------------------------------------------------------------------

struct FrameCounts {
  // Copied from the event's frame record, not counted up here.
  uint64_t presented = 0;
  uint64_t stepped = 0;  // the window moved on with nothing drawn
  double last_build_ms = 0;
};

struct ObservedPage {
  std::shared_ptr<FrameCounts> counts;
};

// The two figures are kept in different ways: steps are added up one event at a time, while the
// presented figure replaces the previous one. An event of another kind that carries no frame
// leaves everything as it was.
std::function<void(const FrameObserverEvent&)> counting_observer(std::shared_ptr<FrameCounts> counts) {
  return [counts](const FrameObserverEvent& e) {
    if (e.kind == kFrameObserverStepped) {
      ++counts->stepped;
    } else if (e.frame) {
      counts->presented = e.frame->presented;
      counts->last_build_ms = e.frame->build_ms;
    }
  };
}

El observer_stage(std::shared_ptr<ObservedPage> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = page(c, "frame-observer-page");
  p = el_child(std::move(p), heading("Frame observer", c));
  p = el_child(std::move(p), para("In a window of its own run the story's observer hears of every frame the window "
                                  "presents, and of every time the window moves on without drawing (hidden, shown "
                                  "again). The counts are read when the page is drawn again.",
                                  c));
  // As with Refresh on the callback page, the press changes no state; it is there for the redraw.
  p = el_child(std::move(p), button("observer-read", "Read the counts", c, Handler::make([](Cx&, const Interaction&) {})));
  const FrameCounts n = live->counts ? *live->counts : FrameCounts{};
  return el_child(std::move(p), keyed(el_wrap(text(std::to_string(n.presented) + " frames presented, " +
                                                       std::to_string(n.stepped) + " steps without drawing",
                                                   13, 500, c.text),
                                              true),
                                      "observer-count"));
}

}  // namespace
}  // namespace tooling

// Appends to out and leaves what is already there. A story with a hook follows one order: make the
// record, install the hook on a StoryWindow, then push the story. The initializers name their
// fields in declaration order, as C++ requires.
void tooling_stories(std::vector<PlaygroundStory>& out) {
  using namespace tooling;
  auto lights = std::make_shared<StoryWindow>();
  lights->traffic_lights_over_content = true;
  out.push_back(live_story(LiveStoryDef<TitleBar>{
      .name = "Zarn/Tooling/Traffic lights",
      .window = lights,
      .render = title_bar_stage,
  }));

  // One counter for the hook and the page. The create function ignores its argument and wraps the
  // same pointer, so pages made later see the same counts.
  auto hooked = std::make_shared<HookCount>();
  auto drawn = std::make_shared<StoryWindow>();
  drawn->frame_hook = framing_hook(hooked);
  out.push_back(live_story(LiveStoryDef<HookPage>{
      .name = "Zarn/Tooling/Frame hook",
      .window = drawn,
      .create = [hooked](uint64_t) { return HookPage{hooked}; },
      .render = hook_stage,
  }));

  auto passes = std::make_shared<PassCount>();
  auto passing = std::make_shared<StoryWindow>();
  passing->pass_hook = counting_pass_hook(passes);
  out.push_back(live_story(LiveStoryDef<PassPage>{
      .name = "Zarn/Tooling/Pass hook",
      .window = passing,
      .create = [passes](uint64_t) { return PassPage{passes}; },
      .render = pass_stage,
  }));

  auto seen = std::make_shared<FramesSeen>();
  auto counted = std::make_shared<StoryWindow>();
  counted->frame_callback = counting_frame_callback(seen);
  out.push_back(live_story(LiveStoryDef<FramesPage>{
      .name = "Zarn/Tooling/Frame callback",
      .window = counted,
      .create = [seen](uint64_t) { return FramesPage{seen}; },
      .render = frames_stage,
  }));

  auto dismissal = std::make_shared<Dismissal>();
  auto dismissing = std::make_shared<StoryWindow>();
  dismissing->pass_hook = dismissing_pass_hook(dismissal);
  out.push_back(live_story(LiveStoryDef<BannerPage>{
      .name = "Zarn/Tooling/A banner gone at once",
      .window = dismissing,
      .create = [dismissal](uint64_t) { return BannerPage{dismissal}; },
      .render = banner_stage,
  }));

  auto frames = std::make_shared<FrameCounts>();
  auto observed = std::make_shared<StoryWindow>();
  observed->frame_observer = counting_observer(frames);
  out.push_back(live_story(LiveStoryDef<ObservedPage>{
      .name = "Zarn/Tooling/Frame observer",
      .window = observed,
      .create = [frames](uint64_t) { return ObservedPage{frames}; },
      .render = observer_stage,
  }));

  // From here on the stories set neither a window nor a create function: no hook writes to them,
  // and their state structs start from their default values.
  out.push_back(live_story(LiveStoryDef<MenuPick>{
      .name = "Zarn/Tooling/Pop-up menu",
      .render = menu_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Sizes>{
      .name = "Zarn/Tooling/Size request",
      .render = size_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Level>{
      .name = "Zarn/Tooling/Traced values",
      .render = level_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Traced>{
      .name = "Zarn/Tooling/Trace names",
      .render = trace_stage,
  }));
}

}  // namespace zarn::gallery
