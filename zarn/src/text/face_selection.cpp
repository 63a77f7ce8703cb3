/*
 * Builds an ordered list of family names from the style's choice, turns the names into collection
 * ids and lets the collection pick a face by style and weight. Fonts the choice may need are
 * registered in the shared TextState before any name is looked up, and the state remembers files
 * and names already tried so that repeated selections stay cheap. Vertical metrics are read
 * straight from the tables of the selected face.
 */
#include "zarn/src/text/face_selection.h"

#include <algorithm>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/text/monospace.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

using text_engine::FamilyId;
using text_engine::GenericFamily;

std::vector<std::string> expand_family_list(std::string_view list, std::span<const std::string> system_mono,
                                            std::string_view fallback) {
  std::vector<std::string> out;
  bool named_ui_mono = false;
  for (const FamilyEntry& e : text_engine::parse_family_list(list, text_engine::OnMalformed::Skip)) {
    if (!e.generic) {
      out.push_back(e.name);
    } else if (e.kind == GenericFamily::UiMonospace) {
      named_ui_mono = true;
      out.insert(out.end(), system_mono.begin(), system_mono.end());
    }
  }
  // With no system names, "ui-monospace" alone leaves nothing, so a fallback of "A, serif" yields
  // just "A". Generic keywords in the fallback are dropped, ui-monospace included, so this cannot
  // recurse.
  if (named_ui_mono && out.empty()) {
    for (const FamilyEntry& e : text_engine::parse_family_list(fallback, text_engine::OnMalformed::Skip)) {
      if (!e.generic) out.push_back(e.name);
    }
  }
  return out;
}

std::vector<FamilyId> register_font_files(text_engine::FontCollection& collection,
                                          std::unordered_map<std::string, std::vector<FamilyId>>& registered_files,
                                          std::span<const std::string> paths) {
  std::vector<FamilyId> out;
  for (const std::string& path : paths) {
    std::string id = path_identity(path);
    auto it = registered_files.find(id);
    if (it == registered_files.end()) {
      std::vector<FamilyId> added;
      // The collection hands out ids in sequence, so those from the old count up to the new one
      // are the families this file introduced. A file that adds none, or cannot be read, is stored
      // with an empty list and not opened again.
      const FamilyId before = collection.family_count();
      if (auto blob = text_engine::blob_from_file(path)) {
        collection.register_blob(*blob);
        for (FamilyId f = before; f < collection.family_count(); ++f) added.push_back(f);
      }
      it = registered_files.emplace(std::move(id), std::move(added)).first;
    }
    for (FamilyId f : it->second) {
      // Keeps the first appearance when the same file is passed twice under different spellings.
      // The linear search preserves order.
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
  }
  return out;
}

void load_system_family(TextState& state, std::string_view family_list) {
  for (const FamilyEntry& e : split_family_names(family_list)) {
    if (e.generic) continue;
    if (state.collection.family_by_name(e.name)) continue;
    // The name is recorded before the search, so a family the system lacks is asked for only once.
    // Names the collection already has are skipped above without being recorded.
    if (!state.looked_up_names.insert(e.name).second) continue;
    std::vector<std::string> files = system_family_files(e.name);
    register_font_files(state.collection, state.registered_files, files);
  }
}

std::optional<FontFace> select_font_face(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight) {
  // Both steps must come before the names are gathered and looked up below, as a family registered
  // later would be missed in this selection.
  if (family.kind == FamilyKind::SystemMono || state.prefers_ui_monospace) resolve_system_monospace(state);
  if (family.kind == FamilyKind::Named) load_system_family(state, family.name);

  // Gives the reference below something lasting to bind to while the system names are unresolved.
  static const std::vector<std::string> none;
  const std::vector<std::string>& mono = state.system_mono_names ? *state.system_mono_names : none;
  std::vector<std::string> names;
  switch (family.kind) {
    case FamilyKind::Sans:
      names = expand_family_list(state.sans_families, mono, state.sans_families);
      break;
    case FamilyKind::Mono:
      names = expand_family_list(state.mono_families, mono, state.sans_families);
      break;
    case FamilyKind::Named: {
      for (const FamilyEntry& e : split_family_names(family.name)) {
        if (!e.generic) names.push_back(e.name);
      }
      // The sans families follow the named ones, so a missing named family falls back to them
      // rather than ending the search.
      auto rest = expand_family_list(state.sans_families, mono, state.sans_families);
      names.insert(names.end(), rest.begin(), rest.end());
      break;
    }
    case FamilyKind::SystemMono: {
      names = mono;
      auto rest = expand_family_list(state.mono_families, mono, state.sans_families);
      names.insert(names.end(), rest.begin(), rest.end());
      break;
    }
  }
  std::vector<FamilyId> ids;
  for (const std::string& n : names) {
    // Order is preference, so ids keep the order of the names; names the collection does not know
    // simply drop out.
    if (auto id = state.collection.family_by_name(n)) ids.push_back(*id);
  }
  text_engine::FontAttributes attrs;
  attrs.style = italic ? text_engine::FontStyle::Italic : text_engine::FontStyle::Normal;
  attrs.weight = weight;
  auto m = state.collection.query(ids, attrs);
  if (!m) return std::nullopt;
  return FontFace{m->blob, m->blob->id, m->index, m->synthesis};
}

// Tries three sources in turn: the OS/2 typographic values if the font asks for them, then hhea,
// then OS/2 again. Font units are divided by units per em: with 1000 per em, 800 and -200 become
// 0.8 and 0.2. A face without usable tables yields zeros, not nullopt; nullopt means the face
// could not be located.
std::optional<std::pair<float, float>> font_vertical_metrics(std::span<const uint8_t> data, uint32_t index) {
  using namespace text_engine;
  auto dir = locate_face(data, index);
  if (!dir) return std::nullopt;
  float upem = units_per_em(data, *dir);
  if (upem == 0) upem = 1;
  float ascent = 0, descent = 0;
  bool have = false;
  auto os2 = find_table(data, *dir, tag('O', 'S', '/', '2'));
  // Bit 7 of fsSelection is USE_TYPO_METRICS. The size check covers the reads up to offset 77,
  // including those in the last fallback.
  if (os2 && os2->size() >= 78 && (read_u16(*os2, 62) & (1u << 7))) {
    ascent = read_i16(*os2, 68);
    descent = -float(read_i16(*os2, 70));
    have = true;
  } else if (auto hhea = find_table(data, *dir, tag('h', 'h', 'e', 'a')); hhea && hhea->size() >= 36) {
    ascent = read_i16(*hhea, 4);
    descent = -float(read_i16(*hhea, 6));
    // An hhea table with both values zero counts as absent, so OS/2 gets another chance.
    have = ascent != 0 || descent != 0;
  }
  if (!have && os2 && os2->size() >= 78) {
    ascent = read_i16(*os2, 68);
    descent = -float(read_i16(*os2, 70));
    if (ascent == 0 && descent == 0) {
      ascent = read_u16(*os2, 74);
      // The Windows descent is unsigned and already points downwards, so unlike the typographic
      // one it is not negated.
      descent = read_u16(*os2, 76);
    }
  }
  return std::pair{ascent / upem, descent / upem};
}

std::optional<std::pair<float, float>> face_vertical_metrics(TextState& state, const FontFamilyKind& family,
                                                             uint8_t italic, float weight) {
  auto face = select_font_face(state, family, italic, weight);
  if (!face) return std::nullopt;
  return font_vertical_metrics(face->data->bytes, face->index);
}

}  // namespace zarn
