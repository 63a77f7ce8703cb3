/*
 * Builds provider forms and works out the names they suggest. A suggestion is made from the
 * agent's prefix and the last part of its folder, reduced to a slug and numbered if an existing
 * name matches. The form remembers the last suggestion, which is how a later one can replace it
 * without overwriting a typed name. Comparison goes through `normalised_name`, so case and spacing
 * do not make two names different.
 */
#include "app/src/view/providers/form.h"

#include <algorithm>
#include <array>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/lower_case.h"

namespace vantorell {
namespace {

// Applied before numbering: the longest suggestion is 56 characters plus "-99", 59 in all.
constexpr size_t kSuggestionLength = 56;

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool taken(const std::vector<std::string>& normalised, const std::string& name) {
  return std::find(normalised.begin(), normalised.end(), name) != normalised.end();
}

}  // namespace

zarn::EditState edit_state_from_text(std::string_view text) {
  zarn::EditState e;
  e.text = text;
  // Anchor and caret coincide, so nothing is selected.
  e.anchor = e.caret = text.size();
  // One block for each line: "" gives one, "a\nb" gives two.
  e.blocks.assign(size_t(std::count(text.begin(), text.end(), '\n')) + 1, zarn::EditBlock{});
  return e;
}

std::optional<std::string_view> config_folder_variable(CodingAgentKind kind) {
  if (kind == CodingAgentKind::ClaudeCode) return "CLAUDE_CONFIG_DIR";
  if (kind == CodingAgentKind::Codex) return "CODEX_HOME";
  return std::nullopt;
}

std::string_view coding_agent_prefix(CodingAgentKind kind) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"claude", "codex", "opencode", "pi"};
  // The enumerator's value is the index, so the array must keep the order of `CodingAgentKind` and
  // grow with it.
  return kPrefixes[static_cast<size_t>(kind)];
}

// Any run of other characters becomes one hyphen, and none is written at the start: "Café 2" gives
// "caf-2", "~" gives "".
std::string name_slug(std::string_view text) {
  const std::string lower = zarn::unicode_lower(text);
  std::string slug;
  for (size_t i = 0; i < lower.size();) {
    const size_t start = i;
    const char32_t c = zarn::utf8_next(lower, i);
    if (c < 0x80 && ascii_alnum(char(c)))
      slug += lower[start];
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::string normalised_name(std::string_view name) {
  std::string joined;
  bool gap = false;
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    const char32_t c = zarn::utf8_next(name, i);
    if (zarn::is_white_space(c)) {
      gap = true;
      continue;
    }
    // The blank is written only once another character follows, so white space at either end
    // leaves no trace: "  My   Work " becomes "my work".
    if (gap && !joined.empty()) joined += ' ';
    gap = false;
    joined.append(name.substr(start, i - start));
  }
  return zarn::unicode_lower(joined);
}

std::string suggest_provider_name(CodingAgentKind kind, std::string_view folder,
                                  const std::vector<std::string>& existing) {
  std::string_view f = zarn::trim_white_space(folder);
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.remove_suffix(1);
  // Keeps the last path part: "/srv/team/" gives "team", which for codex becomes "codex-team". A
  // slug that already starts with the prefix is used alone.
  if (const size_t cut = f.find_last_of("/\\"); cut != std::string_view::npos) f.remove_prefix(cut + 1);
  const std::string slug = name_slug(f);
  const std::string_view prefix = coding_agent_prefix(kind);
  std::string candidate = slug.empty()                   ? std::string(prefix)
                          : slug.rfind(prefix, 0) == 0 ? slug
                                                         : std::string(prefix) + "-" + slug;
  // Every character is ASCII here, so bytes are characters.
  if (candidate.size() > kSuggestionLength) candidate.resize(kSuggestionLength);

  std::vector<std::string> normalised;
  for (const std::string& n : existing) normalised.push_back(normalised_name(n));
  if (!taken(normalised, candidate)) return candidate;
  // With "claude" and "claude-2" taken, the result is "claude-3". If the numbers up to 99 are used
  // up, the plain candidate is returned and submission reports the duplicate.
  for (int n = 2; n <= 99; ++n) {
    std::string numbered = candidate + "-" + std::to_string(n);
    if (!taken(normalised, numbered)) return numbered;
  }
  return candidate;
}

ProviderForm new_provider_form(const std::vector<std::string>& existing) {
  ProviderForm f;
  const std::string name = suggest_provider_name(CodingAgentKind::ClaudeCode, "", existing);
  f.name = edit_state_from_text(name);
  f.suggested_name = name;
  for (zarn::EditState* e : {&f.config_folder, &f.binary_path, &f.default_model, &f.orphan_field})
    *e = edit_state_from_text("");
  return f;
}

void offer_suggested_name(ProviderForm& form, const std::string& suggestion) {
  if (form.editing) return;
  const std::string_view current = form.name.text.view();
  // A name is replaced if it is blank or still exactly the last suggestion; one changed character
  // makes it the user's own.
  if (!zarn::trim_white_space(current).empty() && !(form.suggested_name && current == *form.suggested_name)) return;
  form.name = edit_state_from_text(suggestion);
  form.suggested_name = suggestion;
}

}  // namespace vantorell
