/*
 * Feeds the due events of a script into a tool runtime, one after the other, and mirrors them on
 * the input overlay. For each event the point is resolved first, then the kind picks the call that
 * carries it out, and only after success are the last press and the overlay updated. Places and
 * distances in the script are divided by the zoom to give runtime points. The replay keeps the
 * position in the script, the last press and the base window size between calls.
 */
#include "zarn/src/tooling/replay.h"

#include <algorithm>
#include <cstdio>

#include "zarn-base/src/number_text.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/window/events.h"
#include "zarn/src/window/key_input.h"

namespace zarn {
namespace {

using namespace script_kind;

// Frame times summed in floating point can fall just short: ten steps of 0.1 give
// 0.9999999999999999, and an event at 1.0 must still be due then.
constexpr double kDueSlack = 1e-9;

// A zoom of zero or less counts as 1, so callers can divide by the result.
float zoom_of(const ToolRuntime& t) { return t.runtime->zoom > 0 ? t.runtime->zoom : 1; }

// Kinds that happen where the pointer is when they name no place.
bool at_pointer(const ScriptEventKind& k) {
  return std::holds_alternative<ScrollStep>(k) || std::holds_alternative<Fling>(k) ||
         std::holds_alternative<FileHover>(k) || std::holds_alternative<FileDrop>(k) ||
         std::holds_alternative<FileLeave>(k) || std::holds_alternative<Magnify>(k) ||
         std::holds_alternative<Rotate>(k) || std::holds_alternative<SmartMagnify>(k);
}

// The kinds that move `last_press`, from which later relative targets are counted.
bool is_press(const ScriptEventKind& k) {
  return std::holds_alternative<PrimaryDown>(k) || std::holds_alternative<SecondaryDown>(k) ||
         std::holds_alternative<ButtonDown>(k);
}

Error prefixed(std::string_view prefix, const Status& s) { return error(std::string(prefix) + s.error()); }

// A resize by 0, 0 takes the current window size as the new base and changes nothing else. Other
// resizes count from that base, not from the previous resize: from a base of 800 wide, +100 and
// then +150 end at 950, not 1050. Each side is kept at 1 point or more.
void resize(ToolRuntime& t, ScriptReplay& r, const WindowResize& w) {
  Runtime& rt = *t.runtime;
  if (w.dw == 0 && w.dh == 0) {
    if (rt.window_size) r.base = *rt.window_size;
    return;
  }
  const float width = std::max(r.base[0] + w.dw, 1.0f), height = std::max(r.base[1] + w.dh, 1.0f);
  viewport_from_user_resize(rt, width, height, rt.base_scale);
}

}  // namespace

void script_overlay_hand_off(ToolOverlay& o, const ScriptEvent& e, Point p) {
  if (const auto* k = std::get_if<KeyDown>(&e.kind)) {
    keycaps_push_key(o, KeyEvent{k->key, k->modifiers}, e.t);
  } else if (const auto* k = std::get_if<KeyWithCode>(&e.kind)) {
    keycaps_push_key(o, KeyEvent{k->key, k->modifiers}, e.t);
  } else if (const auto* c = std::get_if<Chord>(&e.kind)) {
    keycaps_push_chord(o, c->chord, e.t);
  } else if (const auto* raw = std::get_if<RawKey>(&e.kind)) {
    const auto* press = std::get_if<RawKeyPress>(&raw->raw);
    // Releases and keys without a name show no keycap.
    if (press && press->pressed && physical_key_name(press->code)) {
      const Modifiers& m = press->modifiers;
      uint8_t bits = 0;
      // Command and control share one bit, so command with shift shows as the same chord as
      // control with shift.
      if (m.command || m.control) bits |= chord_bit::kCtrl;
      if (m.alt) bits |= chord_bit::kAlt;
      if (m.shift) bits |= chord_bit::kShift;
      if (m.super) bits |= chord_bit::kSuper;
      keycaps_push_chord(o, KeyChord{press->code, bits}, e.t);
    }
  } else if (std::holds_alternative<PrimaryDown>(e.kind)) {
    ripple_push(o, p.x, p.y, e.t);
  }
}

namespace {

// The target is resolved before the kind is looked at, so a key target that cannot be resolved
// fails even an event that needs no point, such as a mark.
Status replay_one(ScriptReplay& r, ToolRuntime& t, const ScriptEvent& e, ToolOverlay* overlay) {
  Result<Point> point = script_event_point(t, r, e);
  if (!point) return error(point.error());
  const Point p = *point;
  const float z = zoom_of(t);
  const ScriptEventKind& k = e.kind;
  if (const auto* m = std::get_if<Mark>(&k)) {
    if (r.realtime) {
      std::printf("%s\n", mark_line(m->name, e.t).c_str());
      // Piped output is normally held back in a buffer; the flush lets a reader see the mark when
      // it happens.
      std::fflush(stdout);  // a failed flush is ignored
    }
  } else if (const auto* m = std::get_if<Microphone>(&k)) {
    microphone_request(r.microphone, *m);
  } else if (std::holds_alternative<Reopen>(k)) {
    (void)tool_reopen(t, true);
  } else if (std::holds_alternative<OpenUrl>(k)) {
    // The application takes no URLs to open.
  } else if (const auto* menu = std::get_if<Menu>(&k)) {
    if (Status s = tool_menu_pick(t, menu->id); !s) return prefixed("script menu: ", s);
  } else if (const auto* a = std::get_if<MenuAnswer>(&k)) {
    if (Status s = tool_answer_menu(t, a->id); !s) return prefixed("script pop-up menu: ", s);
  } else if (const auto* a = std::get_if<script_kind::FileDialogAnswer>(&k)) {
    if (Status s = tool_answer_file_dialog(t, a->path); !s) return prefixed("script file dialog: ", s);
  } else if (const auto* c = std::get_if<Chord>(&k)) {
    if (Status s = tool_press_shortcut(t, Shortcut{c->chord.key, c->chord.modifiers}); !s)
      return prefixed("script shortcut: ", s);
  } else if (const auto* w = std::get_if<WindowResize>(&k)) {
    resize(t, r, *w);
  } else if (const auto* s = std::get_if<ScrollStep>(&k)) {
    // Scroll distances and fling speeds are scaled like positions: at zoom 2, a scroll of 10
    // becomes 5 points.
    if (Status st = tool_apply_input(t, ScrollStep{s->dx / z, s->dy / z}, p); !st) return st;
  } else if (const auto* f = std::get_if<Fling>(&k)) {
    if (Status st = tool_apply_input(t, Fling{f->vx / z, f->vy / z}, p); !st) return st;
  } else if (Status st = tool_apply_input(t, k, p); !st) {
    return st;
  }
  // Reached only when the event succeeded, so a failed press does not move the origin of relative
  // targets.
  if (is_press(k)) r.last_press = p;
  if (overlay) script_overlay_hand_off(*overlay, e, p);
  return {};
}

}  // namespace

std::string mark_line(const std::string& name, double at) { return "zarn-mark " + name + " " + shortest_text(at); }

// Only absolute places are divided by the zoom; `last_press` is already in runtime points. After a
// press at 100, 50, a relative target of 20, 0 gives 120, 50. For the kinds that happen at the
// pointer the relative offset is not used, and without a pointer position they land at 0, 0.
Result<Point> script_event_point(const ToolRuntime& t, const ScriptReplay& r, const ScriptEvent& e) {
  if (const auto* at = std::get_if<script_target::At>(&e.target)) {
    const float z = zoom_of(t);
    return Point{at->x / z, at->y / z};
  }
  if (const auto* key = std::get_if<script_target::Key>(&e.target)) return tool_element_point(t, key->name);
  const auto& rel = std::get<script_target::Relative>(e.target);
  if (at_pointer(e.kind)) return tool_pointer_position(t).value_or(Point{0, 0});
  return Point{r.last_press.x + rel.dx, r.last_press.y + rel.dy};
}

Status replay_script_events(ScriptReplay& r, ToolRuntime& t, double time, ToolOverlay* overlay) {
  while (r.next < r.events.size() && time + kDueSlack >= r.events[r.next].t) {
    // The index moves on before the event runs, so an event that fails is not replayed by the next
    // call. The loop stops at the first event that is not due, which is why the list must be
    // sorted by time.
    const ScriptEvent& e = r.events[r.next++];
    if (Status s = replay_one(r, t, e, overlay); !s) return s;
  }
  return {};
}

}  // namespace zarn
