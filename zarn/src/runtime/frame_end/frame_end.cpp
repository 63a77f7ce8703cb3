/*
 * Finishes a frame once its picture is built: hover is updated first, then the tooltip is fed a
 * signal for what lies under the pointer, then bubbles are drawn from the resulting phase, and
 * last comes the pop-up menu. tooltip_signal_now reads the hover guard, so it runs after the hover
 * update. Tooltip state persists in the input state between frames, and fades are computed from
 * stored start times against the current time. In list mode the bubble path is skipped and help
 * targets are collected instead.
 */
#include "zarn/src/runtime/frame_end/frame_end.h"

#include <algorithm>
#include <string>

#include "zarn-motion/src/easing.h"
#include "zarn/src/el/tooltip_style.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/frame_end/frame_state.h"
#include "zarn/src/runtime/frame_end/help_list.h"
#include "zarn/src/runtime/frame_end/frame_view.h"
#include "zarn/src/runtime/input/help.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/tooltip.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/paint/help_bubble.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/popup/popup_menu.h"

namespace zarn {

namespace {

// A fade this close to its end is over.
constexpr float kFadeDone = 0.99999997f;
// Tooltips sit below what they explain unless there is no room.
constexpr uint8_t kBubbleSide = static_cast<uint8_t>(HelpSide::Below);

// Progress is clamped, so a late frame holds at the end of the curve.
float ease(float p) { return motion::easing_cubic_bezier(0, 0, 0.58f, 1, std::clamp(p, 0.0f, 1.0f)).value; }

bool pointer_in_viewport(const FrameView& rt) {
  const std::optional<Point>& p = rt.input.pointer.pointer_position;
  return p && p->x >= 0 && p->x < rt.request.viewport_w && p->y >= 0 && p->y < rt.request.viewport_h;
}

// U+001F between a label and its keys reads as a space, U+001E between rows as a line break.
std::string plain_help_text(std::string text) {
  // For example, "Save", U+001F, "Ctrl+S" comes out as "Save Ctrl+S".
  for (char& c : text) {
    if (c == '\x1f') c = ' ';
    if (c == '\x1e') c = '\n';
  }
  return text;
}

// What lies under the pointer for the tooltip, in the order the rules decide.
TooltipSignal tooltip_signal_now(const FrameView& rt) {
  const double now = rt.now;
  TooltipState& tip = rt.input.tooltip;
  const TooltipTarget* current = tooltip_phase_target(tip.phase);
  // An open or waiting pop-up menu outranks whatever the pointer is over; a target already held is
  // suppressed by name, otherwise the pointer counts as outside.
  if (rt.popup_menus.open || !rt.popup_menus.waiting.empty()) {
    if (current) return tooltip_signal::Suppress{*current, now};
    return tooltip_signal::Outside{now};
  }
  if (!pointer_in_viewport(rt)) return tooltip_signal::Outside{now};
  const PointerState& ps = rt.input.pointer;
  const bool pressed = pressing(ps) || ps.secondary;
  // While hover is blocked and nothing is pressed, no hit test is made: the held target stays as
  // long as its key is still found, and no new one can start.
  if (rt.input.hover.guard == HoverGuard::Blocked && !pressed) {
    if (current && rt.hover_key_found(current->key)) return tooltip_signal::Hover{*current, now};
    return tooltip_signal::NoTarget{now};
  }
  const InputTables t = rt.input_tables();
  const std::optional<HelpHit> hit = help_region_at(t, *ps.pointer_position);
  if (!hit) return tooltip_signal::NoTarget{now};
  TooltipTarget target{rt.build.elements[hit->element].key_path, hit->region};
  // A press cannot start a tooltip; only the target already held goes on being signalled.
  if (pressed && (!current || *current != target)) return tooltip_signal::NoTarget{now};
  if (hit->reachable) return tooltip_signal::Hover{std::move(target), now};
  return tooltip_signal::Suppress{std::move(target), now};
}

// Lets the fading and the showing bubble share one style, paint target and side.
struct BubblePaint {
  HelpStyle style;
  HelpPaintTarget target;

  HelpRect paint(const std::string& text, const std::array<float, 4>& anchor, float opacity) {
    return paint_help_bubble(target, style, text, anchor, opacity, 1.0f, kBubbleSide);
  }
};

// Where the bubble points: the element as painted this frame, else as laid out.
std::array<float, 4> bubble_anchor(const FrameView& rt, uint32_t e) {
  const PaintBuildState& p = *rt.painting.paint;
  // Painted bounds hold position and size, the anchor holds edges: 10, 20, 30, 5 becomes 10, 20,
  // 40, 25. Bounds with neither width nor height count as not painted.
  if (e < p.bounds.size() && (p.bounds[e].z > 0 || p.bounds[e].w > 0)) {
    const Vec4& b = p.bounds[e];
    return {b.x, b.y, b.x + b.z, b.y + b.w};
  }
  const ElementRecord& r = rt.build.elements[e];
  return {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
}

// Draws the fading bubble before the showing one, so the newer lies on top, and answers whether a
// fade in or out is still running.
bool bubbles(const FrameView& rt, const TooltipTiming& timing) {
  TooltipState& tip = rt.input.tooltip;
  tip.visible.reset();
  const auto* showing = std::get_if<tooltip_phase::Showing>(&tip.phase);
  if (!rt.build.text || (!showing && !tip.fading)) {
    tip.shown.reset();
    return false;
  }
  FrameLook look;
  look.elements = rt.build.elements;
  look.scene = &rt.commit.scene;
  look.dark_appearance = rt.request.dark != 0;
  PaintBuildState& p = *rt.painting.paint;
  BubblePaint bp{help_bubble_style(look),
                 HelpPaintTarget{p.stream, *rt.build.text, *rt.painting.images, rt.request.scale, rt.request.viewport_w,
                                 rt.request.viewport_h, rt.painting.linear_blend, rt.now}};
  const bool reduced = rt.commit.reduced_motion != 0;
  bool more = false;
  if (tip.fading) {
    // With fade_out 0.2 and 0.1 elapsed, f is 0.5 and the opacity is 1 - ease(0.5); a fade time of
    // zero, or reduced motion, ends the fade at once.
    const float f = timing.fade_out > 0 ? float((rt.now - tip.fade_start) / timing.fade_out) : 1.0f;
    if (!reduced && f < kFadeDone) {
      bp.paint(tip.fading->text, tip.fading->anchor, 1.0f - ease(f));
      more = true;
    } else {
      tip.fading.reset();
    }
  }
  tip.shown.reset();
  if (!showing) return more;
  const InputTables t = rt.input_tables();
  const std::optional<uint32_t> e = element_index_for_key(t, showing->target.key);
  const ElProps* props = e ? rt.build.elements[*e].semantics.get() : nullptr;
  // The key may no longer resolve to an element, or the element may have no help text; shown and
  // visible then stay empty, and only a fade out keeps frames coming.
  if (!props || !props->tooltip) return more;
  const float f = reduced || timing.fade_in <= 0 ? 1.0f : float((rt.now - showing->since) / timing.fade_in);
  const std::array<float, 4> anchor = bubble_anchor(rt, *e);
  const HelpRect r = bp.paint(*props->tooltip, anchor, ease(f));
  tip.shown = TooltipBubble{*props->tooltip, anchor, {r.x, r.y, r.width, r.height}};
  tip.visible = TooltipVisible{plain_help_text(*props->tooltip), {r.x, r.y, r.width, r.height}};
  return more || f < 1.0f;
}

}  // namespace

TooltipTiming runtime_tooltip_timing(const std::optional<TooltipStyle>& style) {
  TooltipTiming t;
  if (!style) return t;
  t.delay = style->delay.value_or(kDefaultTooltipDelay);
  t.reshow_window = style->reshow_window;
  t.fade_in = style->fade_in;
  t.fade_out = style->fade_out;
  return t;
}

bool tooltip_repaint_due(const TooltipState& tip, const std::optional<TooltipStyle>& style, double now) {
  const TooltipTiming timing = runtime_tooltip_timing(style);
  // The small margin lets a frame that lands a hair early count as due: with since 10 and delay
  // 0.5, that is from 10.499999 on.
  if (const auto* p = std::get_if<tooltip_phase::Pending>(&tip.phase); p && now + 1e-6 >= p->since + timing.delay)
    return true;
  return tooltip_needs_frames(tip, timing, now).needed && !std::holds_alternative<tooltip_phase::Pending>(tip.phase);
}

bool paint_frame_end(const FrameView& rt) {
  // Remembered so that interactions queued during this function ask for another frame.
  const size_t queued = rt.input.interactions.size();
  bool more = false;
  const std::optional<Point> pointer = rt.input.pointer.pointer_position;
  if (pointer) {
    const bool blocked = rt.hover_pointer_moved(*pointer);
    more = rt.hover_update(blocked ? 1 : 0) || more;
  } else if (rt.input.focus.visible) {
    // Without a pointer, hover is refreshed only while the focus is visible.
    more = rt.hover_update(2) || more;
  }
  TooltipState& tip = rt.input.tooltip;
  tip.targets.clear();
  if (tip.list_mode) {
    // Every help text is listed: no bubble shows, none waits and none fades.
    const PaintBuildState& p = *rt.painting.paint;
    tip.targets = help_list_targets(rt.input_tables(), p.states, p.clip_scopes, rt.request.scale);
    tip.phase = tooltip_phase::Idle{};
    tip.visible.reset();
    tip.shown.reset();
    tip.fading.reset();
    rt.popup_menu_paint();
    return more || rt.input.interactions.size() > queued;
  }
  const TooltipTiming timing = runtime_tooltip_timing(rt.tooltip_style);
  tooltip_feed(rt.input.tooltip, rt.deadlines, timing, rt.commit.reduced_motion != 0, rt.now, tooltip_signal_now(rt));
  if (bubbles(rt, timing)) {
    // A deadline of now asks for the next frame without delay while a bubble fades.
    deadline_insert(rt.deadlines, rt.now);
    more = true;
  }
  // The open pop-up menu lies above everything, tooltips included.
  rt.popup_menu_paint();
  return more || rt.input.interactions.size() > queued;
}

}  // namespace zarn
