#pragma once
// Text records: styled spans, the base style, inline objects, block indents, cursors,
// span normalisation and the 64-bit layout keys.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/box.h"
#include "zarn-base/src/rare_fields.h"

namespace zarn {

struct IconDesc;  // a static icon (zarn/src/text/icon.h)
struct Pixels;  // a shared RGBA image

// Straight (not premultiplied) linear RGBA.
using TextColor = std::array<float, 4>;

struct TextSpan {
  uint32_t start = 0;
  uint32_t end = 0;  // start >= end: empty, ignored everywhere
  std::optional<float> weight;
  bool monospace = false;
  std::optional<float> size;
  std::optional<TextColor> color;
  std::optional<TextColor> background;
  float background_padding = 0.0f;  // belongs to background
  std::optional<TextColor> underline;
  bool italic = false;
};

enum class FamilyKind : uint64_t { Sans = 0, Mono = 1, Named = 2, SystemMono = 3 };

struct FontFamilyKind {
  FamilyKind kind = FamilyKind::Sans;
  RareString name;  // Named only: most styles name no family, and every text carries one
  bool monospace() const { return kind == FamilyKind::Mono || kind == FamilyKind::SystemMono; }
  bool operator==(const FontFamilyKind&) const = default;
};

enum class OpticalSizeKind : uint8_t { Auto = 0, FromSettings = 1, Fixed = 2 };

struct OpticalSize {
  OpticalSizeKind kind = OpticalSizeKind::Auto;
  float value = 0.0f;  // Fixed only
};

// What few styles set: the two font settings strings and the theme's block colours (alpha: their
// opacity; none: the painter's own).
struct TextStyleRare {
  std::string variation_settings;
  std::string feature_settings;
  std::optional<TextColor> list_color;  // bullets and numbers of list items
  std::optional<TextColor> code_background;
  std::optional<TextColor> quote_bar;
};

// The fields the layout key compares come first and the family (its name is Named only) after
// them: a text's style is compared on fewer lines. What few styles set lies in one part off the
// style, so that a text's record, made and dropped every build, fills three cache lines.
struct TextStyle {
  float size = 13.0f;
  float weight = 400.0f;
  float line_height = 0.0f;  // <= 0: 1.25 × size
  float letter_spacing = 0.0f;
  bool italic = false;
  OpticalSize optical_size;
  FontFamilyKind family;
  Box<TextStyleRare> rare;  // absent: every rare field unset

  std::string_view variation_settings() const { return rare ? rare->variation_settings : std::string_view(); }
  std::string_view feature_settings() const { return rare ? rare->feature_settings : std::string_view(); }
  std::optional<TextColor> list_color() const { return rare ? rare->list_color : std::nullopt; }
  std::optional<TextColor> code_background() const { return rare ? rare->code_background : std::nullopt; }
  std::optional<TextColor> quote_bar() const { return rare ? rare->quote_bar : std::nullopt; }
  void set_feature_settings(std::string_view v) { rare_mut().feature_settings = v; }
  void set_list_color(TextColor c) { rare_mut().list_color = c; }
  void set_code_background(TextColor c) { rare_mut().code_background = c; }
  void set_quote_bar(TextColor c) { rare_mut().quote_bar = c; }
  TextStyleRare& rare_mut() {
    if (!rare) rare = Box<TextStyleRare>(TextStyleRare{});
    return *rare;
  }
};

// The style of a run that names none.
const TextStyle& default_text_style();

enum class TextAlign : uint8_t { Start = 0, End = 1, Left = 2, Centre = 3, Right = 4, Justify = 5 };
enum class BaseDirection : uint8_t { None = 0, LeftToRight = 1, RightToLeft = 2 };
enum class Affinity : uint8_t { Downstream = 0, Upstream = 1 };

struct TextCursor {
  uint64_t index = 0;
  Affinity affinity = Affinity::Downstream;
};

// An inline image's record: shared pixels and the two widths that make up its advance.
struct InlineImage {
  std::shared_ptr<const Pixels> pixels;
  float width = 0.0f;
  float extra_width = 0.0f;
};

struct InlineObject {
  const IconDesc* icon = nullptr;  // present: a pill with an icon
  std::optional<InlineImage> image;  // present: an inline image
  std::optional<TextColor> background;
  std::optional<TextColor> icon_color;
  uint32_t start = 0;
  uint32_t end = 0;
  float radius = 0;  // an inline image's corner radius, logical px
};

// An outlined range: span backgrounds over it get an outline of this colour and width (logical px).
struct OutlineRecord {
  std::array<float, 4> color{};
  uint32_t start = 0;
  uint32_t end = 0;
  float width = 0.0f;
};

// A range with a flag word and four numbers: strike-through lines (bit 0 of the flags: the
// payload is the line's colour) and the ranged records moved into paragraphs.
struct RangeRecord {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t flags = 0;  // 2: never drawn across an elision
  std::array<float, 4> payload{};
};

struct BlockIndent {
  uint8_t kind = 0;  // 0: none
  uint8_t level = 0;
};

// Mixed into a content key by XOR once a base direction is resolved.
constexpr uint64_t kRtlDirectionSalt = 0x6a09e667f3bcc909ull;
constexpr uint64_t kLtrDirectionSalt = 0xbb67ae8584caa73bull;

class LayoutKeyHasher {
 public:
  void write_u8(uint8_t v) { write(v); }
  void write_u32(uint32_t v) { write(v); }
  void write_u64(uint64_t v) { write(v); }
  void write_bool(bool v) { write(v ? 1 : 0); }
  void write_f32(float v);
  void write_text(std::string_view s);
  uint64_t finish() const { return state_; }

 private:
  void write(uint64_t v);
  uint64_t state_ = 0;
};

// A fast 64-bit digest of the bytes, seeded once per process so that texts from outside
// cannot be built to collide on purpose.
uint64_t text_digest(std::string_view bytes);

std::vector<TextSpan> normalize_spans(std::span<const TextSpan> spans);

// What of a span and of an inline object decides the shaped glyphs, with their range given
// (the paragraph layout writes ranges moved into a paragraph's own text).
void write_span_key(LayoutKeyHasher& h, const TextSpan& s, uint32_t start, uint32_t end);
void write_object_key(LayoutKeyHasher& h, const InlineObject& o, uint32_t start, uint32_t end);

// Whether some paragraph has a block indent (a kind other than 0).
bool indents_active(std::span<const BlockIndent> indents);

uint64_t text_layout_key(std::string_view text, std::span<const TextSpan> spans, const TextStyle& style,
                         bool break_anywhere, float scale, std::span<const InlineObject> objects);

// Whether two styles give text_layout_key the same input: the fields it reads, bit for bit.
bool text_layout_key_style_same(const TextStyle& a, const TextStyle& b);
uint64_t text_layout_key_extend(uint64_t content_key, std::optional<float> max_width, uint8_t align,
                                std::optional<std::span<const BlockIndent>> indents);

}  // namespace zarn
