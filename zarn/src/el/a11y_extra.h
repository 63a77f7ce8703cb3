#pragma once
// What an element tells assistive technologies beyond its role, label and tooltip: the
// extended accessibility record (created on first use) and the settings kept beside the
// checked state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zarn {

enum class A11ySort : uint8_t { None = 0, Ascending = 1, Descending = 2 };

// A value between two bounds; a step above 0 makes the range stepped.
struct A11yRange {
  double value = 0;
  double min = 0;
  double max = 0;
  std::optional<double> step;
  bool operator==(const A11yRange&) const = default;
};

struct StateExtra {
  // Key references: an element's key path, its own key, or the own key after "/"-joined keys
  // of its ancestors ("row/name"); looked up from the nearest ancestor outwards.
  std::optional<std::string> labelled_by;
  std::optional<std::string> described_by;
  std::optional<std::string> active_descendant;
  std::optional<std::string> description;  // present but empty: no description at all
  std::optional<std::string> value_text;
  std::optional<std::string> shortcut;
  std::optional<std::array<uint64_t, 2>> position_in_set;  // position (from 1), set size
  bool invalid = false;
  bool read_only = false;
  bool busy = false;
  A11ySort sort = A11ySort::None;
  std::optional<A11yRange> range;
};

// The expanded setting: 0 collapsed, 1 expanded, this when the element declares none.
inline constexpr uint8_t kExpandedNone = 2;

// Whether changes inside the element are read out as they happen.
enum class LiveSetting : uint8_t { Unspecified = 0, Off = 1, Polite = 2, Assertive = 3 };

}  // namespace zarn
