#pragma once
// System font fallback: the general, symbol and CJK fallback families and their lists in
// the font collection.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/fonts/collection.h"
#include "zarn/src/text/emoji_ranges.h"

namespace zarn {

struct TextState;

struct RankedFamily {
  text_engine::FamilyId id = 0;
  std::optional<std::string> name;
};

// What the fallback pass tells the build: the text's locale and its emoji and mathematical
// ranges.
struct FallbackOutcome {
  std::optional<std::string> locale;
  std::vector<MarkedRange> ranges;
};

// Run for every full build of a text that is not pure ASCII: finds characters that no
// registered face covers and loads system families for them, each kind of load a bounded
// number of times per text context (each script row once, CJK once, symbols once).
FallbackOutcome run_fallback_pass(TextState& state, std::string_view text);

// The CJK load registers the best-ranked family first and more files only while characters
// stay uncovered, at most this many.
constexpr size_t kMaxCjkFiles = 16;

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
