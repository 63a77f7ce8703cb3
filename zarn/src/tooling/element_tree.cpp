/*
 * Turns the state of a runtime at one moment into a JSON document and writes such documents to
 * disk. Element snapshots form the main list; media state and the caret are gathered beforehand
 * and joined to them by key path. Window-wide state such as the composition, popup menu, file
 * dialog and tooltip follows, each built by a helper or inline and left out when there is nothing
 * to show. Writing the file is a separate step that needs only the finished document.
 */
#include "zarn/src/tooling/element_tree.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "zarn-base/src/color_text.h"
#include "zarn-base/src/json_text.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/output_file.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/a11y/dump.h"
#include "zarn/src/a11y/emit.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/tool_core/element_snapshots.h"
#include "zarn/src/video/player.h"

namespace zarn {
namespace {

using nlohmann::json;

double two(double v) { return round_scaled(v, 100.0); }
// Rounded in single precision, then widened: 0.123 is written 0.12300000339746475.
double single(float v, float scale) { return double(round_scaled(v, scale)); }

// Takes a width and height, not a second corner; callers that hold corner pairs subtract first.
json rect(double x, double y, double w, double h) { return json::array({two(x), two(y), two(w), two(h)}); }

std::string colour(const Color& c) { return color_hex(c.r, c.g, c.b, c.a); }

// The first group of keys is present for each element, with null for a missing loop phase. The
// later keys appear only when they have something to say, so a reader must treat their absence as
// none or false.
json element_object(const ElementSnapshot& s) {
  const SnapshotRect& r = s.rect;
  const double x = r.x0 + s.offset_x, y = r.y0 + s.offset_y;
  const double w = double(r.x1) - r.x0, h = double(r.y1) - r.y0;
  json e = json::object();
  e["path"] = s.path;
  e["role"] = s.role_name;
  e["rect"] = rect(x, y, w, h);
  e["opacity"] = single(s.opacity, 1000.0f);
  e["scale"] = single(s.scale, 10000.0f);
  e["blur"] = two(s.blur);
  e["focusable"] = s.focusable;
  e["focused"] = s.focused;
  e["focusVisible"] = s.focus_visible;
  e["inert"] = s.inert;
  e["loopPhase"] = s.loop_phase ? json(double(*s.loop_phase)) : json(nullptr);
  e["fill"] = colour(s.fill);
  if (s.key) e["key"] = *s.key;
  if (s.label) e["label"] = *s.label;
  if (s.text) e["text"] = *s.text;
  if (s.color) e["color"] = colour(*s.color);
  if (s.help) e["help"] = *s.help;
  // A secure field's selection is withheld even when the snapshot carries one; only the "secure"
  // flag is written for it below.
  if (s.selected && !s.secure) e["selected"] = *s.selected;
  if (s.level) e["level"] = *s.level;
  if (s.expanded) e["expanded"] = true;
  if (s.item_selected) e["itemSelected"] = true;
  if (s.secure) e["secure"] = true;
  if (s.target) {
    const double tx = s.target->first, ty = s.target->second;
    // Written only while the element is away from where it is heading. With x = 10, a target of
    // 10.005 is treated as arrived and omitted, while 10.02 is written. The size is the present
    // one, since only the target position is known here.
    if (std::fabs(tx - x) > 0.01 || std::fabs(ty - y) > 0.01) e["target"] = rect(tx, ty, w, h);
  }
  if (s.moving) e["moving"] = true;
  if (s.exiting) e["exiting"] = true;
  // The threshold is tested before rounding, so 0.002 passes and is then written as zero.
  if (s.hover > 0.001f) e["hover"] = two(s.hover);
  if (s.press > 0.001f) e["press"] = two(s.press);
  if (s.drag_out) e["dragOut"] = true;
  if (s.link) {
    // A link's target is a string under the same key as the motion rectangle above and replaces it
    // if both apply, so readers must check the type.
    e["target"] = utf8_lossy(s.link->target);
    if (s.link->name) e["name"] = utf8_lossy(*s.link->name);
    if (s.link->hovered) e["hovered"] = true;
    if (s.link->pressed) e["pressed"] = true;
  }
  return e;
}

double thousandths(double v) { return round_scaled(v, 1000.0); }

json video_object(const MediaTraceState& v) {
  json o = json::object();
  o["kind"] = v.kind == MediaKind::Audio ? "audio" : "video";
  o["state"] = v.state;
  o["time"] = thousandths(v.time);
  // Duration and size stay in the object as null while unknown, whereas "error" exists only in the
  // failed state.
  o["duration"] = v.duration ? json(thousandths(*v.duration)) : json(nullptr);
  o["size"] = v.size ? json::array({v.size->first, v.size->second}) : json(nullptr);
  o["rate"] = double(v.rate);
  o["looping"] = v.looping;
  o["muted"] = v.muted;
  if (v.state == "failed") o["error"] = v.message;
  return o;
}

// The media state of every element that shows a surface with a frame, by key path; a later
// element of the same path wins.
std::unordered_map<std::string, MediaTraceState> video_table(const Runtime& rt) {
  std::unordered_map<std::string, MediaTraceState> out;
  for (const ElementRecord& r : rt.build.elements) {
    const Decoration* d = r.visual.decoration.get();
    if (!d || !d->video) continue;
    NativeSurface* surface = d->video.get();
    Arc<VideoPlayer> player;
    {
      // The lock covers reading both the current frame and the player handle. The handle is copied
      // so that the player stays alive and its state can be read after the surface's lock is
      // released.
      std::lock_guard lock(surface->lock);
      if (!surface->current) continue;
      player = surface->player;
    }
    if (!player) continue;
    out.insert_or_assign(r.key() ? r.key_path : std::string(), video_trace_state(*player));
  }
  return out;
}

// Calls itself for submenus, so the JSON nests as deeply as the menu does. A submenu mentions
// "enabled" only when it is false, while an action states it either way.
json popup_items_json(const std::vector<PopupItem>& items) {
  json out = json::array();
  for (const PopupItem& i : items) {
    switch (i.kind) {
      case PopupItem::Kind::Separator: out.push_back(json{{"separator", true}}); break;
      case PopupItem::Kind::Submenu: {
        json s{{"submenu", i.title}, {"menu", json{{"items", popup_items_json(i.items)}}}};
        if (!i.enabled) s["enabled"] = false;
        out.push_back(std::move(s));
        break;
      }
      case PopupItem::Kind::Action: {
        json a{{"id", i.id}, {"title", i.title}, {"enabled", i.enabled}, {"checked", i.checked}};
        if (i.shortcut) a["keyEquivalent"] = i.shortcut->trigger;
        if (i.symbol) a["symbol"] = *i.symbol;
        out.push_back(std::move(a));
        break;
      }
    }
  }
  return out;
}

json popup_menu_object(const Runtime& rt) {
  const PopupMenus& m = rt.popup_menus;
  std::shared_ptr<PopupMenuRequest> shown = m.open;
  size_t queued = m.waiting.size();
  const bool open = shown != nullptr;
  // With no menu open, the first waiting request is reported with "open" false and is not counted
  // as queued. Three waiting requests give queued 2, the same number as one open menu with two
  // waiting behind it.
  if (!shown) {
    if (m.waiting.empty()) return nullptr;
    shown = m.waiting.front();
    queued = m.waiting.size() - 1;
  }
  json doc{{"items", popup_items_json(shown->items)}, {"open", open}, {"queued", queued}};
  if (shown->selected) doc["selected"] = *shown->selected;
  // The rectangle is meaningful only once the menu has been painted. It is stored as two corners,
  // hence the subtractions.
  if (open && m.shown && m.shown->painted) {
    const std::array<float, 4>& r = m.shown->rect;
    doc["rect"] = rect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
  }
  return doc;
}

json lossy_all(const std::vector<std::string>& texts) {
  json a = json::array();
  for (const std::string& t : texts) a.push_back(utf8_lossy(t));
  return a;
}

// The window's dialog while it waits for the desktop or is shown there.
json file_dialog_trace_json(const FileDialogRequest& r) {
  json filters = json::array();
  for (const FileFilter& f : r.filters) filters.push_back(json{{"name", utf8_lossy(f.name)}, {"extensions", lossy_all(f.extensions)}});
  json d = json::object();
  d["kind"] = r.mode == FileDialogMode::Save ? "save" : r.mode == FileDialogMode::Folder ? "folder" : "open";
  d["title"] = utf8_lossy(r.title);
  d["filters"] = std::move(filters);
  if (r.directory) d["directory"] = utf8_lossy(*r.directory);
  if (r.file_name) d["fileName"] = utf8_lossy(*r.file_name);
  return d;
}

// The focused field's composition: its text and its cursor, byte offsets in that text.
json preedit_object(const Runtime& rt) {
  // The first laid-out element with an active edit state decides the answer; a null from it ends
  // the search instead of moving on to later elements.
  for (const ElementRecord& r : rt.build.elements) {
    if (r.layout_node == kNoLayoutNode || !r.edit_state() || !r.edit_state()->active) continue;
    const EditState& e = *r.edit_state();
    // Either sign of a secure field is enough to hide the composition, so this test must come
    // before any text is read.
    if (e.secure || element_is_secure(r) || !e.composition) return nullptr;
    const std::string_view text = e.text.view();
    // The composing text starts at the lower of anchor and caret. Anchor 4, caret 7 and length 3
    // select bytes 4 to 6. Both limits keep the range inside the text: substr throws when the
    // start lies past the end, and a length of 9 in a 10-byte text is cut to 6.
    const uint64_t start = std::min<uint64_t>(std::min(e.anchor, e.caret), text.size());
    const std::string composing(text.substr(start, std::min<uint64_t>(e.composition->length, text.size() - start)));
    json cursor = nullptr;
    // The cursor is written as a range whose two ends are equal; null means the composition has no
    // caret.
    if (e.composition->caret) cursor = json::array({*e.composition->caret, *e.composition->caret});
    return json{{"text", utf8_lossy(composing)}, {"cursor", std::move(cursor)}};
  }
  return nullptr;
}

}  // namespace

json write_tree_json(Runtime& rt, double t) {
  json doc = json::object();
  doc["t"] = t;
  doc["anim_t"] = rt.motion_time;
  doc["viewport"] = json::array({double(rt.request.viewport_w), double(rt.request.viewport_h)});
  doc["scale"] = double(rt.request.scale);
  doc["dark_system"] = rt.request.dark != 0;
  doc["reduced_motion"] = rt.commit.reduced_motion != 0;
  doc["time_scale"] = double(rt.motion_speed);
  doc["animating"] = rt.animating;
  // The caret of the active field, where the caret paint draws it.
  std::optional<CaretTrack> caret;
  (void)caret_changed(caret, runtime_selection_view(rt));
  // Built once before the loop, so each snapshot costs a lookup instead of a scan over the
  // elements with its locking.
  const std::unordered_map<std::string, MediaTraceState> videos = video_table(rt);
  json elements = json::array();
  for (const ElementSnapshot& s : collect_element_snapshots(rt)) {
    json e = element_object(s);
    if (!videos.empty())
      if (auto v = videos.find(s.path); v != videos.end()) e["video"] = video_object(v->second);
    // The caret is tied to its element by key path, the same value that is written as "path".
    if (caret && caret->key == s.path) {
      const CaretBox& c = caret->rect;
      e["caret"] = rect(c[0], c[1], c[2], c[3]);
    }
    elements.push_back(std::move(e));
  }
  doc["elements"] = std::move(elements);
  doc["warnings"] = rt.build.diagnostics ? lossy_all(*rt.build.diagnostics) : json::array();
  // The caret's area takes precedence; the runtime's own area is asked for only when there is no
  // caret. If neither exists, the key is absent.
  if (caret) {
    const CaretBox a = ime_caret_area(caret->rect);
    doc["imeArea"] = rect(a[0], a[1], a[2], a[3]);
  } else if (const std::optional<std::array<float, 4>> a = runtime_ime_area(rt)) {
    // No caret: an anchor the paint found.
    doc["imeArea"] = rect((*a)[0], (*a)[1], (*a)[2], (*a)[3]);
  }
  // The helpers return null for nothing to report, and null is turned into a missing key here and
  // for the popup menu.
  if (json preedit = preedit_object(rt); !preedit.is_null()) doc["preedit"] = std::move(preedit);
  if (const WindowTitleState& title = rt.window_requests.title; title.state != kTitleNone)
    doc["title"] = utf8_lossy(title.text);
  if (json menu = popup_menu_object(rt); !menu.is_null()) doc["popupMenu"] = std::move(menu);
  if (const FileDialogs& d = rt.file_dialogs; d.state != kFileDialogNone && d.stored)
    doc["fileDialog"] = file_dialog_trace_json(d.stored->second);
  if (const std::optional<TooltipVisible>& tip = rt.input.tooltip.visible) {
    const std::array<float, 4>& r = tip->rect;
    doc["tooltip"] = json{{"text", tip->text}, {"rect", rect(r[0], r[1], r[2], r[3])}};
  }
  // In list mode the key is written even when there are no targets, as an empty array. Target
  // rectangles hold corners: 10, 20, 50, 40 is written as 10, 20, 40, 20.
  if (rt.input.tooltip.list_mode) {
    json targets = json::array();
    for (const HelpTarget& h : rt.input.tooltip.targets)
      targets.push_back(json{{"text", h.text}, {"rect", rect(h.rect[0], h.rect[1], h.rect[2] - h.rect[0], h.rect[3] - h.rect[1])}});
    doc["helpTargets"] = std::move(targets);
  }
  doc["accessibility"] = a11y_dump_update(a11y_full_update(a11y_view_of(rt), {}));
  return doc;
}

Status write_tree_file(const std::string& path, const json& doc) {
  Result<OutputFile> file = OutputFile::create_in_folders(path);
  if (!file) return error(file.error());
  file->write(json_text_pretty(doc));
  // The caller's status comes from finish, so it has to be the last step, after the write.
  return file->finish();
}

}  // namespace zarn
