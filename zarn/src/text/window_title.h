#pragma once
// The pieces of a title split at a separator, laid out one at a time in the frame's title style
// (a help text's key caps are such pieces): each piece's width is its padded text, at least the
// style's smallest width, and the widest so far travels with the walk.
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/text/layout_handle.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

struct TitleStyle {
  const TextStyle* style = nullptr;
  float padding = 0;    // logical px on each side
  float min_width = 0;  // logical px
  float scale = 1;      // device px per logical px
  bool upper_case = false;
};

struct TitlePieces {
  std::string_view rest;
  std::string_view separator;
  bool done = false;
  float widest = 0;  // logical px, over the pieces laid out so far
};

struct TitlePiece {
  TextLayout layout;
  float width = 0;  // logical px: max(2 × padding + ⌈layout width / scale⌉, smallest width)
};

// The walk over `title`; it yields one piece even for an empty title.
TitlePieces title_pieces(std::string_view title, std::string_view separator);
// The next piece laid out, or none once every piece was.
std::optional<TitlePiece> window_title_layout(TextState& state, TitlePieces& pieces, const TitleStyle& look);

}  // namespace zarn
