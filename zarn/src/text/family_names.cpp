/*
 * Adapts the text engine's family-list parser to two uses, splitting a setting and detecting a
 * keyword.
 */
#include "zarn/src/text/family_names.h"

namespace zarn {

std::vector<FamilyEntry> split_family_names(std::string_view text) {
  // Quotes and spaces stay in the name, and even "serif" counts as a named family here.
  if (text.find(',') == std::string_view::npos) return {FamilyEntry{false, {}, std::string(text)}};
  return text_engine::parse_family_list(text, text_engine::OnMalformed::Stop);
}

bool names_ui_monospace(std::string_view text) {
  for (const FamilyEntry& e : text_engine::parse_family_list(text, text_engine::OnMalformed::Skip)) {
    if (e.generic && e.kind == text_engine::GenericFamily::UiMonospace) return true;
  }
  return false;
}

}  // namespace zarn
