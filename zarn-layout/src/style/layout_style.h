#pragma once
// The compact element style: what almost every element needs of flexbox and grid, in a
// fixed-size value that copies flat and compares with one memory comparison. A full engine
// style is kept beside it only when some property does not fit (see style/convert.h).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <memory>

#include "zarn-layout/src/engine/style.h"

namespace zarn::layout {

// Size unit codes (two bits per dimension in `units`).
enum class SizeUnit : uint8_t { Length = 0, Percent = 1, Auto = 2, MaxContent = 3 };

// Dimension slots in `units`, two bits each from bit 0.
enum class DimSlot : uint8_t { Width = 0, Height = 1, MinWidth = 2, MinHeight = 3, MaxWidth = 4, MaxHeight = 5 };

// Bits 12-15 of `units`: the padding of that side is a percentage.
inline constexpr uint16_t kUnitPadLeftPercent = 1u << 12;
inline constexpr uint16_t kUnitPadRightPercent = 1u << 13;
inline constexpr uint16_t kUnitPadTopPercent = 1u << 14;
inline constexpr uint16_t kUnitPadBottomPercent = 1u << 15;

// flex_modes: bits 0-1 direction, 2-3 wrap, 4-5 overflow-x, 6-7 overflow-y, with the
// engine's own numbers (FlexDirection, FlexWrap, Overflow).

// box_modes: bits 0-2 display, 3-4 position, 5 column-gap %, 6 row-gap %, 7 flex-basis zero.
enum class DisplayCode : uint8_t { Flex = 0, Block = 1, Grid = 2, FlowRoot = 3, None = 4 };
// Code 3 is never produced by the compact form itself: the engine reads the full style's position.
enum class PositionCode : uint8_t { Static = 0, Relative = 1, Absolute = 2, Full = 3 };
inline constexpr uint8_t kBoxColumnGapPercent = 1u << 5;
inline constexpr uint8_t kBoxRowGapPercent = 1u << 6;
inline constexpr uint8_t kBoxBasisZero = 1u << 7;

// Alignment bytes: low nibble keyword (9-15 read as 9), bits 4-5 safety (written as 0, 1 or 2).
inline constexpr uint8_t kAlignSelfUnset = 255;

constexpr uint8_t align_byte(uint8_t keyword, AlignSafety safety = AlignSafety::kDefault) {
  return static_cast<uint8_t>((keyword & 0x0F) | (static_cast<uint8_t>(safety) << 4));
}
constexpr uint8_t align_keyword(uint8_t byte) {
  uint8_t k = byte & 0x0F;
  return k > 9 ? 9 : k;
}
constexpr AlignSafety align_safety(uint8_t byte) {
  uint8_t s = (byte >> 4) & 3;
  return s == 0 ? AlignSafety::kDefault : s == 1 ? AlignSafety::kUnsafe : AlignSafety::kSafe;
}

// The owning handle of the full style: null for compact styles, deep-copied with its style.
class FullBox {
 public:
  FullBox() = default;
  explicit FullBox(std::unique_ptr<FullStyle> p) : p_(std::move(p)) {}
  FullBox(const FullBox& o) : p_(o.p_ ? std::make_unique<FullStyle>(*o.p_) : nullptr) {}
  FullBox(FullBox&&) noexcept = default;
  FullBox& operator=(const FullBox& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<FullStyle>(*o.p_) : nullptr;
    return *this;
  }
  FullBox& operator=(FullBox&&) noexcept = default;
  // Inline down to the test: compact styles die without a call.
  ~FullBox() {
    if (p_) drop(p_.release());
  }

  explicit operator bool() const { return p_ != nullptr; }
  FullStyle* get() const { return p_.get(); }
  FullStyle& operator*() const { return *p_; }
  FullStyle* operator->() const { return p_.get(); }
  std::unique_ptr<FullStyle> take() { return std::move(p_); }
  void reset() { p_.reset(); }

 private:
  [[gnu::noinline]] static void drop(FullStyle* p) { delete p; }
  std::unique_ptr<FullStyle> p_;
};

// bf16: the upper half of an f32. Widening is exact; narrowing is only valid when the low
// half is zero (the pack rule keeps the full style otherwise).
constexpr float bf16_to_f32(uint16_t b) { return std::bit_cast<float>(uint32_t(b) << 16); }
constexpr bool bf16_exact(float f) { return (std::bit_cast<uint32_t>(f) & 0xFFFFu) == 0; }
constexpr uint16_t bf16_from_f32(float f) { return uint16_t(std::bit_cast<uint32_t>(f) >> 16); }

struct LayoutStyle {
  float width = 0;
  float height = 0;
  float min_width = 0;
  float min_height = 0;
  float max_width = 0;
  float max_height = 0;
  float padding_left = 0;
  float padding_right = 0;
  float padding_top = 0;
  float padding_bottom = 0;
  // The engine's full style, present only when the compact fields cannot say everything.
  // When present it is authoritative; the compact fields then hold its representable part.
  FullBox full;
  uint16_t column_gap = 0;  // bf16
  uint16_t row_gap = 0;     // bf16
  uint16_t flex_grow = 0;   // bf16
  uint16_t flex_shrink = 0; // bf16
  uint16_t units = 0x0AAA;
  uint8_t flex_modes = 0;
  uint8_t box_modes = 0x08;
  uint8_t align_items = 0;
  uint8_t align_self = kAlignSelfUnset;
  uint8_t justify_content = 0;
  uint8_t align_content = 0;

  // Field access by code.
  SizeUnit unit(DimSlot d) const {
    return static_cast<SizeUnit>((units >> (2 * static_cast<int>(d))) & 3);
  }
  void set_unit(DimSlot d, SizeUnit u) {
    int shift = 2 * static_cast<int>(d);
    units = static_cast<uint16_t>((units & ~(3u << shift)) | (static_cast<unsigned>(u) << shift));
  }
  float& dim(DimSlot d) {
    float* v[] = {&width, &height, &min_width, &min_height, &max_width, &max_height};
    return *v[static_cast<int>(d)];
  }
  float dim(DimSlot d) const { return const_cast<LayoutStyle*>(this)->dim(d); }

  FlexDirection flex_direction() const { return static_cast<FlexDirection>(flex_modes & 3); }
  // Code 3 is not a wrap mode; it reads as nowrap.
  FlexWrap flex_wrap() const {
    uint8_t w = (flex_modes >> 2) & 3;
    return w == 3 ? FlexWrap::kNoWrap : static_cast<FlexWrap>(w);
  }
  Overflow overflow_x() const { return static_cast<Overflow>((flex_modes >> 4) & 3); }
  Overflow overflow_y() const { return static_cast<Overflow>((flex_modes >> 6) & 3); }
  void set_flex_direction(FlexDirection d) { flex_modes = uint8_t((flex_modes & ~3u) | uint8_t(d)); }
  void set_flex_wrap(FlexWrap w) { flex_modes = uint8_t((flex_modes & ~0x0Cu) | (uint8_t(w) << 2)); }
  void set_overflow(uint8_t x, uint8_t y) {
    flex_modes = uint8_t((flex_modes & 0x0Fu) | ((x & 3u) << 4) | ((y & 3u) << 6));
  }

  // Codes 4-7 all read as none.
  DisplayCode display() const {
    uint8_t c = box_modes & 7;
    return c >= 4 ? DisplayCode::None : static_cast<DisplayCode>(c);
  }
  uint8_t display_code() const { return box_modes & 7; }
  void set_display(DisplayCode d) { box_modes = uint8_t((box_modes & ~7u) | uint8_t(d)); }
  PositionCode position() const { return static_cast<PositionCode>((box_modes >> 3) & 3); }
  void set_position(PositionCode p) { box_modes = uint8_t((box_modes & ~0x18u) | (uint8_t(p) << 3)); }
  bool basis_zero() const { return (box_modes & kBoxBasisZero) != 0; }

  // Direct writers of compact fields for builders on hot paths. They leave a boxed style
  // inconsistent, so they are only for styles without a full part; setters handle the rest.
  void set_dim(DimSlot d, SizeUnit u, float v) {
    set_unit(d, u);
    dim(d) = v;
  }
};

// The default of every element constructor: all sizes auto, flex-shrink 0, position code 1.
inline LayoutStyle element_default_style() { return LayoutStyle{}; }

// The style of a reset layout node: flex-shrink 1 and position code 0.
inline LayoutStyle reset_node_style() {
  LayoutStyle s;
  s.flex_shrink = 0x3F80;
  s.box_modes = 0;
  return s;
}

// Raw comparison of two compact styles (both without a full part): every compact field. The
// values' bits, so NaN equals itself and -0 differs from 0. Inline: a layout node sync compares
// every element's style, and the fixed-size comparison then becomes a few word compares.
inline bool compact_fields_equal(const LayoutStyle& a, const LayoutStyle& b) {
  // The fields, the full style's pointer among them, fill the record without padding, so equal
  // fields are equal words.
  static_assert(sizeof(LayoutStyle) == 64 && sizeof(FullBox) == sizeof(void*));
  static_assert(offsetof(LayoutStyle, full) == 40 && offsetof(LayoutStyle, column_gap) == 48 &&
                offsetof(LayoutStyle, units) == 56 && offsetof(LayoutStyle, align_content) == 63);
  return __builtin_memcmp(&a, &b, sizeof(LayoutStyle)) == 0;
}
// A hash of the same fields, for finding equal compact styles.
uint64_t compact_fields_hash(const LayoutStyle& s);

}  // namespace zarn::layout
