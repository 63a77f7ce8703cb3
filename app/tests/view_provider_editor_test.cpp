// The provider editor as the views build it: what each mode shows, the Advanced section, the
// secure value inputs, and what its controls do when pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/demo/scenes.h"
#include "app/src/view/providers/editor.h"
#include "app/src/view/providers/editor_handlers.h"
#include "app/src/view/providers/form_ops.h"
#include "app/src/view/root_view.h"
#include "app/tests/provider_fixture.h"
#include "app/tests/view_test_support.h"
#include "zarn/src/runtime/input/file_dialogs.h"

namespace vantorell_test::view_provider_editor_test {
namespace {

using namespace vantorell;

// The state with the editor open for a new provider. The list is present but empty, so no taken
// name gets in the way and the form's suggested name is plain claude.
AppState adding() {
  AppState s = new_app_state(0);
  s.providers = std::vector<Provider>{};
  s.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
  s.provider_form = new_provider_form();
  return s;
}

// The keys of the content column's children, by the first key found in each.
std::vector<std::string> content_keys(const El& editor) {
  const El& body = by_key(editor, "editor-body");
  // The content column sits two levels below the body. at() throws when the tree is shallower,
  // which fails the test instead of reading past the end.
  const El& content = body.children.at(0).children.at(0);
  std::vector<std::string> out;
  for (const El& c : content.children) {
    std::string k;
    for (const char* want : {"agent-picker", "provider-name", "config-folder", "advanced"})
      if (find_key(c, want)) k = want;
    // A child with none of these keys goes by its first text, which is how the hint under the name
    // appears in the lists below; a child without text becomes a question mark.
    if (k.empty()) k = texts(c).empty() ? "?" : texts(c).front();
    out.push_back(k);
  }
  return out;
}

TEST(ProviderEditor, AddingShowsThePickerAndTheFolderOnlyForAgentsWithOne) {
  AppState s = adding();
  El root = app_view(s);
  ASSERT_EQ(root.children.size(), 2u);
  // The overlay is the root's second child, after the tab it covers.
  const El& editor = root.children[1];
  EXPECT_EQ(*editor.key, "scrim");
  EXPECT_EQ(label_of(by_key(editor, "provider-editor")), "Add coding agent");
  EXPECT_EQ(content_keys(editor),
            (std::vector<std::string>{"agent-picker", "provider-name",
                                      "Used in prompts and pickers, e.g. claude-work.", "config-folder", "advanced"}));
  EXPECT_EQ(text_of(by_key(editor, "provider-name")), "claude");
  EXPECT_EQ(label_of(by_key(editor, "editor-save")), "Add");
  EXPECT_EQ(find_key(editor, "editor-remove"), nullptr);
  EXPECT_TRUE(has_text(editor, "Sets CLAUDE_CONFIG_DIR, so this setup signs in separately. Empty uses the default folder."));

  // The press runs a handler from the old tree but changes the state, so the editor is built again
  // before anything is read.
  press(editor, "pick-opencode", s);
  El again = provider_editor(s);
  EXPECT_EQ(content_keys(again),
            (std::vector<std::string>{"agent-picker", "provider-name",
                                      "Used in prompts and pickers, e.g. claude-work.", "advanced"}));
  EXPECT_EQ(text_of(by_key(again, "provider-name")), "opencode");
  // The picker allows one choice at a time: counting the checked entries shows that the earlier
  // choice was cleared, and the next check shows which one is left.
  int checked = 0;
  for (const char* k : {"pick-claude-code", "pick-codex", "pick-opencode", "pick-pi"})
    checked += by_key(again, k).props.get()->checked == 1;
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(by_key(again, "pick-opencode").props.get()->checked, 1);
}

TEST(ProviderEditor, EditingShowsTheNameInTheTitleAndTheRemoveButton) {
  AppState s = new_app_state(0);
  // Both providers use the same agent. The one with the id codex is treated as built in and offers
  // a reset, while work can be removed.
  s.providers = std::vector<Provider>{provider("codex", "Codex", CodingAgentKind::Codex),
                                      provider("work", "Work", CodingAgentKind::Codex)};
  open_provider_for_edit(s, "work");
  El e = provider_editor(s);
  EXPECT_EQ(label_of(by_key(e, "provider-editor")), "Edit Work");
  EXPECT_EQ(find_key(e, "agent-picker"), nullptr);
  // second_text is the placeholder shown while the folder input is empty.
  EXPECT_EQ(by_key(e, "config-folder").props.get()->edit_state->second_text.view(), "~/.codex (default)");
  EXPECT_TRUE(has_text(e, "Sets CODEX_HOME, so this setup signs in separately. Empty uses the default folder."));
  EXPECT_EQ(label_of(by_key(e, "editor-remove")), "Remove…");
  EXPECT_EQ(label_of(by_key(e, "editor-save")), "Save");
  // The title follows the name being typed, not the saved one, and trims it: two spaces leave
  // nothing after "Edit ".
  s.provider_form.name = edit_state_from_text("  ");
  EXPECT_EQ(label_of(by_key(provider_editor(s), "provider-editor")), "Edit ");

  open_provider_for_edit(s, "codex");
  El builtin = provider_editor(s);
  EXPECT_EQ(label_of(by_key(builtin, "editor-remove")), "Reset to defaults…");
  // The press records which provider is meant and moves on to the confirmation.
  press(builtin, "editor-remove", s);
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::ConfirmProviderRemoval));
  EXPECT_EQ(s.removal_candidate, "codex");
}

TEST(ProviderEditor, SavingDimsTheButtonAndAnErrorShowsOutsideTheBody) {
  AppState s = adding();
  // The leading underscore breaks the name rule, so this save leaves an error and queues nothing.
  s.provider_form.name = edit_state_from_text("_x");
  press(provider_editor(s), "editor-save", s);
  El failed = provider_editor(s);
  EXPECT_EQ(text_of(by_key(failed, "editor-error")),
            "Names use letters, digits, spaces, - and _, and start with a letter or digit.");
  // The error must be found in the editor but not inside its body.
  EXPECT_EQ(find_key(by_key(failed, "editor-body"), "editor-error"), nullptr);
  // Enter in any input presses the default button, Save.
  EXPECT_EQ(by_key(failed, "editor-save").props.get()->focus.get()->default_action, 1);

  s.provider_form.name = edit_state_from_text("Fine");
  // The button comes from the tree built before the name changed. This works because its handler
  // reads the name from the state when pressed.
  press(failed, "editor-save", s);
  EXPECT_TRUE(s.provider_form.saving);
  // One request in all: the failed save before it added none.
  EXPECT_EQ(s.provider_mutations.size(), 1u);
  El saving = provider_editor(s);
  const El& save = by_key(saving, "editor-save");
  EXPECT_EQ(label_of(save), "Saving…");
  // While a save is unanswered the button loses its press handler, its focus and its default
  // action, so neither mouse nor keyboard can start a second one through it.
  EXPECT_FALSE(pressable(save));
  EXPECT_FALSE(focusable(save));
  EXPECT_EQ(save.props.get()->focus.get()->default_action, 0) << "Enter does nothing while saving";
  EXPECT_EQ(find_key(saving, "editor-error"), nullptr);
}

TEST(ProviderEditor, CancelAndDismissCloseAndResetUnlessAFolderDialogIsUp) {
  AppState s = adding();
  s.provider_form.name = edit_state_from_text("typed");
  // With a folder dialog up, dismissing the editor is ignored and the typed name survives, but
  // Cancel still closes it.
  s.folder_dialog_open = true;
  editor_dismissed(s);
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::ProviderEditor));
  press(provider_editor(s), "editor-cancel", s);
  EXPECT_EQ(s.overlay, 0);
  // Closing resets the form, so the typed name gives way to the suggestion of a fresh one.
  EXPECT_EQ(s.provider_form.name.text.view(), "claude");
  s.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
  s.folder_dialog_open = false;
  s.provider_form.name = edit_state_from_text("typed");
  editor_dismissed(s);
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(s.provider_form.name.text.view(), "claude");
}

TEST(ProviderEditor, TheChooseButtonAsksForAFolderDialogWhoseAnswerFillsTheFolder) {
  AppState s = adding();
  El e = provider_editor(s);
  const El* choose = find_key(e, "choose-folder");
  ASSERT_NE(choose, nullptr);
  // The context is made by hand here because the dialog request lands in its effects, which have
  // to be read after the press.
  zarn::Cx cx;
  cx.state = zarn::HandlerState::of(s);
  (*choose->handlers.get()->on_press)(cx, zarn::Interaction{});
  EXPECT_TRUE(s.folder_dialog_open);
  ASSERT_EQ(cx.effects.file_dialog_requests.size(), 1u);
  const auto& call = *cx.effects.file_dialog_requests[0];
  EXPECT_EQ(call.request.mode, zarn::FileDialogMode::Folder);
  EXPECT_EQ(call.request.title, "Choose the folder for CLAUDE_CONFIG_DIR");
  // No dialog is shown; the test gives the answer itself. Cancel lowers the flag and leaves the
  // folder empty.
  call.callback(cx, zarn::FileDialogAnswer{zarn::file_dialog_answer::Cancel{}});
  EXPECT_FALSE(s.folder_dialog_open);
  EXPECT_EQ(s.provider_form.config_folder.text.view(), "");
  call.callback(cx, zarn::FileDialogAnswer{zarn::file_dialog_answer::Path{"/opt/lab"}});
  EXPECT_EQ(s.provider_form.config_folder.text.view(), "/opt/lab");
  // The last part of /opt/lab is joined to the agent's name, giving claude-lab. The name may move
  // because it was still the suggested one.
  EXPECT_EQ(s.provider_form.name.text.view(), "claude-lab") << "the suggested name follows the folder";
}

TEST(ProviderEditor, TheAdvancedSectionEditsRowsWhoseSecretsShowAsBullets) {
  AppState s = adding();
  El closed = advanced_section(s);
  // While closed, the section consists of its toggle alone.
  ASSERT_EQ(closed.children.size(), 1u);
  EXPECT_EQ(*closed.children[0].key, "advanced");
  press(closed, "advanced", s);
  El open = advanced_section(s);
  EXPECT_EQ(by_key(open, "binary-path").props.get()->edit_state->second_text.view(), "claude from PATH");
  EXPECT_EQ(texts(open.children.back()).back(), "Add variable") << "no rows: the hint, then the add button";
  // Each press adds a row, and the section is built again for each one.
  for (int i = 0; i < 3; ++i) press(advanced_section(s), "add-variable", s);
  // The label trims the name, so this row's value is called "Value of DEBUG". Rows without a name
  // go by their number counted from one: index 2 is "variable 3".
  s.provider_form.variables[0].name = edit_state_from_text("  DEBUG ");
  s.provider_form.variables[1].value = edit_state_from_text("hunter2");
  press(advanced_section(s), "variable-sensitive-1", s);
  El rows = advanced_section(s);
  EXPECT_EQ(label_of(by_key(rows, "variable-value-0")), "Value of DEBUG");
  EXPECT_EQ(label_of(by_key(rows, "variable-sensitive-2")), "variable 3 is sensitive");
  EXPECT_EQ(label_of(by_key(rows, "variable-remove-2")), "Remove variable 3");
  const El& secret = by_key(rows, "variable-value-1");
  // One bullet for each of the seven characters of the value typed above.
  EXPECT_EQ(text_of(secret), "•••••••");
  // Both the drawn text and the edit state have to carry the secure mark.
  EXPECT_EQ(secret.text.get()->secure, 1);
  EXPECT_EQ(secret.props.get()->edit_state->secure, 1);
  EXPECT_EQ(by_key(rows, "variable-sensitive-1").props.get()->checked, 1);

  // Removing the first row moves the others up; a stale index changes nothing.
  press(rows, "variable-remove-0", s);
  ASSERT_EQ(s.provider_form.variables.size(), 2u);
  // The row that was at index 1 is now at index 0 and has kept its value.
  EXPECT_EQ(s.provider_form.variables[0].value.text.view(), "hunter2");
  // This tree was built with three rows, so its last remove button still means index 2. Only
  // indices 0 and 1 are left, and the press must not remove either.
  press(rows, "variable-remove-2", s);
  EXPECT_EQ(s.provider_form.variables.size(), 2u);
  // A lens has to return a reference even when its row is gone. For index 5 it gives a spare field
  // in the form, so a late edit touches no other row.
  EXPECT_EQ(&variable_value_lens(s, 5), &s.provider_form.orphan_field);
  El after = advanced_section(s);
  EXPECT_NE(find_key(after, "variable-value-1"), nullptr);
  EXPECT_EQ(find_key(after, "variable-value-2"), nullptr);
  // Asking for a row that does not exist gives an element without children.
  EXPECT_TRUE(variable_row(s.provider_form.variables, 7).children.empty());

  // A saved secret shows empty and masked with its own placeholder; unticking unmasks it.
  Provider p = provider("work", "Work", CodingAgentKind::Pi);
  // The entry arrives without its value and marked as sensitive and saved, so there is no secret
  // to show.
  p.environment = {{"API_KEY", "", true, true}};
  s.providers = std::vector<Provider>{p};
  open_provider_for_edit(s, "work");
  El saved = advanced_section(s);
  const El& key_value = by_key(saved, "variable-value-0");
  EXPECT_EQ(key_value.props.get()->edit_state->second_text.view(), "Saved · type to replace");
  EXPECT_EQ(key_value.props.get()->edit_state->secure, 1);
  press(saved, "variable-sensitive-0", s);
  const El unticked = advanced_section(s);
  const El& plain = by_key(unticked, "variable-value-0");
  EXPECT_EQ(plain.props.get()->edit_state->secure, 0);
  // The placeholder stays because unticking changes only how the row is treated; a value is still
  // saved for it.
  EXPECT_EQ(plain.props.get()->edit_state->second_text.view(), "Saved · type to replace");
}

TEST(ProviderEditor, TheScenesShowTheEditorOverTheTab) {
  for (const auto& sc : demo_scenes()) {
    if (sc.name != "provider-add" && sc.name != "provider-edit") continue;
    // Each scene gets a fresh state, so nothing carries over from one to the next.
    AppState s = new_app_state(0);
    sc.apply(s);
    El root = app_view(s);
    ASSERT_EQ(root.children.size(), 2u) << sc.name;
    EXPECT_NE(find_key(root.children[1], "provider-editor"), nullptr) << sc.name;
  }
}

}  // namespace
}  // namespace vantorell_test::view_provider_editor_test
