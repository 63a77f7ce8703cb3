#pragma once
// The text context of one runtime: its font collection, the configured families, the
// fallback state and the caches that text layout keeps between frames.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/itemize.h"
#include "text_engine/src/line/live_glyphs.h"
#include "zarn-base/src/dense_map.h"
#include "zarn/src/text/colored_icon_cache.h"
#include "zarn/src/text/face_key.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/hidden_axes.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/paragraph_set.h"
#include "zarn/src/text/span.h"
#include "zarn/src/text/trak.h"

namespace zarn {

// One font file each (a single face or a collection), valid for the life of the process.
using FontList = std::vector<std::span<const uint8_t>>;

struct FamilyPair {
  std::string sans;
  std::string mono;
};

// (family kind, name for Named, italic byte, weight bits): the key of the style caches.
struct StyleKey {
  FamilyKind kind = FamilyKind::Sans;
  std::string name;
  uint8_t italic = 0;
  uint32_t weight_bits = 0;
  bool operator==(const StyleKey&) const = default;
};
StyleKey style_key(const FontFamilyKind& family, uint8_t italic, float weight);

struct StyleKeyHash {
  size_t operator()(const StyleKey& k) const;
};

struct FallbackState {
  uint8_t script_bits = 0;
  std::unordered_set<uint32_t> attempted;
  std::vector<uint32_t> cjk_marker;  // non-empty once the CJK load ran
  std::vector<text_engine::FamilyId> cjk_candidate_families;
  std::optional<std::vector<std::string>> symbol_names;
  std::vector<std::string> general_names;
  bool general_loaded = false;
  std::optional<std::string> emoji_family;
  std::optional<std::vector<std::string>> hebrew_arabic_mono;
};

// A layout of the layout cache, under its full key.
struct LayoutCacheEntry {
  TextLayout layout;
  uint64_t content_key = 0;
  uint32_t generation = 0;  // stamped when stored or found
  uint32_t cost = 0;
  // Compared on every hit, so that a key collision never shows another text's layout.
  std::string text;
};

struct TextState {
  TextState();
  ~TextState();
  TextState(const TextState&) = delete;
  TextState& operator=(const TextState&) = delete;
  TextState(TextState&&) noexcept;
  TextState& operator=(TextState&&) noexcept;

  // The engine's caches and scratch between layouts; an isolated build swaps in a fresh one.
  text_engine::LayoutContext layout_context;
  text_engine::FontCollection collection;
  FamilyPair applied;
  std::string sans_families;
  std::string mono_families;
  FallbackState fallback;
  std::vector<text_engine::FontBlob> registered_font_data;
  std::optional<std::vector<std::string>> system_mono_names;
  bool prefers_ui_monospace = false;
  uint64_t applied_override_generation = 0;

  // Path identity (see path_identity) → the family ids registering that file added.
  std::unordered_map<std::string, std::vector<text_engine::FamilyId>> registered_files;
  std::set<std::string, std::less<>> looked_up_names;

  std::unordered_map<std::pair<uint64_t, uint32_t>, SharedTrackingTable, FaceKeyHash> face_tracking;
  std::unordered_map<StyleKey, SharedTrackingTable, StyleKeyHash> style_tracking;
  std::unordered_map<StyleKey, SharedVariations, StyleKeyHash> hidden_axes;

  // Full key → layout; content key → the full key stored last for that content. Dense, as
  // every commit looks up each text and sweeps every entry.
  DenseMap<LayoutCacheEntry> layout_cache;
  DenseMap<uint64_t> content_index;
  // Full paragraph key → paragraph set; the set built last, of any element.
  std::unordered_map<uint64_t, ParagraphCacheEntry> paragraph_cache;
  ParagraphsHandle last_paragraphs;
  // Live texts' glyph tables, stamped with `generation` when used.
  text_engine::LiveTextCache live_tables;

  uint32_t generation = 0;
  uint32_t build_count = 0;    // full builds (shaping)
  uint32_t relayout_count = 0;  // cached layouts broken again at another width
  // The user's locale as this context applies it; the changed flag asks the next build to
  // read the process locale again.
  std::optional<std::string> locale;
  uint64_t locale_changed = 0;

  // What glyph rasterizing keeps: the atlas, its caches and the outline store.
  GlyphState glyphs;
  ColoredIconCache colored_icons;
  // Icon identity → whether its markup carries colours of its own (0 none, 1 only its own,
  // 2 its own and currentColor), worked out once per icon.
  std::unordered_map<uintptr_t, uint8_t> icon_color_classes;
};

// An empty list means the three built-in Inter faces.
TextState init_text_context(const FontList& fonts, const FamilyPair& families);
TextState register_text_fonts(const FontList& fonts, const FamilyPair& families);

bool sync_text_families(TextState& state);
bool text_families_pending(const TextState& state);
bool set_text_families(TextState& state, std::string_view sans, std::string_view mono);
void set_font_family_override(std::string_view sans, std::string_view mono);
void clear_text_caches(TextState& state);

struct FontFamilyOverride {
  uint64_t generation = 0;
  std::optional<FamilyPair> pair;
};
// The current thread's override.
const FontFamilyOverride& font_family_override();

}  // namespace zarn
