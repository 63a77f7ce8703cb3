/*
 * Splits a CSS font-family value at its commas in one forward pass. Each turn of the loop reads
 * one entry, quoted or unquoted, leaves the position at a comma or the end, and then keeps the
 * entry or treats it as malformed. Keywords are looked up for unquoted entries only, so a quoted
 * "serif" stays an ordinary name.
 */
#include "text_engine/src/fonts/family_list.h"

#include <array>
#include <optional>

namespace text_engine {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<GenericFamily> generic_family_keyword(std::string_view word) {
  // The index is cast to GenericFamily, so this order must match the enum.
  static constexpr std::array<std::string_view, kGenericFamilyCount> names = {
      "serif",    "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
      "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong"};
  for (size_t i = 0; i < names.size(); ++i) {
    if (ascii_iequal(word, names[i])) return GenericFamily(i);
  }
  return std::nullopt;
}

std::vector<FamilyEntry> parse_family_list(std::string_view text, OnMalformed on_malformed) {
  std::vector<FamilyEntry> out;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && is_space(text[i])) ++i;
    bool ok = true;
    FamilyEntry entry;
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      char q = text[i++];
      std::string name;
      bool closed = false;
      while (i < n) {
        char c = text[i++];
        // A backslash takes the next character literally, even the quote itself; as the last
        // character of the text it is kept as it is.
        if (c == '\\' && i < n) {
          name.push_back(text[i++]);
        } else if (c == q) {
          closed = true;
          break;
        } else {
          name.push_back(c);
        }
      }
      while (i < n && is_space(text[i])) ++i;
      ok = closed && (i == n || text[i] == ',');
      entry.name = std::move(name);
    } else {
      std::string name;
      bool pending_space = false;
      while (i < n && text[i] != ',') {
        char c = text[i++];
        if (is_space(c)) {
          // The space is held back until another character follows, so outer white space vanishes:
          // "  Foo   Bar " becomes "Foo Bar".
          pending_space = !name.empty();
          continue;
        }
        if (c == '"' || c == '\'') ok = false;
        if (pending_space) name.push_back(' ');
        pending_space = false;
        name.push_back(c);
      }
      ok = ok && !name.empty();
      if (auto g = generic_family_keyword(name)) {
        entry.generic = true;
        entry.kind = *g;
      } else {
        entry.name = std::move(name);
      }
    }
    if (!ok) {
      if (on_malformed == OnMalformed::Stop) return out;
      while (i < n && text[i] != ',') ++i;
    } else {
      out.push_back(std::move(entry));
    }
    // A comma at the very end leads to one more turn, which finds an empty, malformed entry:
    // "Arial," still yields just Arial in both modes.
    if (i >= n) break;
    ++i;  // the comma
  }
  return out;
}

}  // namespace text_engine
