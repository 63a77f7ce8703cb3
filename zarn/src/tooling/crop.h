#pragma once
// The snapshot's crop: --crop KEY, the playground's stage, or the whole window, turned into a
// pixel rectangle of the frame; and cutting that rectangle out of a frame.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn-motion/src/geometry.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/pixels.h"
#include "zarn/src/tooling/tool_element.h"

namespace zarn {

// "playground-stage-" and a decimal that fits 32 bits (one optional "+", at least one digit).
bool is_stage_slot_key(std::string_view key);

// The first element, in tree order and not excluded, whose key or path is the text.
std::optional<size_t> tool_element_lookup(std::span<const ToolElement> elements, std::string_view text);

// The first element, in tree order and not excluded, whose key is the text or, failing that,
// whose path is, and which lies inside a stage slot (itself included).
std::optional<size_t> stage_element_lookup(std::span<const ToolElement> elements,
                                           std::string_view text);

// The window of the story a playground run opened (its first stage slot, in points), unless the
// run asked for the whole window; none outside the playground.
std::optional<motion::Rect> story_stage_frame(std::span<const ToolElement> elements, const ToolingArgs& args);

// The elements inside the stage but the slot itself, their frames moved to the stage's corner,
// parents dropped.
std::vector<ToolElement> elements_on_stage(std::span<const ToolElement> elements, const motion::Rect& stage);

// left/top = floor(edge × s), right/bottom = ceil(edge × s) cut to the frame, each at least 0
// and saturated to 32 bits; none when empty.
std::optional<PixelRect> element_pixel_rect(const motion::Rect& frame, float scale,
                                            uint32_t frame_w, uint32_t frame_h);

// None: the snapshot is the whole frame. Fails with the --crop messages (the key as typed).
Result<std::optional<PixelRect>> resolve_snapshot_crop(std::span<const ToolElement> elements,
                                                       const ToolingArgs& args, float scale,
                                                       uint32_t frame_w, uint32_t frame_h);

// The rectangle's rows; the rectangle lies inside the frame.
FrameBytes crop_pixels(std::span<const uint8_t> pixels, uint32_t frame_w, const PixelRect& r);

}  // namespace zarn
