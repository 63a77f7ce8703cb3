#pragma once
// The hover-help bubble: rows of text, each with optional key caps ("chips") at its end, placed
// beside its anchor inside the window and grown out of the anchor's side by the appear scale.
// One painter for every bubble (the runtime's hover help and the window frame). Lengths are
// logical pixels; colours straight linear. UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zarn-base/src/color.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

struct HelpStyle {
  std::optional<double> delay;  // the hover-help code's; none: its own default
  TextStyle text_style;
  TextStyle chip_text_style;
  Color chip_background{};
  Color chip_text{};
  float chip_size = 16;  // a chip's height and smallest width
  float chip_padding = 4;
  float chip_radius = 3;
  float chip_gap = 2;
  float text_to_chips = 6;
  bool upper_case_chips = false;
  std::optional<float> border_width = 1.0f;
  Color border{};
  std::optional<float> max_width = 300.0f;  // of a row's text
  std::array<std::optional<Shadow>, 4> shadows{};
  Color background{};
  Color text{};
  float padding_x = 7, padding_y = 4;
  float gap = 6;       // below the anchor, and above it when flipped
  float side_gap = 4;  // above the anchor when asked for, and beside it
  std::array<double, 3> hover_timings{};  // the hover-help code's fades
  float corner_radius = 5;
  float window_margin = 4;
  float hover_factor = 1;  // the hover-help code's
  float row_gap = 4;
};

// The built-in look, light or dark.
HelpStyle default_help_style(bool dark);

enum class HelpSide : uint8_t { Above = 0, Below = 1, Left = 2, Right = 3 };

// What decides whether the window's content is dark: the application's root element's fill.
struct FrameLook {
  std::span<const ElementRecord> elements;
  const motion::MotionScene* scene = nullptr;
  std::optional<uint32_t> root;  // the runtime's explicit root element
  bool transparent = false;      // the window clears to transparent, not to its root colour
  bool dark_appearance = false;  // the window's own setting, where the content does not decide
  const HelpStyle* app_style = nullptr;
};

enum class FrameTone : uint8_t { Light = 0, Dark = 1, Undecided = 2 };
FrameTone frame_is_dark(const FrameLook& look);
// The application's style when it gave one, else the built-in one in the frame's tone.
HelpStyle help_bubble_style(const FrameLook& look);

struct HelpPaintTarget {
  InstanceStream& stream;
  TextState& text;
  ImageAtlas& images;
  float device_scale = 1;
  float viewport_w = 0, viewport_h = 0;  // logical px
  bool linear_blend = false;
  double now = 0;
};

struct HelpRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// `text`: rows split at U+001E, a row's main text and its chips at U+001F. `anchor` is x0, y0,
// x1, y1. Answers the bubble's rectangle before the appear scale, for hit testing.
HelpRect paint_help_bubble(const HelpPaintTarget& target, const HelpStyle& style, std::string_view text,
                           const std::array<float, 4>& anchor, float opacity, float appear, uint8_t side);

}  // namespace zarn
