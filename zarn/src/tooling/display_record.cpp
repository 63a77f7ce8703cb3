/*
 * Reads virtual displays from a script's JSON and places windows on them. The list reader passes
 * entries one by one to the entry parser, gives up on the first error, and supplies a default
 * display when it has none. The lookup and centring helpers then work on the resulting records.
 */
#include "zarn/src/tooling/display_record.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace zarn {

Result<DisplayRecord> desktop_script_display(const nlohmann::json& entry, size_t position, double default_scale) {
  const std::string at = std::to_string(position);
  DisplayRecord d;
  const nlohmann::json* frame = nullptr;
  if (entry.is_object())
    if (auto it = entry.find("frame"); it != entry.end()) frame = &*it;
  const bool frame_ok = frame && frame->is_array() && frame->size() == 4 &&
                        std::all_of(frame->begin(), frame->end(), [](const nlohmann::json& v) { return v.is_number(); });
  if (frame_ok) {
    d.x = (*frame)[0].get<double>();
    d.y = (*frame)[1].get<double>();
    d.w = (*frame)[2].get<double>();
    d.h = (*frame)[3].get<double>();
  }
  // The negated comparisons also reject NaN. Past this return the entry is known to be an object,
  // so the lookups below need no further type check.
  if (!frame_ok || !(d.w > 0) || !(d.h > 0))
    return error("script: display " + at + " needs \"frame\": [x, y, width, height]");
  d.scale = default_scale;
  if (auto s = entry.find("scale"); s != entry.end() && !s->is_null()) {
    if (!s->is_number() || !std::isfinite(s->get<double>()) || !(s->get<double>() > 0))
      return error("script: display " + at + " \"scale\" must be a number above 0");
    d.scale = s->get<double>();
  }
  // The default id is one-based: the entry at position 0 gets 1. A negative, fractional or
  // non-numeric "id" leaves it in place.
  d.id = uint32_t(position + 1);
  if (auto id = entry.find("id"); id != entry.end()) {
    if (id->is_number_unsigned()) d.id = uint32_t(id->get<uint64_t>());
    else if (id->is_number_integer() && id->get<int64_t>() >= 0) d.id = uint32_t(id->get<int64_t>());
  }
  if (auto p = entry.find("primary"); p != entry.end() && p->is_boolean()) d.primary = p->get<bool>();
  return d;
}

Result<std::vector<DisplayRecord>> script_displays(const std::optional<nlohmann::json>& script, double default_scale) {
  std::vector<DisplayRecord> out;
  if (script && script->is_object())
    if (auto list = script->find("displays"); list != script->end() && list->is_array()) {
      for (size_t i = 0; i < list->size(); ++i) {
        Result<DisplayRecord> d = desktop_script_display((*list)[i], i, default_scale);
        if (!d) return error(d.error());
        out.push_back(*d);
      }
    }
  // A missing, malformed or empty list ends here, so a successful result holds at least one
  // display, which display_at_point relies on for front().
  if (out.empty()) out.push_back(DisplayRecord{0, 0, 1440, 900, default_scale, 1, true});
  return out;
}

// Left and top edges belong to a display, right and bottom edges do not: with displays starting at
// x = 0 and 1440, each 1440 wide, x = 1440 picks the second. The returned reference points into
// the vector, which must outlive it.
const DisplayRecord& display_at_point(const std::vector<DisplayRecord>& displays, std::optional<std::array<double, 2>> p) {
  if (p)
    for (const DisplayRecord& d : displays)
      if ((*p)[0] >= d.x && (*p)[0] < d.x + d.w && (*p)[1] >= d.y && (*p)[1] < d.y + d.h) return d;
  for (const DisplayRecord& d : displays)
    if (d.primary) return d;
  return displays.front();
}

// The offset is rounded, not the sum: a window 801 wide on a display 1440 wide is moved by 319.5,
// rounded to 320. A larger window gets a negative offset.
std::array<double, 2> centred_origin(const DisplayRecord& d, double width, double height) {
  return {d.x + std::round((d.w - width) * 0.5), d.y + std::round((d.h - height) * 0.5)};
}

}  // namespace zarn
