// The provider form: fresh forms and their suggested names, filling from a provider, and the
// submission's rules, each case checked for the message it reports or the request it queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/protocol/request.h"
#include "app/src/view/providers/editor_handlers.h"
#include "app/src/view/providers/form_ops.h"
#include "app/src/view/providers/submit.h"
#include "app/tests/provider_fixture.h"

namespace vantorell::view_provider_form_test {
namespace {

using vantorell_test::provider;

// Makes a row as if it had been typed into the editor. A saved row stands for a secret that is
// already stored, so its value may be empty.
VariableRow var(std::string_view name, std::string_view value, bool sensitive = false, bool saved = false) {
  VariableRow r;
  r.name = edit_state_from_text(name);
  r.value = edit_state_from_text(value);
  r.sensitive = sensitive;
  r.saved = saved;
  return r;
}

TEST(ProviderForm, SuggestedNamesFollowTheAgentAndFolderAndAvoidTakenNames) {
  struct Case {
    CodingAgentKind kind;
    const char* folder;
    std::vector<std::string> existing;
    // Null for the one case whose result is computed below: claude- and 70 letters are cut to 56
    // characters, which leaves 49 of the letters.
    const char* want;
  };
  const std::string seventy(70, 'w');
  // Taken names are compared without regard to case, so Claude pushes the suggestion to claude-2,
  // but a space is not a hyphen, so "Claude 3" leaves claude-3 free. From a folder only the last
  // part counts, without its leading dot or trailing slash. The agent's name goes in front unless
  // the part already starts with it: codex-work stays as it is, and so does pipeline for pi. A
  // path of separators alone adds nothing.
  const Case cases[] = {
      {CodingAgentKind::ClaudeCode, "", {}, "claude"},
      {CodingAgentKind::ClaudeCode, "", {"Claude"}, "claude-2"},
      {CodingAgentKind::ClaudeCode, "", {"claude", "claude-2", "Claude 3"}, "claude-3"},
      {CodingAgentKind::Codex, "~/.codex-work/", {}, "codex-work"},
      {CodingAgentKind::ClaudeCode, "/home/u/Work Stuff", {}, "claude-work-stuff"},
      {CodingAgentKind::ClaudeCode, " ~/work ", {}, "claude-work"},
      {CodingAgentKind::Pi, "~/pipeline", {}, "pipeline"},
      {CodingAgentKind::ClaudeCode, "/\\//", {}, "claude"},
      {CodingAgentKind::Opencode, "~", {}, "opencode"},
      {CodingAgentKind::ClaudeCode, seventy.c_str(), {}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string got = suggest_provider_name(c.kind, c.folder, c.existing);
    if (c.want)
      EXPECT_EQ(got, c.want) << c.folder;
    else
      EXPECT_EQ(got, ("claude-" + seventy).substr(0, 56));
  }
  // Takes pi and then pi-2 to pi-99, so the search for a free number runs out.
  std::vector<std::string> all{"pi"};
  for (int n = 2; n <= 99; ++n) all.push_back("pi-" + std::to_string(n));
  EXPECT_EQ(suggest_provider_name(CodingAgentKind::Pi, "", all), "pi") << "all numbers taken: the bare candidate";
}

TEST(ProviderForm, TheAgentChoiceRenamesOnlyASuggestedOrBlankName) {
  AppState s = new_app_state(0);
  s.provider_form = new_provider_form();
  EXPECT_EQ(s.provider_form.name.text.view(), "claude");
  // The form remembers its last suggestion. That is how a name nobody touched is told from a typed
  // one.
  EXPECT_EQ(s.provider_form.suggested_name, "claude");
  coding_agent_chosen(s, CodingAgentKind::Codex);
  EXPECT_EQ(s.provider_form.name.text.view(), "codex");
  // This differs from the suggestion, so it counts as typed and the next choice of agent leaves it
  // alone.
  s.provider_form.name = edit_state_from_text("My agent");
  coding_agent_chosen(s, CodingAgentKind::Pi);
  EXPECT_EQ(s.provider_form.name.text.view(), "My agent");
  // A name of spaces alone counts as blank and may be replaced.
  s.provider_form.name = edit_state_from_text("  ");
  // Written straight into the field and not through set_config_folder, so only the choice of agent
  // can rename here.
  s.provider_form.config_folder = edit_state_from_text("~/.codex-work");
  coding_agent_chosen(s, CodingAgentKind::Opencode);
  EXPECT_EQ(s.provider_form.name.text.view(), "opencode") << "opencode ignores the folder";
  coding_agent_chosen(s, CodingAgentKind::Codex);
  EXPECT_EQ(s.provider_form.name.text.view(), "codex-work");
  // The folder stayed in the form while opencode was chosen, which is why Codex could take its
  // name from it again.
  EXPECT_EQ(s.provider_form.config_folder.text.view(), "~/.codex-work");

  // While editing neither the agent nor the name moves; a chosen folder changes only the folder.
  s.providers = std::vector<Provider>{provider("work", "Work")};
  open_provider_for_edit(s, "work");
  // The editor is open on a saved provider, so this call must change nothing.
  coding_agent_chosen(s, CodingAgentKind::Pi);
  EXPECT_EQ(s.provider_form.coding_agent, CodingAgentKind::ClaudeCode);
  set_config_folder(s, "~/elsewhere");
  EXPECT_EQ(s.provider_form.name.text.view(), "Work");
  EXPECT_EQ(s.provider_form.config_folder.text.view(), "~/elsewhere");
}

TEST(ProviderForm, AChosenFolderIsWrittenFromTheHomeDirectory) {
  struct Case {
    const char* path;
    const char* want;
  };
  // The home directory is replaced only as a whole path part: /home/user2 begins with the same
  // letters as /home/u but stays as it is. The byte 0xff is not valid UTF-8 and comes out as the
  // replacement character U+FFFD, three bytes long.
  const Case cases[] = {{"/home/u", "~"},
                        {"/home/u/", "~"},
                        {"/home/u/work/agents", "~/work/agents"},
                        {"/home/user2/x", "/home/user2/x"},
                        {"/opt/agents", "/opt/agents"},
                        {"/home/u/bad\xff", "~/bad\xef\xbf\xbd"}};
  for (const Case& c : cases) EXPECT_EQ(folder_from_home(c.path, "/home/u"), c.want) << c.path;
}

TEST(ProviderForm, FillingFromAProviderKeepsTheFolderApartAndSecretsUnshown) {
  AppState s = new_app_state(0);
  Provider p = provider("claude-work", "Work");
  // The first plain entry fills the folder field and the second is dropped. The sensitive one
  // cannot go into a plain field and stays a row, so four entries give two rows.
  p.environment = {{"CLAUDE_CONFIG_DIR", "~/.one", false, false},
                   {"CLAUDE_CONFIG_DIR", "~/.two", false, false},
                   {"CLAUDE_CONFIG_DIR", "", true, true},
                   {"API_KEY", "", true, true}};
  Provider model = provider("pi", "Pi", CodingAgentKind::Pi);
  // An empty model is still present, which is not the same as having none; the section opens for
  // it.
  model.defaultModel = "";
  s.providers = std::vector<Provider>{p, model, provider("codex", "Codex", CodingAgentKind::Codex)};
  open_provider_for_edit(s, "claude-work");
  // A reference to the form inside the state. Opening another provider fills that form anew, so
  // the later checks read it from the state again.
  const ProviderForm& f = s.provider_form;
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::ProviderEditor));
  EXPECT_EQ(f.config_folder.text.view(), "~/.one");
  ASSERT_EQ(f.variables.size(), 2u) << "a sensitive entry of the folder's name stays a row";
  EXPECT_EQ(f.variables[1].name.text.view(), "API_KEY");
  EXPECT_EQ(f.variables[1].value.text.view(), "");
  EXPECT_TRUE(f.variables[1].sensitive && f.variables[1].saved);
  EXPECT_TRUE(f.advanced_open);
  // Without a remembered suggestion the saved name is never taken for an untouched one.
  EXPECT_FALSE(f.suggested_name);
  open_provider_for_edit(s, "pi");
  EXPECT_TRUE(s.provider_form.advanced_open) << "a present default model opens the section";
  open_provider_for_edit(s, "codex");
  EXPECT_FALSE(s.provider_form.advanced_open);
  EXPECT_TRUE(s.provider_form.editing->builtin);
}

TEST(ProviderSubmit, NewIdsComeFromTheNameAndStayFreeOfTheAgentsOwn) {
  struct Case {
    const char* name;
    CodingAgentKind kind;
    const char* want;
  };
  // With work-agent and work-agent-2 listed, the next free id for "Work agent" is work-agent-3.
  const std::vector<Provider> listed = {provider("work-agent", "x"), provider("work-agent-2", "y")};
  // An id is the name in lower case with hyphens for spaces and none left at the ends. One that
  // would start with a digit gets the agent's id in front. The agents' own ids count as taken even
  // when not listed, so Codex becomes codex-2. A name with no usable characters falls back to the
  // agent's id, and so to claude-code-2.
  const Case cases[] = {{"Work agent", CodingAgentKind::ClaudeCode, "work-agent-3"},
                        {"New one", CodingAgentKind::ClaudeCode, "new-one"},
                        {"2024 agent", CodingAgentKind::ClaudeCode, "claude-code-2024-agent"},
                        {"Codex", CodingAgentKind::Codex, "codex-2"},
                        {"数据", CodingAgentKind::ClaudeCode, "claude-code-2"},
                        {"--a--", CodingAgentKind::Pi, "a"}};
  for (const Case& c : cases) EXPECT_EQ(new_provider_id(c.name, c.kind, &listed), c.want) << c.name;
}

// One submission: what is typed into the form and the message expected back. The rows are moved
// into the state, so a case can be run only once.
struct SubmitCase {
  const char* what;
  std::string name;
  std::vector<VariableRow> rows;
  std::string folder;
  std::optional<std::string> error;  // none: queued
};

TEST(ProviderSubmit, TheFirstBrokenRuleIsTheMessage) {
  // Builds plain rows from pairs of name and value, neither sensitive nor saved.
  auto rows = [](std::initializer_list<std::array<const char*, 2>> list) {
    std::vector<VariableRow> out;
    for (const auto& r : list) out.push_back(var(r[0], r[1]));
    return out;
  };
  // Names are compared without regard to case or repeated spaces, so "my  Agent" clashes with "My
  // agent", while a hyphen makes a different name. Variable names do keep their case: DEBUG and
  // debug can both be set. A filled folder counts as setting CLAUDE_CONFIG_DIR, so a row of that
  // name is then a second one; with an empty folder the row stands alone. A row without a name is
  // dropped along with its value.
  std::vector<SubmitCase> cases = {
      {"blanks only", "   ", {}, "", "Names are 1 to 64 characters."},
      {"64 characters", std::string(64, 'a'), {}, "", std::nullopt},
      {"65 characters", std::string(65, 'a'), {}, "", "Names are 1 to 64 characters."},
      {"Unicode letters", "Zoë 2", {}, "", std::nullopt},
      {"CJK", "数据", {}, "", std::nullopt},
      {"leading _", "_x", {}, "", "Names use letters, digits, spaces, - and _, and start with a letter or digit."},
      {"leading -", "-x", {}, "", "Names use letters, digits, spaces, - and _, and start with a letter or digit."},
      {"dot", "a.b", {}, "", "Names use letters, digits, spaces, - and _, and start with a letter or digit."},
      {"inner tab", "a\tb", {}, "", "Names use letters, digits, spaces, - and _, and start with a letter or digit."},
      {"no-break space", "a\u00a0b", {}, "",
       "Names use letters, digits, spaces, - and _, and start with a letter or digit."},
      {"duplicate", "my  Agent", {}, "", "Another provider on this Machine is already named My agent."},
      {"hyphen differs", "my-agent", {}, "", std::nullopt},
      {"bad variable", "ok", rows({{"1PATH", "x"}}), "", "1PATH is not a valid variable name: use letters, digits and _."},
      {"twice", "ok", rows({{"DEBUG", "1"}, {"DEBUG", "2"}}), "", "Each variable can be set once."},
      {"case differs", "ok", rows({{"DEBUG", "1"}, {"debug", "2"}}), "", std::nullopt},
      {"folder and its variable", "ok", rows({{"CLAUDE_CONFIG_DIR", "x"}}), "~/.c", "Each variable can be set once."},
      {"variable without folder", "ok", rows({{"CLAUDE_CONFIG_DIR", "x"}}), "", std::nullopt},
      {"reserved", "ok", rows({{"VANTORELL_HOME", "x"}}), "", "VANTORELL_HOME is set by Vantorell and cannot be changed."},
      {"reserved only in capitals", "ok", rows({{"XVANTORELL_HOME", "x"}, {"vantorell_home", "y"}}), "", std::nullopt},
      {"unnamed dropped", "ok", rows({{"  ", "value"}}), "", std::nullopt},
      {"first row wins", "ok", rows({{"1A", "x"}, {"VANTORELL_X", "y"}}), "",
       "1A is not a valid variable name: use letters, digits and _."},
  };
  for (SubmitCase& c : cases) {
    AppState s = new_app_state(0);
    // The listed name that the duplicate cases run into.
    s.providers = std::vector<Provider>{provider("mine", "My agent")};
    s.provider_form = new_provider_form();
    s.provider_form.name = edit_state_from_text(c.name);
    s.provider_form.config_folder = edit_state_from_text(c.folder);
    s.provider_form.variables = std::move(c.rows);
    submit_provider_form(s);
    EXPECT_EQ(s.provider_form.error, c.error) << c.what;
    // A submission ends in one of two ways: with a message and nothing queued, or with the form
    // saving and exactly one request queued.
    EXPECT_EQ(s.provider_form.saving, !c.error) << c.what;
    EXPECT_EQ(s.provider_mutations.size(), c.error ? 0u : 1u) << c.what;
  }
}

TEST(ProviderSubmit, TheLimitHoldsOnlyForAdding) {
  AppState s = new_app_state(0);
  std::vector<Provider> full;
  // Ids p0 to p31 with names P0 to P31, which is exactly the limit.
  for (int i = 0; i < 32; ++i) full.push_back(provider("p" + std::to_string(i), "P" + std::to_string(i)));
  s.providers = full;
  s.provider_form = new_provider_form();
  // This name is broken as well, yet the message is about the limit, so the limit is checked
  // before the name.
  s.provider_form.name = edit_state_from_text("_bad");
  submit_provider_form(s);
  EXPECT_EQ(s.provider_form.error, "A Machine can have at most 32 providers.");
  // With 31 listed there is room for one more, and the same form gets past the limit.
  s.providers->pop_back();
  submit_provider_form(s);
  EXPECT_NE(s.provider_form.error, "A Machine can have at most 32 providers.") << "31 listed: it goes on";
  s.providers = full;
  // Editing adds no provider, so a full list does not matter. The name P3 must not clash with the
  // provider's own entry either.
  open_provider_for_edit(s, "p3");
  submit_provider_form(s);
  EXPECT_FALSE(s.provider_form.error);
  EXPECT_EQ(s.provider_mutations.size(), 1u);
}

TEST(ProviderSubmit, EachValueCarriesItsFlagsAndSecretsGoOnlyIntoTheRequest) {
  struct Case {
    bool sensitive, saved;
    const char* value;
    std::optional<std::string> error;
    // None means that the entry is sent without a value, which differs from sending an empty one.
    std::optional<std::string> sent;  // the entry's value when queued
  };
  // An empty plain value is allowed, but a new secret must have one. A saved secret left empty is
  // sent without a value, since the form never had it to send. Making a saved secret plain needs
  // the value typed again. A single space is a value and is sent untrimmed.
  const Case cases[] = {
      {false, false, "", std::nullopt, ""},
      {false, false, "text", std::nullopt, "text"},
      {true, false, "", "KEY needs a value.", std::nullopt},
      {true, false, "s3cret", std::nullopt, "s3cret"},
      {true, true, "", std::nullopt, std::nullopt},
      {true, true, "new", std::nullopt, "new"},
      {false, true, "", "Enter a new value for KEY to stop treating it as sensitive.", std::nullopt},
      {false, true, "plain", std::nullopt, "plain"},
      {false, false, " ", std::nullopt, " "},
  };
  for (const Case& c : cases) {
    AppState s = new_app_state(0);
    Provider p = provider("work", "Work");
    // The form is given neither the colour nor the disabled flag by this test, so finding them in
    // the request shows that they came from the listed provider.
    p.accentColor = "#ff0000";
    p.enabled = false;
    s.providers = std::vector<Provider>{p};
    open_provider_for_edit(s, "work");
    // The rows are replaced after opening, so each case controls both flags as well as the value.
    s.provider_form.variables = {var("KEY", c.value, c.sensitive, c.saved)};
    // The path loses its outer spaces, while a model of spaces alone is sent as no model at all.
    s.provider_form.binary_path = edit_state_from_text("  /opt/agent ");
    s.provider_form.default_model = edit_state_from_text("   ");
    submit_provider_form(s);
    const std::string what = std::string(c.sensitive ? "sensitive " : "") + (c.saved ? "saved " : "") + c.value;
    EXPECT_EQ(s.provider_form.error, c.error) << what;
    // A refused case queued no request, so there is nothing more to read.
    if (c.error) continue;
    ASSERT_EQ(s.provider_mutations.size(), 1u) << what;
    // Editing queues an Upsert under the provider's existing id; adding queues a Create with a new
    // one.
    const auto* up = std::get_if<ProviderMutation::Upsert>(&s.provider_mutations[0].v);
    ASSERT_NE(up, nullptr) << what;
    EXPECT_EQ(up->id, "work");
    EXPECT_EQ(up->settings.accentColor, "#ff0000");
    EXPECT_FALSE(up->settings.enabled) << "editing sends the enabled flag back unchanged";
    EXPECT_EQ(up->settings.binaryPath, "/opt/agent");
    EXPECT_FALSE(up->settings.defaultModel);
    ASSERT_EQ(up->settings.environment.size(), 1u);
    EXPECT_EQ(up->settings.environment[0].value, c.sent) << what;
    EXPECT_EQ(up->settings.environment[0].sensitive, c.sensitive);
    // A second press while the first is unanswered does nothing.
    submit_provider_form(s);
    // The form is still marked as saving, so the count stays at one.
    EXPECT_EQ(s.provider_mutations.size(), 1u);
  }
}

TEST(ProviderSubmit, AddingCreatesAnEnabledProviderWithTheFolderFirst) {
  AppState s = new_app_state(0);
  s.provider_form = new_provider_form();
  // The outer spaces are trimmed for the display name, and the id work-agent is made from the same
  // text.
  s.provider_form.name = edit_state_from_text(" Work agent ");
  s.provider_form.config_folder = edit_state_from_text(" ~/.claude-work ");
  s.provider_form.variables = {var("DEBUG", "1")};
  submit_provider_form(s);
  ASSERT_EQ(s.provider_mutations.size(), 1u);
  const auto* create = std::get_if<ProviderMutation::Create>(&s.provider_mutations[0].v);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->id, "work-agent");
  EXPECT_EQ(create->settings.displayName, "Work agent");
  EXPECT_TRUE(create->settings.enabled);
  EXPECT_FALSE(create->settings.accentColor);
  // The folder becomes an ordinary entry in front of the typed rows: CLAUDE_CONFIG_DIR first, then
  // DEBUG.
  ASSERT_EQ(create->settings.environment.size(), 2u);
  EXPECT_EQ(create->settings.environment[0], (EnvironmentEntry{"CLAUDE_CONFIG_DIR", "~/.claude-work", false}));
  EXPECT_EQ(create->settings.environment[1].name, "DEBUG");

  // opencode and pi ignore the folder.
  AppState o = new_app_state(0);
  o.provider_form = new_provider_form();
  coding_agent_chosen(o, CodingAgentKind::Opencode);
  // Set after the agent was chosen, so the form really holds a folder when it is submitted and the
  // empty environment shows that it was left out.
  o.provider_form.config_folder = edit_state_from_text("~/x");
  submit_provider_form(o);
  ASSERT_EQ(o.provider_mutations.size(), 1u);
  EXPECT_TRUE(std::get<ProviderMutation::Create>(o.provider_mutations[0].v).settings.environment.empty());
}

}  // namespace
}  // namespace vantorell::view_provider_form_test
