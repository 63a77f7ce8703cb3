#pragma once
// Texts with line feeds or inline objects, laid out paragraph by paragraph: each paragraph
// gets its own direction, layout and key, so that an edit lays out only its paragraph again
// and a width change only breaks lines again. Finished sets are kept in a paragraph cache.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zarn/src/text/cache_hint.h"
#include "zarn/src/text/paragraph_set.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

// What the paragraph layout reads of an element's text record.
struct ElementText {
  std::string_view text{};
  std::span<const TextSpan> spans{};
  const TextStyle* style = nullptr;  // none: the defaults
  std::span<const BlockIndent> indents{};  // one per paragraph
  std::span<const InlineObject> objects{};
  // The stored layout key (direction salt included), given only when made for this scale.
  std::optional<uint64_t> key{};
  uint8_t direction_mode = 0;  // 0 none, 1 explicit, 2 automatic
  bool rtl = false;            // the base direction flag
  bool wrap = false;
  bool ellipsis = false;
  bool isolated = false;  // shaped in a context of its own
  bool break_anywhere = false;
  // Element options that keep a text out of paragraph mode (live text and the like).
  bool excluded = false;
  bool secure = false;  // laid out without any cache
};

// Paragraph mode needs the caller's allowance, automatic direction and wrapping, and none of
// ellipsis, isolation or the excluding options.
bool paragraph_mode_eligible(const ElementText& text, bool allow);

// The text laid out as one layout, for an element outside paragraph mode.
TextLayout layout_text_content(TextState& state, const ElementText& text, std::optional<float> max_width,
                               TextAlign align, float scale, TextCacheHint* hint = nullptr);

// `previous`: what the element's slot held, to reuse unchanged paragraphs from.
ElementTextLayout paragraphs_layout(TextState& state, const ElementText& text, bool allow,
                                    std::optional<float> max_width, TextAlign align,
                                    const ElementTextLayout* previous, float scale, TextCacheHint* hint = nullptr);

// Mixed into paragraph content keys so that they never meet single-layout keys.
constexpr uint64_t kParagraphKeySalt = 0x3c6ef372fe94f82bull;

// The indexes of the objects a paragraph [p0, p1) holds: inside it, not empty, on character
// boundaries, ascending and not overlapping the one before.
std::vector<size_t> paragraph_object_indexes(std::string_view text, std::span<const InlineObject> objects,
                                             uint64_t p0, uint64_t p1);

}  // namespace zarn
