#pragma once
// A text laid out paragraph by paragraph (one layout per line-feed-separated piece), and what
// an element's text layout slot holds.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

struct ParagraphEntry {
  // The inline objects' ranges, relative to the paragraph start, ascending. The layout's
  // text wraps each in U+2068 … U+2069 (three bytes each).
  std::vector<std::pair<uint32_t, uint32_t>> objects;
  TextLayout layout;
  uint64_t start = 0;  // bytes of the element's text; the line feed belongs to neither side
  uint64_t end = 0;
  uint64_t key = 0;
  float y = 0;  // the heights before it, summed and rounded
  float height = 0;
  uint8_t direction = 0;  // 0 left-to-right, 1 right-to-left
};

// Never changed once built; successive sets share the layouts of unchanged paragraphs.
struct TextParagraphs {
  std::vector<ParagraphEntry> entries;
  std::optional<float> max_width;
  uint64_t content_key = 0;
  float width = 0;       // widest line, trailing white space excluded
  float full_width = 0;  // trailing white space included
  float height = 0;      // the unrounded sum of the paragraph heights
  float break_width = 0;  // the box that stands for a selected paragraph break
  uint8_t align = 0;
  // The element's text, compared before a cached set or a paragraph of it is reused.
  std::string source;
};

using ParagraphsHandle = Rc<const TextParagraphs>;

// One layout for the whole text, or its paragraphs.
using ElementTextLayout = std::variant<TextLayout, ParagraphsHandle>;

struct ParagraphCacheEntry {
  ParagraphsHandle paragraphs;
  uint64_t content_key = 0;
  uint32_t generation = 0;
  uint32_t cost = 0;
};

}  // namespace zarn
