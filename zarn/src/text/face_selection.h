#pragma once
// From a style's family choice, italic flag and weight to a concrete face; named families
// that exist only on the system are loaded when first asked for.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text_engine/src/fonts/collection.h"
#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;

struct FontFace {
  text_engine::FontBlob data;
  uint64_t blob_id = 0;
  uint32_t index = 0;
  text_engine::FontSynthesis synthesis;
};

std::optional<FontFace> select_font_face(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight);

void load_system_family(TextState& state, std::string_view family_list);

// Registers each path once per map (paths compared as paths); the result lists the family
// ids the paths added, each once, in order of first appearance.
std::vector<text_engine::FamilyId> register_font_files(
    text_engine::FontCollection& collection,
    std::unordered_map<std::string, std::vector<text_engine::FamilyId>>& registered_files,
    std::span<const std::string> paths);

// The names of a CSS family list: ui-monospace becomes the resolved system monospace names,
// other generic keywords are dropped; a list that named ui-monospace and gave nothing takes
// the names of the fallback list.
std::vector<std::string> expand_family_list(std::string_view list, std::span<const std::string> system_mono,
                                            std::string_view fallback);

// (ascent, descent) in em of the selected face, descent positive below the baseline.
std::optional<std::pair<float, float>> face_vertical_metrics(TextState& state, const FontFamilyKind& family,
                                                             uint8_t italic, float weight);
std::optional<std::pair<float, float>> font_vertical_metrics(std::span<const uint8_t> data, uint32_t index);

// The font files of a family as the system's font configuration knows it (fontconfig), on a
// per-thread source; empty when the system has no such family.
std::vector<std::string> system_family_files(std::string_view family);

}  // namespace zarn
