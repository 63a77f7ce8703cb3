/*
 * Builds the list of virtual displays from the options and the script, and answers geometry
 * questions about it. Reading starts from one default display, which a script's own list replaces,
 * and the first problem ends the reading with a message. Two coordinate spaces are in use: desktop
 * points, in which displays and windows are laid out, and physical positions, in which each
 * display's origin and size are multiplied by its own scale. The lookups return references into
 * the layout, so it must outlive them, and they count on its list not being empty.
 */
#include "zarn/src/tooling/virtual_desktop/displays.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zarn-base/src/saturate.h"
#include "zarn/src/image/header_size.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

// The right and bottom edges are outside, so a point on the border of two adjoining displays
// belongs to one of them.
bool holds_points(const VirtualDisplay& d, double x, double y) {
  return d.x <= x && x < d.x + d.width && d.y <= y && y < d.y + d.height;
}

// A display at x 960, 960 points wide at scale 2, covers 1920 up to 3840 here. With mixed scales
// such ranges can overlap or leave gaps even where the displays adjoin in points.
bool holds_physical(const VirtualDisplay& d, double x, double y) {
  const double s = d.scale;
  return d.x * s <= x && x < d.x * s + d.width * s && d.y * s <= y && y < d.y * s + d.height * s;
}

// Without a desktop picture the display has 1920x1080 pixels, which is 960x540 points at scale 2.
// An explicit size is already in points and is not divided.
Result<VirtualDisplay> default_display(const ToolingArgs& options, double scale) {
  VirtualDisplay d{0, 0, 1920 / scale, 1080 / scale, scale, 1, true};
  if (!options.desktop) return d;
  if (options.size) {
    d.width = double(options.size->first);
    d.height = double(options.size->second);
    return d;
  }
  // Takes the picture's own pixel size, so a 3840x2160 picture at scale 2 makes a display of
  // 1920x1080 points. The header is enough for this.
  Result<PixelSize> px = image_header_size(*options.desktop);
  if (!px) return error(*options.desktop + ": " + px.error());
  d.width = double(px->width) / scale;
  d.height = double(px->height) / scale;
  return d;
}

}  // namespace

double tooling_scale(const ToolingArgs& options) { return options.scale ? double(*options.scale) : 2.0; }

Result<VirtualDisplay> desktop_script_display(const nlohmann::json& entry, size_t position, double default_scale) {
  const std::string at = std::to_string(position);
  VirtualDisplay d;
  const nlohmann::json* frame = nullptr;
  if (entry.is_object())
    if (auto it = entry.find("frame"); it != entry.end()) frame = &*it;
  // An entry that is no object leaves frame null and fails here as well, so the lookups further
  // down deal with objects.
  const bool frame_ok = frame && frame->is_array() && frame->size() == 4 &&
                        std::all_of(frame->begin(), frame->end(), [](const nlohmann::json& v) { return v.is_number(); });
  if (frame_ok) {
    d.x = (*frame)[0].get<double>();
    d.y = (*frame)[1].get<double>();
    d.width = (*frame)[2].get<double>();
    d.height = (*frame)[3].get<double>();
  }
  // The negated comparisons also refuse a NaN, which width <= 0 would let through.
  if (!frame_ok || !(d.width > 0) || !(d.height > 0))
    return error("script: display " + at + " needs \"frame\": [x, y, width, height]");
  d.scale = default_scale;
  // A null scale counts as absent and keeps the default, while any other unusable value is an
  // error.
  if (auto s = entry.find("scale"); s != entry.end() && !s->is_null()) {
    if (!s->is_number() || !std::isfinite(s->get<double>()) || !(s->get<double>() > 0))
      return error("script: display " + at + " \"scale\" must be a number above 0");
    d.scale = s->get<double>();
  }
  // The ids default to 1, 2, 3 in script order. An id that is negative or no integer is ignored
  // without a message.
  d.id = uint32_t(position + 1);
  if (auto id = entry.find("id"); id != entry.end()) {
    if (id->is_number_unsigned()) d.id = uint32_t(id->get<uint64_t>());
    else if (id->is_number_integer() && id->get<int64_t>() >= 0) d.id = uint32_t(id->get<int64_t>());
  }
  if (auto p = entry.find("primary"); p != entry.end() && p->is_boolean()) d.primary = p->get<bool>();
  return d;
}

Result<DesktopLayout> desktop_layout_read(const ToolingArgs& options, const std::optional<nlohmann::json>& script) {
  const double scale = tooling_scale(options);
  // The default display is worked out even if the script lists its own, so an unreadable desktop
  // picture is reported in either case.
  Result<VirtualDisplay> first = default_display(options, scale);
  if (!first) return error(first.error());
  DesktopLayout layout;
  layout.displays.push_back(*first);
  if (!script || !script->is_object()) return layout;
  if (auto list = script->find("displays"); list != script->end()) {
    if (!list->is_array()) return error("script: \"displays\" must be an array");
    if (list->empty()) return error("script: \"displays\" is empty");
    // Entries gather in a separate list that replaces the default display once all of them have
    // been read.
    std::vector<VirtualDisplay> read;
    for (size_t i = 0; i < list->size(); ++i) {
      Result<VirtualDisplay> d = desktop_script_display((*list)[i], i, scale);
      if (!d) return error(d.error());
      read.push_back(*d);
    }
    layout.displays = std::move(read);
  }
  if (auto p = script->find("pointer"); p != script->end()) {
    if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
      return error("script: \"pointer\" must be [x, y]");
    layout.pointer = std::array<double, 2>{(*p)[0].get<double>(), (*p)[1].get<double>()};
  }
  return layout;
}

DesktopLayout parse_desktop_script(const ToolingArgs& options, const std::optional<nlohmann::json>& script) {
  Result<DesktopLayout> layout = desktop_layout_read(options, script);
  if (!layout) usage_error_exit(layout.error());
  return std::move(*layout);
}

// With several displays marked primary the first wins. front() relies on the list not being empty,
// which desktop_layout_read ensures by refusing an empty array.
const VirtualDisplay& primary_display(const DesktopLayout& layout) {
  for (const VirtualDisplay& d : layout.displays)
    if (d.primary) return d;
  return layout.displays.front();
}

// Prefers a display that holds the numbers both as a physical position and as points, which
// settles overlaps. Take A at x 0, 1000 wide at scale 2, and B at x 1000, 1000 wide at scale 1:
// physical x 1500 lies in both, but in points just in B, so B is returned. Without such a display
// the first physical match is used.
const VirtualDisplay& display_at_point(const DesktopLayout& layout, std::optional<std::array<int32_t, 2>> point) {
  if (!point) return primary_display(layout);
  const double px = (*point)[0], py = (*point)[1];
  const VirtualDisplay* physical = nullptr;
  for (const VirtualDisplay& d : layout.displays)
    if (holds_physical(d, px, py)) {
      physical = &d;
      break;
    }
  for (const VirtualDisplay& d : layout.displays)
    if (holds_physical(d, px, py) && holds_points(d, px, py)) return d;
  return physical ? *physical : primary_display(layout);
}

std::array<double, 2> physical_to_points(const DesktopLayout& layout, std::array<int32_t, 2> p) {
  const VirtualDisplay& d = display_at_point(layout, p);
  // On a display at x 1000 with scale 2, physical 2500 becomes 1000 + (2500 - 2000) / 2 = 1250. A
  // position on no display is converted with the primary display's origin and scale.
  return {d.x + (double(p[0]) - d.x * d.scale) / d.scale, d.y + (double(p[1]) - d.y * d.scale) / d.scale};
}

std::vector<HeadlessMonitor> headless_monitors(const DesktopLayout& layout) {
  std::vector<HeadlessMonitor> out;
  for (const VirtualDisplay& d : layout.displays) {
    HeadlessMonitor m;
    // Multiplies by the display's own scale as holds_physical does, so the reported monitors agree
    // with display_at_point up to rounding. Values too large for the integer type saturate.
    m.x = round_saturate<int32_t>(d.x * d.scale);
    m.y = round_saturate<int32_t>(d.y * d.scale);
    m.width = round_saturate<uint32_t>(d.width * d.scale);
    m.height = round_saturate<uint32_t>(d.height * d.scale);
    m.scale = d.scale;
    m.primary = d.primary;
    out.push_back(m);
  }
  return out;
}

PlacementResult place_on_displays(const DesktopLayout& layout, const Placement& placement, float width, float height) {
  const VirtualDisplay* chosen = nullptr;
  // Among equal ids the first display is taken. An unknown id, or a pointer that is missing or
  // outside every display, ends at the primary display.
  if (const auto* by = std::get_if<placement_display::ById>(&placement.display); by && by->id) {
    for (const VirtualDisplay& d : layout.displays)
      if (uint64_t(d.id) == *by->id) {
        chosen = &d;
        break;
      }
  } else if (std::holds_alternative<placement_display::UnderPointer>(placement.display) && layout.pointer) {
    for (const VirtualDisplay& d : layout.displays)
      if (holds_points(d, (*layout.pointer)[0], (*layout.pointer)[1])) {
        chosen = &d;
        break;
      }
  }
  if (!chosen) chosen = &primary_display(layout);
  const float dx = float(chosen->x), dy = float(chosen->y), dw = float(chosen->width), dh = float(chosen->height);
  const float sw = std::max(width, 1.0f), sh = std::max(height, 1.0f);
  PlacementResult r;
  r.display = chosen->id;
  using namespace placement_mode;
  if (const auto* a = std::get_if<Anchored>(&placement.mode)) {
    // Horizontal 0 is the left edge, 1 the centre, where the margin is not used, and any other
    // value the right edge. On a display 1440 wide, a window of 400 with margin 20 gets x 20, 520
    // or 1020.
    const float x = a->horizontal == 0 ? a->horizontal_margin
                    : a->horizontal == 1 ? (dw - sw) * 0.5f
                                         : dw - sw - a->horizontal_margin;
    const float y = a->bottom ? dh - sh - a->vertical_margin : a->vertical_margin;
    r.frame = {dx + x, dy + y, sw, sh};
  } else if (const auto* f = std::get_if<Frame>(&placement.mode)) {
    // The origin counts from the display's corner, and the size comes from the request, not from
    // the width and height passed in.
    r.frame = {dx + f->origin[0], dy + f->origin[1], std::max(f->size[0], 1.0f), std::max(f->size[1], 1.0f)};
  } else if (std::holds_alternative<Fill>(placement.mode)) {
    r.frame = {dx, dy, dw, dh};
  } else {
    // Any other mode centres the window horizontally against the display's top edge.
    r.frame = {dx + (dw - sw) * 0.5f, dy, sw, sh};
  }
  return r;
}

}  // namespace zarn
