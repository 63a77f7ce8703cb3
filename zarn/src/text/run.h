#pragma once
// The one entry that lays out a text: shaped, broken into lines at a maximum width and
// aligned, through a two-level cache (the exact layout, or the same content broken again at
// another width without shaping).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/text/cache_hint.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/line_break.h"
#include "zarn/src/text/span.h"
#include "zarn/src/text/styled_shaping.h"

namespace zarn {

struct TextState;

enum class LayoutMode : uint8_t {
  Cached = 0,    // looked up in and stored into the layout cache
  Uncached = 1,  // neither (a paragraph set keeps its layouts itself)
  Isolated = 2,  // uncached, shaped with a fresh shaping context
};

struct TextLayoutRequest {
  // A content key computed earlier (text_layout_key with the direction salt); used unchanged.
  std::optional<uint64_t> key{};
  std::string_view text{};  // line feeds are hard breaks
  std::span<const TextSpan> spans{};  // as the producer stored them; run brushes count from 1 in this list
  std::span<const BlockIndent> indents{};  // one per paragraph
  std::span<const InlineObject> objects{};
  const TextStyle* style = nullptr;  // none: the defaults
  std::optional<float> max_width{};  // device px; none: unbounded
  TextAlign align = TextAlign::Start;
  bool break_anywhere = false;
  LayoutMode mode = LayoutMode::Cached;
  BaseDirection direction = BaseDirection::None;
  float scale = 1.0f;  // device px per logical px
  // A secure field's text: never looked up in or stored into the cache, whatever the mode.
  bool secure = false;
  TextCacheHint* hint = nullptr;  // the caller's positions from its last lookup, kept up to date
};

TextLayout build_text_layout(TextState& state, const TextLayoutRequest& request);

// The content index names the full key of a kept layout's content, as a lookup would leave it
// (layout_cache_touch.h).
void layout_cache_note_content(TextState& state, TextCacheHint& hint, uint64_t content_key, uint64_t full_key);

// Breaks a layout's lines again and aligns them (a new width, alignment or indents), on a
// copy when another holder shares it.
void relayout_text(TextLayout& layout, const LineBreakParams& params, TextAlign align);

// The two boxes of each inline object that can hold one (a non-empty range on character
// boundaries, without a line feed), sized for the base font size (logical px) at the scale.
std::vector<InlineObjectBox> inline_object_boxes(std::string_view text, std::span<const InlineObject> objects,
                                                 float size, float scale);

// The cost the cache sweep budgets for a layout of `bytes` bytes.
uint32_t layout_cost(uint64_t bytes);

}  // namespace zarn
