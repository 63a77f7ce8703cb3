/*
 * Decides which part of a frame a snapshot keeps and cuts it out. Elements are searched in tree
 * order, either over the whole list or only below a playground stage slot, which is recognised by
 * its key. The frame of the element found, in points, is scaled to whole pixels and limited to the
 * picture. The resulting rectangle drives a row-by-row copy.
 */
#include "zarn/src/tooling/crop.h"

#include <cmath>
#include <cstring>
#include <string>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

bool usable(const ToolElement& e) { return !e.excluded; }

bool key_or_path_is(const ToolElement& e, std::string_view text) {
  return (e.key && *e.key == text) || e.path == text;
}

// Stage slots among the element and its ancestors; parents come first in tree order, so a
// link that does not point back is a broken table and ends the walk.
bool inside_stage_slot(std::span<const ToolElement> elements, size_t i) {
  // The step count bounds the walk: parent links that form a cycle without a slot end in false
  // after size + 1 visits instead of looping forever.
  for (size_t steps = 0; steps <= elements.size(); ++steps) {
    const ToolElement& e = elements[i];
    if (e.key && is_stage_slot_key(*e.key)) return true;
    if (!e.parent || *e.parent >= elements.size()) return false;
    i = *e.parent;
  }
  return false;
}

std::optional<size_t> first_stage_slot(std::span<const ToolElement> elements) {
  for (size_t i = 0; i < elements.size(); ++i)
    if (usable(elements[i]) && elements[i].key && is_stage_slot_key(*elements[i].key)) return i;
  return std::nullopt;
}

uint32_t to_pixel(double v) { return saturate_cast<uint32_t>(std::max(v, 0.0)); }

}  // namespace

std::optional<motion::Rect> story_stage_frame(std::span<const ToolElement> elements, const ToolingArgs& args) {
  if (!args.playground || args.whole_window) return std::nullopt;
  std::optional<size_t> slot = first_stage_slot(elements);
  if (!slot) return std::nullopt;
  return elements[*slot].frame;
}

std::vector<ToolElement> elements_on_stage(std::span<const ToolElement> elements, const motion::Rect& stage) {
  std::vector<ToolElement> out;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!inside_stage_slot(elements, i)) continue;
    // Nested slots are left out as well, since the test is on the key and not on one particular
    // index.
    if (elements[i].key && is_stage_slot_key(*elements[i].key)) continue;  // the window itself
    ToolElement e = elements[i];
    e.frame.x -= stage.x;
    e.frame.y -= stage.y;
    // Parent indices refer to the full input list and would point at the wrong entries in the
    // filtered one.
    e.parent.reset();
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<size_t> tool_element_lookup(std::span<const ToolElement> elements, std::string_view text) {
  // Key and path are tested together for each element, so an earlier match by path wins over a
  // later match by key.
  for (size_t i = 0; i < elements.size(); ++i)
    if (usable(elements[i]) && key_or_path_is(elements[i], text)) return i;
  return std::nullopt;
}

bool is_stage_slot_key(std::string_view key) {
  constexpr std::string_view kPrefix = "playground-stage-";
  if (key.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view n = key.substr(kPrefix.size());
  // One plus sign is dropped, so a suffix of "+7" is accepted while "+" alone fails the empty test
  // below.
  if (!n.empty() && n[0] == '+') n.remove_prefix(1);
  if (n.empty()) return false;
  uint64_t v = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow however long the key is. 4294967295 passes and 4294967296
    // fails.
    if (v > UINT32_MAX) return false;
  }
  return true;
}

std::optional<size_t> stage_element_lookup(std::span<const ToolElement> elements,
                                           std::string_view text) {
  for (size_t i = 0; i < elements.size(); ++i) {
    if (usable(elements[i]) && key_or_path_is(elements[i], text) && inside_stage_slot(elements, i))
      return i;
  }
  return std::nullopt;
}

std::optional<PixelRect> element_pixel_rect(const motion::Rect& f, float scale, uint32_t frame_w,
                                            uint32_t frame_h) {
  // In f32 as the frame is, then widened for the floor and ceiling.
  const uint32_t left = to_pixel(std::floor(double(f.x * scale)));
  const uint32_t top = to_pixel(std::floor(double(f.y * scale)));
  // Rounding outwards keeps partly covered pixels: x = 10.3 and w = 5 at scale 2 give left 20 and
  // right 31, so 11 pixels.
  const uint32_t right = std::min(to_pixel(std::ceil(double((f.x + f.w) * scale))), frame_w);
  const uint32_t bottom = std::min(to_pixel(std::ceil(double((f.y + f.h) * scale))), frame_h);
  // Left and top are not cut to the frame, so an element wholly beyond the right or bottom edge
  // ends up here with right <= left or bottom <= top. Testing first also keeps the unsigned
  // subtractions below from wrapping.
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

Result<std::optional<PixelRect>> resolve_snapshot_crop(std::span<const ToolElement> elements,
                                                       const ToolingArgs& args, float scale,
                                                       uint32_t frame_w, uint32_t frame_h) {
  std::optional<size_t> target;
  bool searched_stage = false;
  if (args.playground && !args.whole_window) {
    if (std::optional<size_t> slot = first_stage_slot(elements)) {
      searched_stage = true;
      if (!args.crop_key) {
        // A slot without pixels in the frame yields none rather than an error, unlike an element
        // named by --crop.
        return element_pixel_rect(elements[*slot].frame, scale, frame_w, frame_h);
      }
      target = stage_element_lookup(elements, *args.crop_key);
      if (!target)
        return error("--crop " + *args.crop_key +
                     ": no element on the playground's stage has that key or path; --whole-window "
                     "searches the "
                     "whole window");
    }
  }
  // Reached outside the playground, with the whole window requested, or when no usable stage slot
  // exists. A name that failed on the stage has already returned its error and is not looked up
  // again here.
  if (!searched_stage) {
    if (!args.crop_key) return std::optional<PixelRect>{};
    target = tool_element_lookup(elements, *args.crop_key);
    if (!target) return error("--crop " + *args.crop_key + ": no element has that key or path");
  }
  std::optional<PixelRect> r = element_pixel_rect(elements[*target].frame, scale, frame_w, frame_h);
  if (!r) return error("--crop " + *args.crop_key + ": the element is empty or outside the frame");
  return r;
}

// Both buffers are packed at 4 bytes per pixel without row padding. Offsets are computed in size_t
// because a large frame's byte offset can exceed 32 bits.
FrameBytes crop_pixels(std::span<const uint8_t> pixels, uint32_t frame_w, const PixelRect& r) {
  FrameBytes out(size_t(r.w) * r.h * 4);
  for (uint32_t row = 0; row < r.h; ++row)
    std::memcpy(out.data() + size_t(row) * r.w * 4,
                pixels.data() + ((size_t(r.y) + row) * frame_w + r.x) * 4, size_t(r.w) * 4);
  return out;
}

}  // namespace zarn
