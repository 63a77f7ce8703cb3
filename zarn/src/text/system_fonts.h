#pragma once
// System font fallback: the general, symbol and CJK fallback families and their lists in
// the font collection.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/fonts/collection.h"

namespace zarn {

struct TextState;

struct RankedFamily {
  text_engine::FamilyId id = 0;
  std::optional<std::string> name;
};

// Registers the system files whose keys match and returns the display names the collection
// now knows, in the given order.
std::vector<std::string> load_fallback_families(TextState& state, std::span<const std::string_view> keys,
                                                std::span<const std::string_view> names);

// Loads DejaVu, the Noto symbol faces and Noto Color Emoji once; the first present name
// holding "Emoji" becomes the emoji family (and the collection's generic emoji family).
void load_general_fallback(TextState& state);

// When a configured family list cannot be resolved, makes sure the general fallback exists.
void ensure_general_fallback(TextState& state);

bool family_available(TextState& state, std::string_view family_list);

// Orders families by the first pattern their name contains (names holding an exclusion are
// not ranked); unranked ones follow in the given order. Installs the result for the key.
void set_ranked_fallbacks(text_engine::FontCollection& collection, std::span<const RankedFamily> families,
                          uint32_t script, std::optional<std::string_view> locale,
                          std::span<const std::string_view> patterns, std::span<const std::string_view> exclusions);

// The ten CJK fallback lists, per script and locale.
void set_cjk_fallbacks(text_engine::FontCollection& collection, std::span<const text_engine::FamilyId> ids);

}  // namespace zarn
