#pragma once
// The layout engine's full style record: every CSS layout property the engine understands.
// The compact LayoutStyle stores the common part of it in place and points to one of these only
// when a property does not fit; the engine itself reads this record.
//
// Enumerations whose numbers the compact form uses keep those numbers (display 0-4, position 0-2,
// flex direction 0-3, wrap 0-2, item keywords 0-9, content keywords 0-9, safety 0-2, overflow 0-3).
// Every default below is the engine's default: a value-initialised FullStyle is the default style.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn::layout {

template <typename T>
struct Size {
  T width{};
  T height{};
  bool operator==(const Size&) const = default;
};

template <typename T>
struct Rect {
  T left{};
  T right{};
  T top{};
  T bottom{};
  bool operator==(const Rect&) const = default;
};

template <typename T>
struct Line {
  T start{};
  T end{};
  bool operator==(const Line&) const = default;
};

// Sizing value of width, height, their minimums and maximums and flex-basis. Percentages are
// fractions (1.0 = 100 %). The first four kinds are the ones the compact form stores.
enum class DimensionKind : uint8_t {
  kLength = 0,
  kPercent = 1,
  kAuto = 2,
  kMaxContent = 3,
  kMinContent = 4,
  kFitContent = 5,  // min(max-content, max(min-content, available)); value ignored
};

struct Dimension {
  DimensionKind kind = DimensionKind::kAuto;
  float value = 0.0f;

  static constexpr Dimension length(float v) { return {DimensionKind::kLength, v}; }
  static constexpr Dimension percent(float fraction) { return {DimensionKind::kPercent, fraction}; }
  static constexpr Dimension automatic() { return {DimensionKind::kAuto, 0.0f}; }
  static constexpr Dimension max_content() { return {DimensionKind::kMaxContent, 0.0f}; }
  static constexpr Dimension min_content() { return {DimensionKind::kMinContent, 0.0f}; }
  static constexpr Dimension fit_content() { return {DimensionKind::kFitContent, 0.0f}; }
  bool is_auto() const { return kind == DimensionKind::kAuto; }
  bool operator==(const Dimension&) const = default;
};

enum class LengthPercentageKind : uint8_t { kLength = 0, kPercent = 1 };

// Padding, border and gap values.
struct LengthPercentage {
  LengthPercentageKind kind = LengthPercentageKind::kLength;
  float value = 0.0f;

  static constexpr LengthPercentage length(float v) { return {LengthPercentageKind::kLength, v}; }
  static constexpr LengthPercentage percent(float f) { return {LengthPercentageKind::kPercent, f}; }
  bool operator==(const LengthPercentage&) const = default;
};

enum class LengthPercentageAutoKind : uint8_t { kLength = 0, kPercent = 1, kAuto = 2 };

// Margin and inset values.
struct LengthPercentageAuto {
  LengthPercentageAutoKind kind = LengthPercentageAutoKind::kLength;
  float value = 0.0f;

  static constexpr LengthPercentageAuto length(float v) {
    return {LengthPercentageAutoKind::kLength, v};
  }
  static constexpr LengthPercentageAuto percent(float f) {
    return {LengthPercentageAutoKind::kPercent, f};
  }
  static constexpr LengthPercentageAuto automatic() { return {LengthPercentageAutoKind::kAuto, 0.0f}; }
  bool is_auto() const { return kind == LengthPercentageAutoKind::kAuto; }
  bool operator==(const LengthPercentageAuto&) const = default;
};

// Compact display codes 0-4; 3 is a block container that starts a new formatting context
// (exported to HTML as block).
enum class Display : uint8_t { kFlex = 0, kBlock = 1, kGrid = 2, kFlowRoot = 3, kNone = 4 };

// kStatic is the engine's first kind (the reset node's default): in flow, insets ignored.
// kRelative: in flow, insets offset the box. kAbsolute: out of flow, placed by insets in the parent.
enum class Position : uint8_t { kStatic = 0, kRelative = 1, kAbsolute = 2 };

enum class BoxSizing : uint8_t { kBorderBox = 0, kContentBox = 1 };

// Overflow of one axis. Anything but visible makes the automatic minimum size of a flex or grid
// item zero; scroll also reserves scrollbar_width on the other axis.
enum class Overflow : uint8_t { kVisible = 0, kClip = 1, kHidden = 2, kScroll = 3 };

enum class FlexDirection : uint8_t { kRow = 0, kColumn = 1, kRowReverse = 2, kColumnReverse = 3 };

enum class FlexWrap : uint8_t { kNoWrap = 0, kWrap = 1, kWrapReverse = 2 };

// Keywords of align-items, align-self, justify-items and justify-self.
enum class ItemAlign : uint8_t {
  kNormal = 0,
  kStart = 1,
  kEnd = 2,
  kFlexStart = 3,
  kFlexEnd = 4,
  kSelfStart = 5,
  kSelfEnd = 6,
  kCenter = 7,
  kBaseline = 8,
  kStretch = 9,
};

// Keywords of justify-content and align-content.
enum class ContentAlign : uint8_t {
  kNormal = 0,
  kStart = 1,
  kEnd = 2,
  kFlexStart = 3,
  kFlexEnd = 4,
  kCenter = 5,
  kStretch = 6,
  kSpaceBetween = 7,
  kSpaceEvenly = 8,
  kSpaceAround = 9,
};

// Overflow position of an alignment: safe keeps an overflowing item at the start edge.
enum class AlignSafety : uint8_t { kDefault = 0, kUnsafe = 1, kSafe = 2 };

struct ItemAlignment {
  ItemAlign keyword = ItemAlign::kNormal;
  AlignSafety safety = AlignSafety::kDefault;
  bool operator==(const ItemAlignment&) const = default;
};

struct ContentAlignment {
  ContentAlign keyword = ContentAlign::kNormal;
  AlignSafety safety = AlignSafety::kDefault;
  bool operator==(const ContentAlignment&) const = default;
};

// Grid track sizing. A track is minmax(min, max); a plain size s is minmax(s, s) except that
// fr and fit-content() set only the maximum (their minimum is auto), as in CSS.
enum class MinTrackKind : uint8_t {
  kLength = 0,
  kPercent = 1,
  kAuto = 2,
  kMinContent = 3,
  kMaxContent = 4,
};

enum class MaxTrackKind : uint8_t {
  kLength = 0,
  kPercent = 1,
  kAuto = 2,
  kMinContent = 3,
  kMaxContent = 4,
  kFitContentLength = 5,   // fit-content(value px)
  kFitContentPercent = 6,  // fit-content(value as a fraction)
  kFraction = 7,           // value fr
};

struct MinTrackSizing {
  MinTrackKind kind = MinTrackKind::kAuto;
  float value = 0.0f;
  bool operator==(const MinTrackSizing&) const = default;
};

struct MaxTrackSizing {
  MaxTrackKind kind = MaxTrackKind::kAuto;
  float value = 0.0f;
  bool operator==(const MaxTrackSizing&) const = default;
};

struct TrackSize {
  MinTrackSizing min;
  MaxTrackSizing max;

  static TrackSize length(float v) {
    return {{MinTrackKind::kLength, v}, {MaxTrackKind::kLength, v}};
  }
  static TrackSize percent(float f) {
    return {{MinTrackKind::kPercent, f}, {MaxTrackKind::kPercent, f}};
  }
  static TrackSize automatic() { return {}; }
  static TrackSize fr(float v) { return {{MinTrackKind::kAuto, 0.0f}, {MaxTrackKind::kFraction, v}}; }
  static TrackSize min_content() {
    return {{MinTrackKind::kMinContent, 0.0f}, {MaxTrackKind::kMinContent, 0.0f}};
  }
  static TrackSize max_content() {
    return {{MinTrackKind::kMaxContent, 0.0f}, {MaxTrackKind::kMaxContent, 0.0f}};
  }
  static TrackSize minmax(MinTrackSizing lo, MaxTrackSizing hi) { return {lo, hi}; }
  bool operator==(const TrackSize&) const = default;
};

// repeat(N, ...) with N >= 1, or repeat(auto-fill | auto-fit, ...).
enum class RepeatKind : uint8_t { kCount = 0, kAutoFill = 1, kAutoFit = 2 };

struct TrackRepeat {
  RepeatKind kind = RepeatKind::kCount;
  uint16_t count = 1;
  std::vector<TrackSize> tracks;
  // Line names inside the repetition: tracks.size() + 1 lists.
  std::vector<std::vector<std::string>> line_names;
  bool operator==(const TrackRepeat&) const = default;
};

// One entry of grid-template-rows/columns: a single track or a repetition.
struct TrackListEntry {
  bool is_repeat = false;
  TrackSize track;     // when !is_repeat
  TrackRepeat repeat;  // when is_repeat
  bool operator==(const TrackListEntry&) const = default;

  static TrackListEntry single(TrackSize t) { return {false, t, {}}; }
  static TrackListEntry repeated(RepeatKind kind, uint16_t count, std::vector<TrackSize> tracks) {
    return {true, {}, {kind, count, std::move(tracks), {}}};
  }
};

enum class GridAutoFlow : uint8_t { kRow = 0, kColumn = 1, kRowDense = 2, kColumnDense = 3 };

// grid-row-start and friends. kLine: number is the line (negative counts from the end, 0 never
// valid). kSpan: number is the span (>= 1). Named kinds: the name plus the number (nth line of
// that name, 0 meaning 1).
enum class GridPlacementKind : uint8_t {
  kAuto = 0,
  kLine = 1,
  kSpan = 2,
  kNamedLine = 3,
  kNamedSpan = 4,
};

struct GridPlacement {
  GridPlacementKind kind = GridPlacementKind::kAuto;
  int16_t number = 0;
  std::string name;

  static GridPlacement automatic() { return {}; }
  static GridPlacement line(int16_t n) { return {GridPlacementKind::kLine, n, {}}; }
  static GridPlacement span(int16_t n) { return {GridPlacementKind::kSpan, n, {}}; }
  bool is_auto() const { return kind == GridPlacementKind::kAuto; }
  bool operator==(const GridPlacement&) const = default;
};

// A named area of grid-template-areas: lines are 1-based, end exclusive.
struct GridTemplateArea {
  std::string name;
  uint16_t row_start = 0;
  uint16_t row_end = 0;
  uint16_t column_start = 0;
  uint16_t column_end = 0;
  bool operator==(const GridTemplateArea&) const = default;
};

struct FullStyle {
  Display display = Display::kFlex;
  BoxSizing box_sizing = BoxSizing::kBorderBox;
  Position position = Position::kStatic;
  Overflow overflow_x = Overflow::kVisible;
  Overflow overflow_y = Overflow::kVisible;
  float scrollbar_width = 0.0f;

  Rect<LengthPercentageAuto> inset{LengthPercentageAuto::automatic(),
                                   LengthPercentageAuto::automatic(),
                                   LengthPercentageAuto::automatic(),
                                   LengthPercentageAuto::automatic()};
  Size<Dimension> size{Dimension::automatic(), Dimension::automatic()};
  Size<Dimension> min_size{Dimension::automatic(), Dimension::automatic()};
  Size<Dimension> max_size{Dimension::automatic(), Dimension::automatic()};
  std::optional<float> aspect_ratio;  // width / height

  Rect<LengthPercentageAuto> margin;
  Rect<LengthPercentage> padding;
  Rect<LengthPercentage> border;

  ItemAlignment align_items;
  std::optional<ItemAlignment> align_self;  // unset: the parent's align-items
  ItemAlignment justify_items;
  std::optional<ItemAlignment> justify_self;  // unset: the parent's justify-items
  ContentAlignment align_content;
  ContentAlignment justify_content;
  Size<LengthPercentage> gap;  // width = column-gap, height = row-gap

  FlexDirection flex_direction = FlexDirection::kRow;
  FlexWrap flex_wrap = FlexWrap::kNoWrap;
  Dimension flex_basis = Dimension::automatic();
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;

  std::vector<TrackListEntry> grid_template_rows;
  std::vector<TrackListEntry> grid_template_columns;
  // Line names between the entries of the template lists: entries.size() + 1 lists, or empty.
  std::vector<std::vector<std::string>> grid_template_row_names;
  std::vector<std::vector<std::string>> grid_template_column_names;
  std::vector<TrackSize> grid_auto_rows;
  std::vector<TrackSize> grid_auto_columns;
  GridAutoFlow grid_auto_flow = GridAutoFlow::kRow;
  std::vector<GridTemplateArea> grid_template_areas;
  Line<GridPlacement> grid_row;
  Line<GridPlacement> grid_column;

  bool operator==(const FullStyle&) const = default;
};

}  // namespace zarn::layout
