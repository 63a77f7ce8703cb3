#pragma once
// Where the caret of a focused text field is on screen, in window logical pixels: the caret paint
// draws, the input method's candidate window and the commit's caret check all ask the same
// question, from the same text origin, sideways scroll and caret measurement.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct SelectionView;

inline constexpr float kCaretWidth = 1.5f;  // logical px

// x, y, width, height.
using CaretBox = std::array<float, 4>;

// None unless the element's field is active and has laid-out text. `elements` is the runtime's
// own table (where the last paint placed the elements) or a freshly built one (its layout).
std::optional<CaretBox> caret_geometry(const SelectionView& rt, std::span<const ElementRecord> elements, uint32_t element);
std::optional<CaretBox> caret_geometry(const SelectionView& rt, uint32_t element);

// The caret of the first active field of a table, remembered by its element's key path.
struct CaretTrack {
  std::string key;
  CaretBox rect{};
};

// Looks the caret up again and stores it in `kept`; true when key or rectangle differ from what
// was stored (exact comparison: a NaN always differs), or when the caret went away. `fields` lists
// the elements with an edit state.
bool caret_changed(std::optional<CaretTrack>& kept, const SelectionView& rt, std::span<const ElementRecord> elements,
                   std::span<const uint32_t> fields);
bool caret_changed(std::optional<CaretTrack>& kept, const SelectionView& rt);

// The rectangle the platform's input method gets for a caret: the middle eight tenths of its
// line, at least 1 px wide (logical px).
CaretBox ime_caret_area(const CaretBox& caret);

}  // namespace zarn
