/*
 * Builds a text context from font files and a pair of family lists, and keeps it in step with a
 * per-thread family override. Setting an override only stores the pair and raises a generation
 * number; each context remembers the generation it last took up, and sync_text_families applies
 * the pair when the two differ. A family change loads the new families, stores the lists and then
 * drops the cached results of the old ones.
 */
#include "zarn/src/text/text_state.h"

#include <algorithm>
#include <bit>

#include "zarn-base/src/builtin_fonts.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/language.h"
#include "zarn/src/text/system_fonts.h"

namespace zarn {

using text_engine::FamilyId;

namespace {
thread_local FontFamilyOverride t_override;
}

// The name is filled in for Named families only, so a Sans key stays the same when the configured
// sans list changes. Weight is compared by its bits, which keeps equality and hash consistent for
// every float.
StyleKey style_key(const FontFamilyKind& family, uint8_t italic, float weight) {
  return StyleKey{family.kind, family.kind == FamilyKind::Named ? family.name.str() : std::string(), italic,
                  std::bit_cast<uint32_t>(weight)};
}

size_t StyleKeyHash::operator()(const StyleKey& k) const {
  size_t h = std::hash<std::string>()(k.name);
  // Italic and weight occupy separate bits before the multiply: italic 1 at weight 400 contributes
  // 0x143C80000, with the kind placed from bit 40 up.
  h ^= (uint64_t(k.kind) << 40 | uint64_t(k.italic) << 32 | k.weight_bits) * 0x9e3779b97f4a7c15ull;
  return h;
}

const FontFamilyOverride& font_family_override() { return t_override; }

TextState register_text_fonts(const FontList& fonts, const FamilyPair& families) {
  TextState state;
  std::vector<text_engine::FontBlob> blobs;
  if (fonts.empty()) {
    for (const BuiltinFace& f : builtin_faces()) blobs.push_back(text_engine::blob_from_static(f.bytes));
  } else {
    for (std::span<const uint8_t> f : fonts) blobs.push_back(text_engine::blob_from_static(f));
  }
  std::vector<FamilyId> registered;
  for (const auto& blob : blobs) {
    std::vector<FamilyId> ids = state.collection.register_blob(blob);
    // Sorting within each blob gives a fixed order, while the blobs themselves keep the order of
    // the font list. That order carries over to the CJK candidates.
    std::sort(ids.begin(), ids.end());
    registered.insert(registered.end(), ids.begin(), ids.end());
  }
  auto sans_id = state.collection.family_by_name(families.sans);
  auto mono_id = state.collection.family_by_name(families.mono);
  for (FamilyId id : registered) {
    // The configured sans and mono families are primary faces, so only the other registered
    // families become CJK candidates. Several files may add to one family, hence the duplicate
    // check below.
    if ((sans_id && id == *sans_id) || (mono_id && id == *mono_id)) continue;
    auto& c = state.fallback.cjk_candidate_families;
    if (std::find(c.begin(), c.end(), id) == c.end()) c.push_back(id);
  }
  if (!state.fallback.cjk_candidate_families.empty()) {
    set_cjk_fallbacks(state.collection, state.fallback.cjk_candidate_families);
  }
  state.registered_font_data = std::move(blobs);
  state.applied = families;
  state.sans_families = families.sans;
  state.mono_families = families.mono;
  state.prefers_ui_monospace = names_ui_monospace(families.sans) || names_ui_monospace(families.mono);
  state.locale = process_locale();
  load_system_family(state, families.sans);
  load_system_family(state, families.mono);
  ensure_general_fallback(state);
  return state;
}

TextState init_text_context(const FontList& fonts, const FamilyPair& families) {
  const FontFamilyOverride& o = font_family_override();
  TextState state = register_text_fonts(fonts, o.pair ? *o.pair : families);
  // Records the override as taken up, so the first sync does not apply the same pair again.
  state.applied_override_generation = o.generation;
  return state;
}

bool sync_text_families(TextState& state) {
  const FontFamilyOverride& o = font_family_override();
  if (o.generation == state.applied_override_generation) return false;
  // Stored before the pair is looked at, so a generation is handled once, whatever the outcome.
  state.applied_override_generation = o.generation;
  if (!o.pair) return false;
  return set_text_families(state, o.pair->sans, o.pair->mono);
}

bool text_families_pending(const TextState& state) {
  return font_family_override().generation != state.applied_override_generation;
}

bool set_text_families(TextState& state, std::string_view sans, std::string_view mono) {
  // Compares the lists as text: a different spelling of the same families counts as a change and
  // clears the caches.
  if (sans == state.applied.sans && mono == state.applied.mono) return false;
  load_system_family(state, sans);
  load_system_family(state, mono);
  state.applied = FamilyPair{std::string(sans), std::string(mono)};
  state.sans_families = std::string(sans);
  state.mono_families = std::string(mono);
  state.prefers_ui_monospace = names_ui_monospace(sans) || names_ui_monospace(mono);
  ensure_general_fallback(state);
  // Needed because keys for the Sans and Mono kinds carry no family name: old entries would still
  // match and give results for the previous families.
  clear_text_caches(state);
  return true;
}

void set_font_family_override(std::string_view sans, std::string_view mono) {
  FontFamilyOverride& o = t_override;
  // Repeating the current pair leaves the generation alone, so contexts have nothing pending. A
  // new pair takes it from, say, 0 to 1, and a context still at 0 reports pending until it syncs.
  if (o.pair && o.pair->sans == sans && o.pair->mono == mono) return;
  o.pair = FamilyPair{std::string(sans), std::string(mono)};
  ++o.generation;
}

// Drops what was worked out from the configured families, including the handle to the last
// paragraph set. Registered fonts, face_tracking and the fallback state stay.
void clear_text_caches(TextState& state) {
  state.layout_cache.clear();
  state.content_index.clear();
  state.paragraph_cache.clear();
  state.last_paragraphs = ParagraphsHandle();
  state.style_tracking.clear();
  state.hidden_axes.clear();
  glyph_cache_clear(state.glyphs.glyph_cache);
}

TextState::TextState() = default;
TextState::~TextState() = default;
TextState::TextState(TextState&&) noexcept = default;
TextState& TextState::operator=(TextState&&) noexcept = default;

}  // namespace zarn
