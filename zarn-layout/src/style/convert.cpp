/*
 * Converts between the flat LayoutStyle and the engine's FullStyle, compares styles across the two
 * forms, and implements the setters. Expand builds a full style from the compact fields; pack goes
 * the other way and boxes the full style when some value has no compact code. A setter writes its
 * compact field directly when both the new value and the current style allow it. Otherwise it goes
 * through with_full: take or build the full style, change it, pack again, so a setter can box a
 * style or unbox it. Expand, pack and lacking_at_default share one set of defaults and must change
 * together.
 */
#include "zarn-layout/src/style/convert.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn::layout {

namespace {

// The unit bits are cast straight to DimensionKind, so SizeUnit and the first four DimensionKind
// values must keep the same numbers; pack casts the other way.
Dimension decode_dim(const LayoutStyle& s, DimSlot d) {
  return Dimension{static_cast<DimensionKind>(s.unit(d)), s.dim(d)};
}

LengthPercentage decode_pad(float v, bool percent) {
  return percent ? LengthPercentage::percent(v) : LengthPercentage::length(v);
}

// Keyword nibbles above 9 come out as 9 and safety bits of 3 as safe, so different bytes can
// decode to the same alignment. kAlignRoundTrips exists for those bytes.
ItemAlignment decode_item(uint8_t byte) {
  return {static_cast<ItemAlign>(align_keyword(byte)), align_safety(byte)};
}
ContentAlignment decode_content(uint8_t byte) {
  return {static_cast<ContentAlign>(align_keyword(byte)), align_safety(byte)};
}

// Zero must be a length: 0% has another kind and counts as a real value. The float test also takes
// -0 as zero.
bool zero_length(const LengthPercentageAuto& v) {
  return v.kind == LengthPercentageAutoKind::kLength && v.value == 0.0f;
}
bool zero_length(const LengthPercentage& v) {
  return v.kind == LengthPercentageKind::kLength && v.value == 0.0f;
}

// The properties the compact form lacks, each at its expand default (pack rule, items 3-9).
bool lacking_at_default(const FullStyle& f) {
  // A margin other than zero length, even auto, has to stay in the full style.
  const LengthPercentageAuto* m[] = {&f.margin.left, &f.margin.right, &f.margin.top, &f.margin.bottom};
  for (auto* v : m)
    if (!zero_length(*v)) return false;
  // Inset defaults to auto, not zero: an inset of 0 is a value to keep.
  const LengthPercentageAuto* in[] = {&f.inset.left, &f.inset.right, &f.inset.top, &f.inset.bottom};
  for (auto* v : in)
    if (!v->is_auto()) return false;
  const LengthPercentage* b[] = {&f.border.left, &f.border.right, &f.border.top, &f.border.bottom};
  for (auto* v : b)
    if (!zero_length(*v)) return false;
  // justify_self is optional, and having a value at all is enough to need the full style, whatever
  // that value is.
  if (!(f.justify_items == ItemAlignment{}) || f.justify_self) return false;
  if (!(f.scrollbar_width == 0.0f)) return false;  // NaN is not 0
  if (!f.grid_row.start.is_auto() || !f.grid_row.end.is_auto() || !f.grid_column.start.is_auto() ||
      !f.grid_column.end.is_auto())
    return false;
  if (!f.grid_template_rows.empty() || !f.grid_template_columns.empty() ||
      !f.grid_template_row_names.empty() || !f.grid_template_column_names.empty() ||
      !f.grid_auto_rows.empty() || !f.grid_auto_columns.empty() || !f.grid_template_areas.empty())
    return false;
  if (f.box_sizing != BoxSizing::kBorderBox || f.grid_auto_flow != GridAutoFlow::kRow) return false;
  return true;
}

// Two unit bits hold kinds 0 to 3; a higher kind would spill into the neighbouring slot's bits.
bool dim_fits(const Dimension& d) { return static_cast<uint8_t>(d.kind) <= 3; }

struct Packed {
  uint16_t bits = 0;
  bool exact = true;
};
// On failure the bits are 0 rather than a truncated value, and the caller must keep the full
// style. For example 1.0f is 0x3F800000 and packs to 0x3F80, while 257.0f is 0x43808000, whose low
// half is not zero, so it does not fit.
Packed pack_bf16(float v) {
  if (!bf16_exact(v)) return {0, false};
  return {bf16_from_f32(v), true};
}

// Exact equality of two full styles, grid placements by their own rule.
bool full_eq(const FullStyle& a, const FullStyle& b) {
  // The placements are judged first by grid_placement_eq, which ignores members that have no
  // meaning for their kind; the plain comparison further down would not ignore them.
  if (!grid_placement_eq(a.grid_row.start, b.grid_row.start) ||
      !grid_placement_eq(a.grid_row.end, b.grid_row.end) ||
      !grid_placement_eq(a.grid_column.start, b.grid_column.start) ||
      !grid_placement_eq(a.grid_column.end, b.grid_column.end))
    return false;
  // Everything else compares member by member (floats as floats: NaN never equal). Names of
  // placements that have none to compare are almost always empty: then no copy is needed.
  auto names_same = [](const Line<GridPlacement>& p, const Line<GridPlacement>& q) {
    return p.start.name == q.start.name && p.end.name == q.end.name;
  };
  if (names_same(a.grid_row, b.grid_row) && names_same(a.grid_column, b.grid_column)) return a == b;
  // Reached when the placements are equal by their own rule but carry differing names that the
  // rule ignores. Clearing them in both copies keeps those names from making the whole comparison
  // fail.
  FullStyle x = a;
  FullStyle y = b;
  x.grid_row = y.grid_row = {};
  x.grid_column = y.grid_column = {};
  return x == y;
}

// The general path of the setters, for boxed and compact styles alike. The change must work on the
// full style it is given: by then the box of s is empty, and the assignment at the end replaces
// every field of s, so anything written to s meanwhile is lost.
template <class F>
void with_full(LayoutStyle& s, F&& change) {
  FullStyle f;
  if (s.full) {
    // Moving out of the box spares the deep copy that expand_layout_style makes of a boxed style.
    f = std::move(*s.full);
    s.full.reset();
  } else {
    f = expand_layout_style(s);
  }
  change(f);
  s = pack_layout_style(std::move(f));
}

// A compact style that expand and pack give back bit for bit: a setter whose new value fits the
// compact form may then write that field alone and skip building a full style.
// Whether each alignment byte reads back as itself, looked up instead of decoded on every set.
constexpr std::array<bool, 256> kAlignRoundTrips = [] {
  std::array<bool, 256> t{};
  // Byte 0x0A is one that fails: its keyword reads as 9, so the low nibble comes back changed.
  // Bytes with bit 6 or 7 set fail too, as encoding never writes those bits.
  for (int b = 0; b < 256; ++b) t[b] = uint8_t(b) == align_byte(align_keyword(uint8_t(b)), align_safety(uint8_t(b)));
  return t;
}();

// True when writing one field in place gives the same result as a trip through with_full. The
// codes refused are those the trip would alter: display 5 to 7 become none, wrap 3 becomes nowrap,
// position 3 becomes static, odd alignment bytes are normalised. Grid is refused because pack
// always boxes it.
inline bool compact_round_trips(const LayoutStyle& s) {
  auto align_ok = [](uint8_t b) { return kAlignRoundTrips[b]; };
  const uint8_t display = s.display_code();
  return !s.full && display <= 4 && display != uint8_t(DisplayCode::Grid) &&
         s.position() != PositionCode::Full && ((s.flex_modes >> 2) & 3) != 3 && align_ok(s.align_items) &&
         align_ok(s.justify_content) && align_ok(s.align_content) &&
         (s.align_self == kAlignSelfUnset || align_ok(s.align_self));
}

// fits_compact speaks for the new value alone, compact_round_trips for the rest of the style; both
// must hold. The two callbacks must express the same change, since which one runs depends on the
// state the style happens to be in.
template <class Compact, class F>
void set_field(LayoutStyle& s, bool fits_compact, Compact&& compact, F&& change) {
  if (fits_compact && compact_round_trips(s)) {
    compact(s);
    return;
  }
  with_full(s, std::forward<F>(change));
}

// Takes the field as a function pointer so that the six slots share one out-of-line body.
[[gnu::noinline]] void set_dimension_full(LayoutStyle& s, Dimension v, Dimension& (*field)(FullStyle&)) {
  with_full(s, [&](FullStyle& f) { field(f) = v; });
}

// The slot a template argument: a view sets sizes on every element it makes, and a known slot
// writes its field and unit bits straight.
template <DimSlot kSlot>
void set_dimension(LayoutStyle& s, Dimension v, Dimension& (*field)(FullStyle&)) {
  // The compact write first, on its own: the full style's path is not set up for it.
  if (dim_fits(v) && compact_round_trips(s)) {
    s.set_dim(kSlot, static_cast<SizeUnit>(v.kind), v.value);
    return;
  }
  set_dimension_full(s, v, field);
}

// Padding is stored as a whole float with its own percent bit, so every value fits, and only the
// state of the style can force the full path.
void set_padding_side(LayoutStyle& s, float& (*compact)(LayoutStyle&), uint16_t percent_bit,
                      LengthPercentage& (*field)(FullStyle&), LengthPercentage v) {
  set_field(
      s, true,
      [&](LayoutStyle& c) {
        compact(c) = v.value;
        // The bit must be cleared for a length as well as set for a percentage. With units 0x1AAA,
        // a new left length gives 0x0AAA; leaving bit 12 set would make the length read as a
        // percentage.
        c.units = uint16_t(v.kind == LengthPercentageKind::kPercent ? c.units | percent_bit : c.units & ~percent_bit);
      },
      [&](FullStyle& f) { field(f) = v; });
}

}  // namespace

// Hashes the bits of the floats, so 0 and -0 differ just as they do in compact_fields_equal. The
// full style is not hashed: two boxed styles that differ only there get the same hash. A new
// compact field must be mixed in here too, or styles differing only in it will all collide.
uint64_t compact_fields_hash(const LayoutStyle& s) {
  uint64_t h = 0x84222325cbf29ce4ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x9e3779b97f4a7c15ull; };
  // Two values a word: a node's first expansion hashes its style.
  auto pair = [](float a, float b) {
    return uint64_t(std::bit_cast<uint32_t>(a)) | uint64_t(std::bit_cast<uint32_t>(b)) << 32;
  };
  mix(pair(s.width, s.height));
  mix(pair(s.min_width, s.min_height));
  mix(pair(s.max_width, s.max_height));
  mix(pair(s.padding_left, s.padding_right));
  mix(pair(s.padding_top, s.padding_bottom));
  mix(uint64_t(s.column_gap) | uint64_t(s.row_gap) << 16 | uint64_t(s.flex_grow) << 32 |
      uint64_t(s.flex_shrink) << 48);
  // The shifts give each field its own bits: 16 for units, then six single bytes, 64 in all.
  mix(uint64_t(s.units) | uint64_t(s.flex_modes) << 16 | uint64_t(s.box_modes) << 24 |
      uint64_t(s.align_items) << 32 | uint64_t(s.align_self) << 40 | uint64_t(s.justify_content) << 48 |
      uint64_t(s.align_content) << 56);
  // Multiplication carries changes only upwards, so the high bits are folded back into the low
  // ones.
  return h ^ (h >> 29);
}

FullStyle expand_layout_style(const LayoutStyle& s) {
  if (s.full) return clone_full_style(*s.full);
  // Properties without a compact field keep the defaults of FullStyle, which are the values
  // lacking_at_default tests for.
  FullStyle f;
  f.size = {decode_dim(s, DimSlot::Width), decode_dim(s, DimSlot::Height)};
  f.min_size = {decode_dim(s, DimSlot::MinWidth), decode_dim(s, DimSlot::MinHeight)};
  f.max_size = {decode_dim(s, DimSlot::MaxWidth), decode_dim(s, DimSlot::MaxHeight)};
  f.padding.left = decode_pad(s.padding_left, s.units & kUnitPadLeftPercent);
  f.padding.right = decode_pad(s.padding_right, s.units & kUnitPadRightPercent);
  f.padding.top = decode_pad(s.padding_top, s.units & kUnitPadTopPercent);
  f.padding.bottom = decode_pad(s.padding_bottom, s.units & kUnitPadBottomPercent);
  f.gap.width = decode_pad(bf16_to_f32(s.column_gap), s.box_modes & kBoxColumnGapPercent);
  f.gap.height = decode_pad(bf16_to_f32(s.row_gap), s.box_modes & kBoxRowGapPercent);
  f.flex_grow = bf16_to_f32(s.flex_grow);
  f.flex_shrink = bf16_to_f32(s.flex_shrink);
  f.flex_direction = s.flex_direction();
  f.flex_wrap = s.flex_wrap();
  f.overflow_x = s.overflow_x();
  f.overflow_y = s.overflow_y();
  switch (s.display()) {
    case DisplayCode::Flex: f.display = Display::kFlex; break;
    case DisplayCode::Block: f.display = Display::kBlock; break;
    case DisplayCode::Grid: f.display = Display::kGrid; break;
    case DisplayCode::FlowRoot: f.display = Display::kFlowRoot; break;
    case DisplayCode::None: f.display = Display::kNone; break;
  }
  PositionCode p = s.position();
  // Position code 3 says that the real position is in a full style; with none here to ask, it
  // reads as static.
  f.position = p == PositionCode::Full ? Position::kStatic : static_cast<Position>(p);
  // The compact form knows two bases, zero length and auto; pack boxes the others.
  f.flex_basis = s.basis_zero() ? Dimension::length(0) : Dimension::automatic();
  f.align_items = decode_item(s.align_items);
  // Unset must leave the optional empty. Decoding 255 would give a definite alignment instead.
  if (s.align_self != kAlignSelfUnset) f.align_self = decode_item(s.align_self);
  f.justify_content = decode_content(s.justify_content);
  f.align_content = decode_content(s.align_content);
  return f;
}

LayoutStyle pack_layout_style(FullStyle f) {
  LayoutStyle s;
  bool keep = false;
  s.units = 0;
  // The order must follow the numbers of DimSlot, as the loop index is cast to the slot.
  const Dimension* dims[] = {&f.size.width, &f.size.height, &f.min_size.width,
                             &f.min_size.height, &f.max_size.width, &f.max_size.height};
  for (int i = 0; i < 6; ++i) {
    DimSlot slot = static_cast<DimSlot>(i);
    if (dim_fits(*dims[i])) {
      s.set_dim(slot, static_cast<SizeUnit>(dims[i]->kind), dims[i]->value);
    } else {
      s.set_dim(slot, SizeUnit::Length, 0);
      keep = true;
    }
  }
  s.padding_left = f.padding.left.value;
  s.padding_right = f.padding.right.value;
  s.padding_top = f.padding.top.value;
  s.padding_bottom = f.padding.bottom.value;
  if (f.padding.left.kind == LengthPercentageKind::kPercent) s.units |= kUnitPadLeftPercent;
  if (f.padding.right.kind == LengthPercentageKind::kPercent) s.units |= kUnitPadRightPercent;
  if (f.padding.top.kind == LengthPercentageKind::kPercent) s.units |= kUnitPadTopPercent;
  if (f.padding.bottom.kind == LengthPercentageKind::kPercent) s.units |= kUnitPadBottomPercent;

  uint8_t box = 0;
  Packed cg = pack_bf16(f.gap.width.value);
  Packed rg = pack_bf16(f.gap.height.value);
  s.column_gap = cg.bits;
  s.row_gap = rg.bits;
  // One inexact gap is enough to box. A column gap of 0.1 leaves 0 in the compact field, so
  // readers of a boxed style must go to the full one.
  keep |= !cg.exact || !rg.exact;
  if (f.gap.width.kind == LengthPercentageKind::kPercent) box |= kBoxColumnGapPercent;
  if (f.gap.height.kind == LengthPercentageKind::kPercent) box |= kBoxRowGapPercent;
  Packed grow = pack_bf16(f.flex_grow);
  Packed shrink = pack_bf16(f.flex_shrink);
  s.flex_grow = grow.bits;
  s.flex_shrink = shrink.bits;
  keep |= !grow.exact || !shrink.exact;

  s.flex_modes = 0;
  s.set_flex_direction(f.flex_direction);
  s.set_flex_wrap(f.flex_wrap);
  s.set_overflow(static_cast<uint8_t>(f.overflow_x), static_cast<uint8_t>(f.overflow_y));

  // The display number goes in as it is, so Display has to agree with DisplayCode, by which expand
  // reads it back.
  box |= static_cast<uint8_t>(f.display);
  uint8_t pos = static_cast<uint8_t>(f.position);
  // Positions above 2 share code 3, which sends the reader to the boxed style. Position 2 gives 2
  // << 3 = 0x10.
  if (pos > 2) {
    pos = 3;
    keep = true;
  }
  box |= static_cast<uint8_t>(pos << 3);
  // Only a basis of zero length gets the bit: 0% has another kind and falls to the next branch,
  // which boxes it, as it does 10px.
  if (f.flex_basis.kind == DimensionKind::kLength && f.flex_basis.value == 0.0f) {
    box |= kBoxBasisZero;
  } else if (!f.flex_basis.is_auto()) {
    keep = true;
  }
  s.box_modes = box;

  s.align_items = align_byte(static_cast<uint8_t>(f.align_items.keyword), f.align_items.safety);
  s.align_self = f.align_self ? align_byte(static_cast<uint8_t>(f.align_self->keyword), f.align_self->safety)
                              : kAlignSelfUnset;
  s.justify_content =
      align_byte(static_cast<uint8_t>(f.justify_content.keyword), f.justify_content.safety);
  s.align_content = align_byte(static_cast<uint8_t>(f.align_content.keyword), f.align_content.safety);

  // Must be worked out before the move below, which empties f. Grid and aspect ratio are tested
  // here because lacking_at_default does not look at them.
  keep |= f.display == Display::kGrid || f.aspect_ratio.has_value() || !lacking_at_default(f);
  if (keep) s.full = FullBox(std::make_unique<FullStyle>(std::move(f)));
  return s;
}

// A boxed style is copied deeply by FullBox, so the clone and the source never share a full style.
LayoutStyle clone_layout_style(const LayoutStyle& style) { return style; }

FullStyle clone_full_style(const FullStyle& full) { return full; }

// Compares just what the kind uses: two auto placements are equal whatever number or name they
// carry, and a name counts for the named kinds alone.
bool grid_placement_eq(const GridPlacement& a, const GridPlacement& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case GridPlacementKind::kAuto: return true;
    case GridPlacementKind::kNamedLine:
    case GridPlacementKind::kNamedSpan: return a.number == b.number && a.name == b.name;
    default: return a.number == b.number;
  }
}

bool layout_style_eq(const LayoutStyle& a, const LayoutStyle& b) {
  // Two boxed styles compare as floats, so -0 equals 0 and NaN differs from itself, unlike the bit
  // comparison of compact styles.
  if (a.full && b.full) return full_eq(*a.full, *b.full);
  if (!a.full && !b.full) zarn::fatal("internal error: entered unreachable code");
  const FullStyle& f = a.full ? *a.full : *b.full;
  const LayoutStyle& c = a.full ? b : a;
  // Compact display code 3 and position code 3 have no counterpart to compare with.
  if (c.display_code() == 3 || c.position() == PositionCode::Full) return false;
  // Pack always keeps these boxed, so a compact style is never reported equal to them.
  if (f.display == Display::kGrid || f.aspect_ratio) return false;
  // Alignment is compared as encoded bytes, so a compact byte that merely decodes to the same
  // alignment counts as different: 0x0A does not match a full style that encodes to 0x09.
  uint8_t items = align_byte(static_cast<uint8_t>(f.align_items.keyword), f.align_items.safety);
  uint8_t self = f.align_self ? align_byte(static_cast<uint8_t>(f.align_self->keyword), f.align_self->safety)
                              : kAlignSelfUnset;
  uint8_t justify = align_byte(static_cast<uint8_t>(f.justify_content.keyword), f.justify_content.safety);
  uint8_t content = align_byte(static_cast<uint8_t>(f.align_content.keyword), f.align_content.safety);
  if (items != c.align_items || self != c.align_self || justify != c.justify_content ||
      content != c.align_content)
    return false;
  // Turns down most full styles with extra properties before the cost of expanding the compact
  // one.
  if (!lacking_at_default(f)) return false;
  FullStyle e = expand_layout_style(c);
  // The alignments have been settled above on the bytes; copying them over keeps full_eq from
  // judging them again by their decoded form.
  e.align_items = f.align_items;
  e.align_self = f.align_self;
  e.justify_content = f.justify_content;
  e.align_content = f.align_content;
  return full_eq(f, e);
}

Dimension style_dimension(const LayoutStyle& s, DimSlot d) {
  // A boxed style must be read from its full part, because pack writes length 0 into the compact
  // slot of a size that has no unit code.
  if (s.full) {
    const FullStyle& f = *s.full;
    switch (d) {
      case DimSlot::Width: return f.size.width;
      case DimSlot::Height: return f.size.height;
      case DimSlot::MinWidth: return f.min_size.width;
      case DimSlot::MinHeight: return f.min_size.height;
      case DimSlot::MaxWidth: return f.max_size.width;
      case DimSlot::MaxHeight: return f.max_size.height;
    }
  }
  return decode_dim(s, d);
}

void style_set_width(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::Width>(s, v, [](FullStyle& f) -> Dimension& { return f.size.width; });
}
void style_set_height(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::Height>(s, v, [](FullStyle& f) -> Dimension& { return f.size.height; });
}
void style_set_min_width(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::MinWidth>(s, v, [](FullStyle& f) -> Dimension& { return f.min_size.width; });
}
void style_set_min_height(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::MinHeight>(s, v, [](FullStyle& f) -> Dimension& { return f.min_size.height; });
}
void style_set_max_width(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::MaxWidth>(s, v, [](FullStyle& f) -> Dimension& { return f.max_size.width; });
}
void style_set_max_height(LayoutStyle& s, Dimension v) {
  set_dimension<DimSlot::MaxHeight>(s, v, [](FullStyle& f) -> Dimension& { return f.max_size.height; });
}
void style_set_padding_left(LayoutStyle& s, float v) {
  set_padding_side(
      s, [](LayoutStyle& c) -> float& { return c.padding_left; }, kUnitPadLeftPercent,
      [](FullStyle& f) -> LengthPercentage& { return f.padding.left; }, LengthPercentage::length(v));
}
void style_set_padding_right(LayoutStyle& s, float v) {
  set_padding_side(
      s, [](LayoutStyle& c) -> float& { return c.padding_right; }, kUnitPadRightPercent,
      [](FullStyle& f) -> LengthPercentage& { return f.padding.right; }, LengthPercentage::length(v));
}
void style_set_padding_top(LayoutStyle& s, float v) {
  set_padding_side(
      s, [](LayoutStyle& c) -> float& { return c.padding_top; }, kUnitPadTopPercent,
      [](FullStyle& f) -> LengthPercentage& { return f.padding.top; }, LengthPercentage::length(v));
}
void style_set_padding_bottom(LayoutStyle& s, float v) {
  set_padding_side(
      s, [](LayoutStyle& c) -> float& { return c.padding_bottom; }, kUnitPadBottomPercent,
      [](FullStyle& f) -> LengthPercentage& { return f.padding.bottom; }, LengthPercentage::length(v));
}
void style_set_padding(LayoutStyle& s, LengthPercentage v) {
  set_field(
      s, true,
      [&](LayoutStyle& c) {
        c.padding_left = c.padding_right = c.padding_top = c.padding_bottom = v.value;
        const uint16_t all = kUnitPadLeftPercent | kUnitPadRightPercent | kUnitPadTopPercent | kUnitPadBottomPercent;
        // All four bits change together: 0xF000 is set for a percentage and cleared for a length,
        // leaving the twelve size unit bits alone.
        c.units = uint16_t(v.kind == LengthPercentageKind::kPercent ? c.units | all : c.units & ~all);
      },
      [&](FullStyle& f) { f.padding = {v, v, v, v}; });
}
// Margin has no compact field, so each call takes the full path. Setting 0 on a style with nothing
// else to keep packs it back to compact.
void style_set_margin_left(LayoutStyle& s, float v) {
  with_full(s, [&](FullStyle& f) { f.margin.left = LengthPercentageAuto::length(v); });
}
void style_set_flex_shrink(LayoutStyle& s, float v) {
  set_field(
      s, bf16_exact(v), [&](LayoutStyle& c) { c.flex_shrink = bf16_from_f32(v); },
      [&](FullStyle& f) { f.flex_shrink = v; });
}
// Sets grow, shrink 1 and a zero basis together. Only grow needs the fit test, since 1.0f and the
// zero basis have exact compact codes.
void style_set_flex(LayoutStyle& s, float grow) {
  set_field(
      s, bf16_exact(grow),
      [&](LayoutStyle& c) {
        c.flex_grow = bf16_from_f32(grow);
        c.flex_shrink = bf16_from_f32(1.0f);
        c.box_modes |= kBoxBasisZero;
      },
      [&](FullStyle& f) {
        f.flex_grow = grow;
        f.flex_shrink = 1.0f;
        f.flex_basis = Dimension::length(0);
      });
}
// Both values must fit, as the compact branch writes both without looking. Whole gaps fit up to
// 256; 257 does not, and 258 does again.
void style_set_gap(LayoutStyle& s, float column, float row) {
  set_field(
      s, bf16_exact(column) && bf16_exact(row),
      [&](LayoutStyle& c) {
        c.column_gap = bf16_from_f32(column);
        c.row_gap = bf16_from_f32(row);
        c.box_modes &= uint8_t(~(kBoxColumnGapPercent | kBoxRowGapPercent));
      },
      [&](FullStyle& f) {
        f.gap.width = LengthPercentage::length(column);
        f.gap.height = LengthPercentage::length(row);
      });
}
// Also makes the element absolutely positioned. With all four sides auto the inset is at its
// default and is no reason to box.
void style_set_inset(LayoutStyle& s, LengthPercentageAuto left, LengthPercentageAuto right,
                     LengthPercentageAuto top, LengthPercentageAuto bottom) {
  with_full(s, [&](FullStyle& f) {
    f.position = Position::kAbsolute;
    f.inset = {left, right, top, bottom};
  });
}
// Four zero lengths are the default and let pack drop the box; a nonzero side keeps it.
void style_set_border(LayoutStyle& s, float left, float right, float top, float bottom) {
  with_full(s, [&](FullStyle& f) {
    f.border = {LengthPercentage::length(left), LengthPercentage::length(right),
                LengthPercentage::length(top), LengthPercentage::length(bottom)};
  });
}
// The style stays boxed after this whatever the ratio, since pack looks at whether there is a
// value and not at what it is.
void style_set_aspect_ratio(LayoutStyle& s, float ratio) {
  with_full(s, [&](FullStyle& f) { f.aspect_ratio = ratio; });
}

// Each axis takes two bits and all four codes can be stored, so this setter never has to box,
// unbox or pack again.
void style_set_overflow(LayoutStyle& s, uint8_t overflow_x, uint8_t overflow_y) {
  s.set_overflow(overflow_x, overflow_y);
  if (s.full) {
    // The same mask as in the compact setter, so that both copies hold the same code: an argument
    // of 5 is stored as 1 in each.
    s.full->overflow_x = static_cast<Overflow>(overflow_x & 3);
    s.full->overflow_y = static_cast<Overflow>(overflow_y & 3);
  }
}

}  // namespace zarn::layout
