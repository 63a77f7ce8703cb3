/*
 * Lays out the playground around an application: story list, stage and side panel next to each
 * other, or, while it is closed, the application itself with an optional bar below.
 * playground_root_view wraps the application's view and hands each call to playground_frame, which
 * picks the palette, fits the panel widths to the window and builds the parts from the shared
 * PlaygroundState. The strips' handlers write new widths into that state, and the next frame reads
 * them. They hold a plain pointer to it, so the state has to outlive the elements built here.
 */
#include "zarn/src/playground/shell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "zarn-base/src/number_text.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/playground/shell_parts.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/runtime/playground_state/story.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/view_cx.h"
#include "zarn/src/text/framework_icons.h"

namespace zarn {
namespace {

namespace L = layout;
using namespace playground_parts;

// The width kept free for the stage when panels are clamped, and the room taken by the two
// dividers, each 1 wide.
constexpr float kStageMin = 200, kDividers = 2;
constexpr std::string_view kResizeTip = "Drag to resize; double-click for the default width";

// Which edge a strip resizes; the side panel grows as its strip moves left.
enum class Edge : uint8_t { Sidebar, Side };

// Each event recomputes the width from the one at the start of the drag plus the whole movement,
// so rounding and clamping don't add up from move to move. For the side panel the sign is turned:
// starting at 300, a delta of -40 asks for 340.
Handler edge_drag(PlaygroundState* s, Edge edge, float window_width) {
  return Handler::make([s, edge, window_width](Cx&, const Interaction& in) {
    const auto* drag = std::get_if<interaction::Drag>(&in.value);
    if (!drag) return;
    float& width = edge == Edge::Sidebar ? s->sidebar_width : s->side_width;
    const DragEvent& e = drag->event;
    if (e.phase == DragPhase::Start) s->drag_start_width = width;
    const float moved = edge == Edge::Sidebar ? e.delta.x : -e.delta.x;
    // A cancelled drag puts the starting width back and saves nothing.
    if (e.phase == DragPhase::End && e.cancelled) {
      width = s->drag_start_width;
      return;
    }
    const float wanted = round_half_away(s->drag_start_width + moved);
    // Both widths are needed for the clamp, but just the dragged one is stored; the other keeps
    // its wish even if the window has no room for it now.
    const auto [sidebar, side] = edge == Edge::Sidebar ? clamp_panel_widths(wanted, s->side_width, window_width)
                                                        : clamp_panel_widths(s->sidebar_width, wanted, window_width);
    width = edge == Edge::Sidebar ? sidebar : side;
    // Saved once at the end of the drag, not on every move, as the writer may go to disk.
    if (e.phase == DragPhase::End && s->widths_writer) s->widths_writer(s->sidebar_width, s->side_width);
  });
}

// The default is stored without clamping, because playground_frame fits the widths to the window
// anyway when it draws.
Handler edge_reset(PlaygroundState* s, Edge edge) {
  return Handler::make([s, edge](Cx&, const Interaction&) {
    (edge == Edge::Sidebar ? s->sidebar_width : s->side_width) =
        edge == Edge::Sidebar ? kSidebarWidthDefault : kSideWidthDefault;
    if (s->widths_writer) s->widths_writer(s->sidebar_width, s->side_width);
  });
}

// Positioned absolutely, so the strip takes no room in the row and can overlap the panels on both
// sides of the divider. Its left edge is given by the caller, its top is 0, and the other two
// sides are left automatic.
El resize_strip(PlaygroundState& s, Edge edge, float left, float window_width, float height) {
  El e = keyed(size(El{}, 7, height), edge == Edge::Sidebar ? "playground-sidebar-edge" : "playground-side-edge");
  e.style.set_position(L::PositionCode::Absolute);
  using LPA = L::LengthPercentageAuto;
  L::style_set_inset(e.style, LPA::length(left), LPA::automatic(), LPA::length(0), LPA::automatic());
  e = el_cursor(std::move(e), Cursor{CursorKind::ColResize});
  e = el_tooltip(std::move(e), kResizeTip);
  auto& h = e.handlers.mut();
  h.on_drag = edge_drag(&s, edge, window_width);
  h.on_double_press = edge_reset(&s, edge);
  return e;
}

// An override of 0 means light and 1 means dark; any other value follows the shell.
bool stage_dark(PlaygroundState& s, bool shell) {
  if (s.appearance_override == 0) return false;
  if (s.appearance_override == 1) return true;
  return shell;
}

// Entries below scenes.size() are scenes and take their kind from the stages list, where the last
// match wins; later entries are stories and are asked directly. A kind that is neither page nor
// fill is treated as sized.
uint8_t stage_kind_of(PlaygroundState& s) {
  uint8_t kind = kStageSized;
  if (s.selected < s.scenes.size()) {
    for (const SceneStage& st : s.stages)
      if (st.scene == s.selected) kind = st.stage_kind;
  } else if (StoryObject* story = entry_live_story(s, s.selected)) {
    kind = story->stage_kind();
  }
  return kind == kStagePage || kind == kStageFill ? kind : kStageSized;
}

// The live story's preferred stage size, once it has an instance.
std::optional<StageBox> preferred_size(PlaygroundState& s) {
  // The slot can be missing, or present but still empty; both mean there is no story to ask yet.
  LiveStory* live = selected_live_slot(s);
  if (!live || !*live) return std::nullopt;
  return entry_live_story(s, s.selected)->stage_size();
}

El placeholder(const PlaygroundPalette& stage) {
  return el_child(center(column()), label("Add scenes to AppSpec::scenes, or stories to the playground", 13, 400, stage.muted));
}

// Renders the selected scene or story, or a hint when there is neither. A scene is the
// application's own view run on the scene's state object, not on that of the running application.
El stage_content(ViewCx& cx, PlaygroundState& s, const RootView& app_view, bool dark) {
  LiveStory* live = selected_live_slot(s);
  const bool scene = s.mode == PlaygroundMode::SceneLive && s.scene_instance && app_view;
  if (!scene && !(live && *live)) return placeholder(playground_palette(dark));
  // The content gets a child context in the stage's appearance; what it asked for comes back.
  ViewCx child = cx_new(cx);
  child.dark = dark ? 1 : 0;
  if (s.reduce_motion) child.reduce_motion = 1;
  // The stage stands for the story's window: it keeps the title bar's inset, not the edges'.
  std::fill(std::begin(child.chrome) + 1, std::end(child.chrome), 0.0f);
  El content = scene ? app_view(s.scene_instance->state.object.get(), child)
                     : entry_live_story(s, s.selected)->render(*live, child);
  // Has to follow the render, since it hands what the content asked of the child context back to
  // the parent.
  cx_finish(cx, std::move(child));
  return content;
}

// The box clips what it holds: a view wider than the stage neither draws nor takes presses
// outside it.
El clipped(El e) { return el_clip_radius(std::move(e), 0); }

// Builds the middle part: the content in a box, centred on a surface in the stage's own
// appearance, which may differ from the shell's.
El stage_area(ViewCx& cx, PlaygroundState& s, const RootView& app_view, bool shell, float stage_w, float height) {
  const bool dark = stage_dark(s, shell);
  const PlaygroundPalette stage_palette = playground_palette(dark);
  const uint8_t kind = stage_kind_of(s);
  std::optional<StageBox> chosen;
  // The choice counts from 1; 0 or a number past the list means no chosen size.
  if (s.stage_size_choice >= 1 && s.stage_size_choice <= s.stage_sizes.size()) {
    const StageSize& z = s.stage_sizes[s.stage_size_choice - 1];
    chosen = StageBox{z.width, z.height};
  }
  const std::optional<StageBox> preferred = preferred_size(s);
  StageBox box{stage_w, height};
  // A story's preferred size goes before the chosen one, and the full area is the last resort. A
  // fill stage ignores both: in an area of 800 by 600 it stays 800 by 600 even if 320 by 480 is
  // chosen.
  if (kind != kStageFill) box = preferred.value_or(chosen.value_or(box));
  El content = stage_content(cx, s, app_view, dark);
  El stage;
  // A new generation number changes the key, so the stage no longer counts as the same element as
  // before.
  const std::string stage_key = "playground-stage-" + std::to_string(s.stage_generation);
  if (kind == kStagePage) {
    El margin = keyed(width(pad(El{}, 24, 24, 24, 24), box.width), "playground-margin");
    // The margin's 24 on the left and right come off the content's width: a box of 800 leaves 752,
    // and one narrower than 48 leaves 0 rather than a negative width.
    margin = el_child(std::move(margin), width(std::move(content), std::max(box.width - 48, 0.0f)));
    stage = el_scroll(size(column(), box.width, box.height), 0, 0, 2, 3);
    stage = el_child(std::move(stage), std::move(margin));
  } else {
    // The clip sits inside the stage, so that the stage's own frame is drawn around it.
    El inner = el_child(clipped(size(El{}, box.width, box.height)), size(std::move(content), box.width, box.height));
    stage = el_child(size(El{}, box.width, box.height), std::move(inner));
  }
  stage = keyed(std::move(stage), stage_key);
  // The frame shows where the size came from: dashed for the story's own, a plain outline for a
  // chosen one, none when the stage fills the area by default.
  if (kind != kStageFill && preferred) {
    Color dash = playground_palette(shell).muted;
    dash.a = 0.35f;
    stage = el_border_dash(el_border(std::move(stage), dash, 1), 4, 3);
  } else if (kind != kStageFill && chosen) {
    stage = el_outline(std::move(stage), stage_palette.divider, 1, 0);
  }
  El area = clipped(el_fill(center(size(column(), stage_w, height)), stage_palette.surface));
  area = el_child(std::move(area), std::move(stage));
  // The ring covers the area with all four insets at 0 and is added after the stage, outside the
  // stage's own clip.
  if (s.focus_place.region == kRegionStage) {
    El ring = keyed(El{}, "playground-stage-ring");
    ring.style.set_position(L::PositionCode::Absolute);
    using LPA = L::LengthPercentageAuto;
    L::style_set_inset(ring.style, LPA::length(0), LPA::length(0), LPA::length(0), LPA::length(0));
    area = el_child(std::move(area), el_border(std::move(ring), kFocusRing[cx.dark ? 1 : 0], 2));
  }
  return area;
}

El closed_bar(PlaygroundState& s, const PlaygroundPalette& p) {
  El open = keyed(gap(pad(height(El{}, 20), 6, 6, 0, 0), 6), "playground-open");
  open = items_center(margin_left(std::move(open), 4));
  open = el_hover_fill(el_corner_radius(std::move(open), 5), p.hover);
  open = el_child(std::move(open), label("Playground", 12, 500, p.muted));
  open = el_label_str(std::move(open), "Open the playground");
  open = el_on_press(std::move(open), queue_action(s, playground_action::Open{}));
  const size_t n = s.list_order.size();
  // The story count and the shortcut are each optional, and the dot appears just between two: 3
  // stories with the label "F2" read "3 stories · F2", no stories leave "F2".
  std::string count = n == 0 ? "" : n == 1 ? "1 story" : std::to_string(n) + " stories";
  if (!s.open_shortcut_label.empty()) count += (count.empty() ? "" : " · ") + s.open_shortcut_label;
  // This line of 1 and the row of 25 make up the bar's 26, the same height playground_frame takes
  // off the application; change them together.
  El line = height(width_pct(El{}, 1), 1);
  El row = space_between(items_center(height(width_pct(El{}, 1), 25)));
  row = el_child(std::move(row), std::move(open));
  row = el_child(std::move(row), margin_right(label(std::move(count), 12, 500, p.muted), 8));
  El bar = el_fill(height(width_pct(column(), 1), 26), p.surface);
  bar = el_child(std::move(bar), el_fill(std::move(line), p.divider));
  return el_child(std::move(bar), std::move(row));
}

}  // namespace

// The colours are given by position, so both lists have to follow the order of the fields in
// PlaygroundPalette.
PlaygroundPalette playground_palette(bool dark) {
  if (!dark)
    return {{0.868684f, 0.879901f, 0.903139f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0.1f},
            {0.0105319f, 0.011434f, 0.0134293f, 1}, {0.1179f, 0.125389f, 0.141633f, 1}, {0, 0, 0, 0.13f},
            {0.00688688f, 0.00803874f, 0.0107673f, 0.13f}, {0.00688688f, 0.00803874f, 0.0107673f, 0.24f},
            {1, 1, 1, 1}, {1, 1, 1, 1}, {0.00688688f, 0.00803874f, 0.0107673f, 0.07f},
            {0.00688688f, 0.00803874f, 0.0107673f, 0.12f}, {0.00585116f, 0.00799673f, 0.0138996f, 0.16f},
            {0.00585116f, 0.00799673f, 0.0138996f, 0.07f}, {0.00585116f, 0.00799673f, 0.0138996f, 0.2f},
            {0.00585116f, 0.00799673f, 0.0138996f, 0.3f}};
  return {{0.00594326f, 0.00635252f, 0.00724439f, 1}, {0.0117237f, 0.0125283f, 0.0142813f, 1}, {1, 1, 1, 0.05f},
          {0.863127f, 0.871499f, 0.888788f, 1}, {0.361402f, 0.373965f, 0.40052f, 1}, {1, 1, 1, 0.055f},
          {1, 1, 1, 0.05f}, {1, 1, 1, 0.085f}, {0.0763439f, 0.0796927f, 0.0868298f, 1},
          {0.955672f, 0.955672f, 0.955672f, 1}, {1, 1, 1, 0.016f}, {1, 1, 1, 0.03f}, {0, 0, 0, 0.42f},
          {0, 0, 0, 0.28f}, {0, 0, 0, 0.3f}, {0, 0, 0, 0.3f}};
}

// The side panel is fitted first, against a sidebar at its minimum, and the sidebar gets what
// remains. Supposing minimums of 160 and 220 and roomy maximums, a window of 700 lets the side
// panel reach 700 - 160 - 200 - 2 = 338; at 300 it stays, and a sidebar of 250 is cut to 198. The
// inner max keeps each upper bound from falling below its minimum, which std::clamp requires. In a
// very narrow window the minimums win and the stage loses its 200.
std::array<float, 2> clamp_panel_widths(float sidebar, float side, float window_width) {
  const float side_max = std::min(std::max(window_width - kSidebarWidthMin - kStageMin - kDividers, kSideWidthMin),
                                  kSideWidthMax);
  const float side_w = std::clamp(side, kSideWidthMin, side_max);
  const float sidebar_max =
      std::min(std::max(window_width - side_w - kStageMin - kDividers, kSidebarWidthMin), kSidebarWidthMax);
  return {std::clamp(sidebar, kSidebarWidthMin, sidebar_max), side_w};
}

// While the playground is closed the application is drawn from app_state; once it is open,
// app_state isn't used and the stage shows the selected entry instead.
El playground_frame(ViewCx& cx, PlaygroundState& s, void* app_state, HandlerState running, const RootView& app_view,
                    float w, float h) {
  // The shell follows the application's own look where it says what that is.
  const bool dark = s.state_is_dark && running.object ? s.state_is_dark(running) : cx.dark != 0;
  const PlaygroundPalette p = playground_palette(dark);
  if (s.mode == PlaygroundMode::Closed) {
    El app = app_view ? app_view(app_state, cx) : El{};
    if (!s.closed_bar) return app;
    El out = keyed(size(column(), w, h), "playground-closed");
    out = el_child(std::move(out), size(std::move(app), w, std::max(h - 26, 0.0f)));
    return el_child(std::move(out), closed_bar(s, p));
  }
  // The fitted widths are used for this frame and not stored, so panels squeezed by a small window
  // return to their size when it grows.
  const auto [sidebar, side] = clamp_panel_widths(s.sidebar_width, s.side_width, w);
  // A window of 1200 with panels of 240 and 320 leaves 638. When the minimums alone exceed the
  // window, this stops at 0.
  const float stage_w = std::max(w - sidebar - side - kDividers, 0.0f);
  El root = el_fill(keyed(size(El{}, w, h), "playground"), p.surface);
  root = el_child(std::move(root), playground_story_list(s, p, dark, kAccent[dark ? 1 : 0], sidebar, h));
  root = el_child(std::move(root), el_fill(size(El{}, 1, h), p.divider));
  root = el_child(std::move(root), stage_area(cx, s, app_view, dark, stage_w, h));
  root = el_child(std::move(root), el_fill(size(El{}, 1, h), p.divider));
  root = el_child(std::move(root), playground_side_panel(s, cx, p, dark, side, h));
  // The strips are 7 wide and centred on the dividers: with a sidebar of 240 the divider covers
  // 240 to 241 and the strip 237 to 244. The side panel's divider lies left of the panel's edge,
  // hence 4 there instead of 3.
  root = el_child(std::move(root), resize_strip(s, Edge::Sidebar, sidebar - 3, w, h));
  return el_child(std::move(root), resize_strip(s, Edge::Side, w - side - 4, w, h));
}

// Without a playground state at this moment the view is returned unwrapped, so the state has to be
// set up first. The wrapper keeps a pointer to the runtime, which must outlive it.
RootView playground_root_view(Runtime& rt, RootView app_view) {
  if (!rt.playground_state) return app_view;
  Runtime* r = &rt;
  return [r, app_view = std::move(app_view)](void* state, ViewCx& cx) {
    // Looked up again on each call, so the application's view still works if the state has gone
    // since.
    if (!r->playground_state) return app_view ? app_view(state, cx) : El{};
    return playground_frame(cx, *r->playground_state, state, r->state, app_view, r->request.viewport_w,
                            r->request.viewport_h);
  };
}

}  // namespace zarn
