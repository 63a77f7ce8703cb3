#pragma once
// The text of an element: a shared, copy-on-write part created by the text constructors.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn-base/src/box.h"
#include "zarn-base/src/color.h"
#include "text_engine/src/line/range_rects.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/text/decorations.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct ByteRange {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// An inline run shown as a unit (pill, mention); runs without a payload are isolated.
struct InlineRunPayload {
  std::string text;
};
struct InlineRun {
  Box<InlineRunPayload> payload;
  ByteRange range;
};

struct IsolateRequest {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t kind = 2;  // 0 LRI, 1 RLI, 2 FSI
};

struct TextMark {
  std::string a, b, c;
  ByteRange range;
};

// A link's look in one state: its text colour, a box behind it and a ring around it.
struct LinkLook {
  std::optional<Color> text;
  std::optional<Color> fill;
  std::optional<Color> ring;
  float ring_width = 1;  // logical px
};

// Pressed and focused links look hovered unless they have looks of their own.
struct LinkLooks {
  LinkLook hover;
  std::optional<LinkLook> pressed;
  std::optional<LinkLook> focus;
};

struct TextLink {
  std::optional<std::string> name;
  std::string target;
  ByteRange range;
};

// A marked range drawn as boxes over the text (search hits and the like), optionally recolouring
// the glyphs under it.
struct StyledMark {
  text_engine::TextMark mark;
  std::optional<Color> text_color;
};

struct LiveGlyphSource;

// What a copy takes of a text besides its selected bytes: the bytes it leaves out, a prefix
// before it (a list marker) and the line feeds it asks for around it.
struct TextCopyOptions {
  std::vector<ByteRange> excluded;  // sorted by start, each start < end
  std::optional<std::string> prefix;
  uint8_t newlines_before = 0;
  uint8_t newlines_after = 0;
};

// The rarely used parts of a text: run records, the live-text glyph source, links and the
// copy options.
struct TextExtras {
  std::vector<InlineRun> inline_runs;
  std::vector<IsolateRequest> isolate_requests;
  std::vector<ByteRange> protected_ranges;  // sorted by start
  std::vector<TextMark> marks;
  std::vector<ByteRange> ranges;
  std::vector<TextLink> links;
  float layout_param = 0;
  uint8_t masked = 0;
  std::shared_ptr<LiveGlyphSource> glyphs;  // present for live text
  TextCopyOptions copy;

  // What the text painter draws beside the glyphs.
  std::vector<BlockIndent> indents;  // one per paragraph: list items, quotes, code
  std::vector<uint32_t> soft_breaks;  // sorted: paragraphs that continue the list item before them
  std::vector<InlineObject> objects;  // pills and inline pictures
  std::vector<OutlineRecord> outlines;
  std::vector<RangeRecord> strikes;  // strike-through lines
  std::vector<DecorationSpan> decorations;
  std::vector<StyledMark> styled_marks;
  std::vector<LinkLooks> link_looks;  // per link, in the links' order; past its end: no look
  std::optional<SelectionColors> selection_style;
  Color selection_background{0.04412286f, 0.33469918f, 0.92246437f, 0.3f};  // without a style
  std::optional<std::array<float, 3>> pill_color;  // a pill's background, at alpha 0.2
};

struct CachedLayoutKey {
  uint32_t tag = 0;  // 0 none, 1 present
  float scale = 0;
  uint64_t key = 0;
};

enum class TruncatePos : uint8_t { End = 0, Middle = 1, Start = 2 };

// A text's release reads only its owned parts: the string, the spans and the extras fill the
// first line and the style's own lie on the last, so the line between is not read. With its
// count the record fills three cache lines.
struct TextContent {
  TextContent() = default;
  // The text goes straight into its string, not over an empty one written first.
  explicit TextContent(std::string&& t) : text(std::move(t)) {}

  std::string text;
  std::vector<TextSpan> spans;
  Cow<TextExtras> extras;
  CachedLayoutKey cached_key;
  Color color{1, 1, 1, 1};
  uint64_t max_lines = 0;  // 0 = unlimited
  float reveal_duration = -1.0f;  // negative: no word reveal
  float paragraph_spacing = 1.5f;
  uint8_t direction_mode = 0;  // 0 unspecified, 1 explicit, 2 automatic
  uint8_t rtl = 0;
  uint8_t wrap_a = 0;
  uint8_t single_line_truncate = 0;
  uint8_t copyable = 0;  // the copy byte: 1 = selection and copy may take the text
  uint8_t secure = 0;
  uint8_t layout_option = 0;
  uint8_t wrap_c = 0;
  uint8_t truncate_pos = 0;
  uint8_t color_set = 0;  // 1 = the view's foreground colour does not replace `color`
  uint8_t case_transform = 2;  // 0 upper, 1 lower, 2 none
  uint8_t align = 0;           // a TextAlign code: where lines shorter than the box sit
  // The input method's candidate window sits on this element's box when no focused field gives
  // it a caret (a terminal that takes its keys itself).
  uint8_t ime_anchor = 0;
  TextStyle base;
};
static_assert(offsetof(TextContent, extras) < 64 && offsetof(TextContent, base) == 128);
// Its shared block adds a 32-bit count.
static_assert(sizeof(TextContent) + sizeof(uint32_t) <= 192, "a text's block outgrows three cache lines");

}  // namespace zarn
