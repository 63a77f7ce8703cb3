#pragma once
// CSS font-family lists: quoted and unquoted names and the generic keywords.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/fonts/collection.h"

namespace text_engine {

struct FamilyEntry {
  bool generic = false;
  GenericFamily kind = GenericFamily::Serif;  // when generic
  std::string name;                           // when not generic
  bool operator==(const FamilyEntry&) const = default;
};

enum class OnMalformed { Stop, Skip };

// Entries separated by commas. A quoted entry ('…' or "…") is always a name; an unquoted one
// is trimmed, its inner runs of white space become one space, and it is a generic family when
// it equals a keyword ASCII case-insensitively. Empty entries, unterminated quotes and text
// after a closing quote are malformed: they end the list or are passed over.
std::vector<FamilyEntry> parse_family_list(std::string_view text, OnMalformed on_malformed);

// The generic keyword an unquoted entry names, or none.
std::optional<GenericFamily> generic_family_keyword(std::string_view word);

}  // namespace text_engine
