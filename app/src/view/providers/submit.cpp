/*
 * Checks the provider form and turns it into a queued create or upsert mutation. Submission
 * derives the id, then checks the provider limit, the name and the variables, and stops at the
 * first problem with a message in the form's `error`. Only when all of them pass are the settings
 * built, the form marked as saving and the mutation pushed. Nothing is sent from here, and the
 * editor is left open.
 */
#include "app/src/view/providers/submit.h"

#include <unicode/uchar.h>

#include <optional>
#include <utility>

#include "app/src/view/providers/form_ops.h"
#include "zarn-base/src/unicode_text.h"

namespace vantorell {
namespace {

// Counted in code points, not bytes. The error message spells the number out, so change both
// together.
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxVariableLength = 128;
// Leaves room for a number: 56 plus "-99" makes at most 59.
constexpr size_t kIdBaseLength = 56;

// Goes by Unicode, not ASCII, so "é" and "Ⅳ" are accepted in display names.
bool alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(UChar32(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

size_t scalar_count(std::string_view s) {
  size_t n = 0;
  // `utf8_next` moves `i` forward, so the loop steps by character: "é" is two bytes but counts
  // once.
  for (size_t i = 0; i < s.size(); ++n) zarn::utf8_next(s, i);
  return n;
}

// Starts with a letter or digit; then letters, digits, blanks, "-" and "_" only.
bool name_characters_allowed(std::string_view name) {
  size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    const char32_t c = zarn::utf8_next(name, i);
    const bool ok = alphanumeric(c) || (!first && (c == U' ' || c == U'-' || c == U'_'));
    if (!ok) return false;
    first = false;
  }
  return true;
}

// The name must not be empty, because `front()` is read; `build_environment` skips blank names
// first. Unlike display names, these are ASCII only.
bool variable_name_valid(std::string_view n) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (n.size() > kMaxVariableLength || !letter(n.front())) return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The agents' own names are reserved even when no listed provider uses them, so a new provider
// cannot take a built-in id. Without a list, they are the only ids checked.
bool id_taken(const std::string& id, const std::vector<Provider>* providers) {
  for (std::string_view kind : kCodingAgentNames)
    if (id == kind) return true;
  if (providers)
    for (const Provider& p : *providers)
      if (p.id == id) return true;
  return false;
}

// Out of line: g++ 12 sees the queued mutation's variant as maybe uninitialised when inlined.
[[gnu::noinline]] void push_mutation(AppState& state, ProviderMutation m) {
  state.provider_mutations.push_back(std::move(m));
}

// The environment the form sends, or the message of the first row that breaks a rule.
struct Environment {
  std::vector<EnvironmentEntry> entries;
  std::optional<std::string> problem;
};

Environment build_environment(const ProviderForm& f) {
  Environment env;
  // Goes in before the rows, so a row that repeats the folder variable is caught as a duplicate: a
  // filled folder plus a CODEX_HOME row fails for codex.
  if (const std::optional<std::string_view> var = config_folder_variable(f.coding_agent)) {
    const std::string_view folder = zarn::trim_white_space(f.config_folder.text.view());
    if (!folder.empty()) env.entries.push_back(EnvironmentEntry{std::string(*var), std::string(folder), false});
  }
  for (const VariableRow& row : f.variables) {
    const std::string n(zarn::trim_white_space(row.name.text.view()));
    // A row without a name is left out, whatever its value.
    if (n.empty()) continue;
    if (!variable_name_valid(n)) {
      env.problem = n + " is not a valid variable name: use letters, digits and _.";
      return env;
    }
    for (const EnvironmentEntry& e : env.entries)
      if (e.name == n) {
        env.problem = "Each variable can be set once.";
        return env;
      }
    if (n.rfind("VANTORELL_", 0) == 0) {
      env.problem = n + " is set by Vantorell and cannot be changed.";
      return env;
    }
    // Values are not trimmed, so a single blank counts as a value.
    const bool empty = row.value.text.view().empty();
    if (row.sensitive && !row.saved && empty) {
      env.problem = n + " needs a value.";
      return env;
    }
    // The form never received the stored value, so it could not show it as plain text; a new one
    // has to be typed.
    if (!row.sensitive && row.saved && empty) {
      env.problem = "Enter a new value for " + n + " to stop treating it as sensitive.";
      return env;
    }
    // An empty saved value is sent without one, so the daemon keeps what it stores.
    std::optional<std::string> value;
    // A plain, unsaved row with an empty input does send a value, the empty string, which is
    // different from sending none.
    if (!(row.saved && empty)) value = std::string(row.value.text.view());
    env.entries.push_back(EnvironmentEntry{n, std::move(value), row.sensitive});
  }
  return env;
}

std::optional<std::string> trimmed_or_none(const zarn::EditState& e) {
  const std::string_view t = zarn::trim_white_space(e.text.view());
  return t.empty() ? std::nullopt : std::optional<std::string>(t);
}

}  // namespace

std::string new_provider_id(std::string_view name, CodingAgentKind kind, const std::vector<Provider>* providers) {
  const std::string slug = name_slug(name);
  // An id must start with a letter. "Work" gives "work", while "2nd" gets the agent's name and a
  // hyphen in front. A name without ASCII letters or digits leaves just the agent's name, which is
  // reserved, so it ends up numbered from "-2".
  std::string base = !slug.empty() && slug.front() >= 'a' && slug.front() <= 'z'
                         ? slug
                         : std::string(coding_agent_name(kind)) + "-" + slug;
  // Slugs and kind names are ASCII: bytes are characters.
  if (base.size() > kIdBaseLength) base.resize(kIdBaseLength);
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = coding_agent_name(kind);
  if (!id_taken(base, providers)) return base;
  for (int n = 2; n <= 99; ++n) {
    std::string numbered = base + "-" + std::to_string(n);
    if (!id_taken(numbered, providers)) return numbered;
  }
  return base;
}

void submit_provider_form(AppState& state) {
  ProviderForm& f = state.provider_form;
  // A second press while the first request is unanswered must not queue the same change again.
  if (f.saving) return;
  auto fail = [&](std::string message) { f.error = std::move(message); };

  const bool adding = !f.editing;
  const std::vector<Provider>* providers = state.providers ? &*state.providers : nullptr;
  // Needed before the name is checked, because the duplicate test below skips the provider with
  // this id; that lets an edited provider keep its own name.
  const std::string id = adding ? new_provider_id(f.name.text.view(), f.coding_agent, providers) : f.editing->id;
  if (adding && providers && providers->size() >= kMaxProviders)
    return fail("A Machine can have at most " + std::to_string(kMaxProviders) + " providers.");

  const std::string name(zarn::trim_white_space(f.name.text.view()));
  const size_t length = scalar_count(name);
  if (length == 0 || length > kMaxNameLength) return fail("Names are 1 to 64 characters.");
  if (!name_characters_allowed(name))
    return fail("Names use letters, digits, spaces, - and _, and start with a letter or digit.");
  const std::string normalised = normalised_name(name);
  if (providers)
    for (const Provider& p : *providers)
      if (p.id != id && normalised_name(p.displayName) == normalised)
        return fail("Another provider on this Machine is already named " + p.displayName + ".");

  Environment env = build_environment(f);
  if (env.problem) return fail(std::move(*env.problem));

  ProviderSettings settings;
  settings.codingAgent = f.coding_agent;
  settings.displayName = name;
  // The form has no accent colour, so it is carried over from the listed provider; otherwise an
  // edit would drop it.
  if (const Provider* same = adding ? nullptr : find_provider(state, id)) settings.accentColor = same->accentColor;
  // New providers start enabled; an edited one keeps the setting it had when the editor was
  // opened.
  settings.enabled = adding ? true : f.editing->enabled;
  settings.binaryPath = trimmed_or_none(f.binary_path);
  settings.defaultModel = trimmed_or_none(f.default_model);
  settings.environment = std::move(env.entries);

  // Reached only after all checks, so a failed submission leaves the inputs as typed and the form
  // ready for another try.
  f.error.reset();
  f.saving = true;
  if (adding)
    push_mutation(state, ProviderMutation{ProviderMutation::Create{id, std::move(settings)}});
  else
    push_mutation(state, ProviderMutation{ProviderMutation::Upsert{id, std::move(settings)}});
}

}  // namespace vantorell
