/*
 * Draws the dialog that adds or edits a provider from state.provider_form. An input is given both
 * the EditState to draw and a lens that finds an EditState in AppState, and the two must name the
 * same field or typing would land elsewhere. Presses go to handlers that change the state, and the
 * next build shows the result. The form's `editing` picks between the two modes, `saving` turns
 * the save button off and `error` adds an alert above the footer.
 */
#include "app/src/view/providers/editor.h"

#include <array>
#include <string>
#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/form_pieces.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/list_handlers.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "app/src/view/providers/editor_handlers.h"
#include "app/src/view/search_match.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// The common start of the editor's small buttons, without size, colours or handler. `label` is not
// drawn, so callers add their own text or icon; a caller may also replace the role afterwards, as
// the Sensitive checkbox does.
El pointing_button(El e, std::string k, std::string label) {
  e = key(std::move(e), std::move(k));
  e = zarn::el_role(std::move(e), "button");
  e = zarn::el_label(std::move(e), std::move(label));
  return pointing(zarn::el_focusable(std::move(e), true));
}

// One radio for each entry of kCodingAgentKinds, in that order; the one equal to the form's agent
// is checked.
El agent_picker(const ProviderForm& f) {
  El picker = key(gap(row(), 6), "agent-picker");
  // The group lets the arrow keys move among the radios, wrapping at the ends, as in the menus.
  picker = zarn::el_focus_group(zarn::el_role(std::move(picker), "radiogroup"), true);
  std::vector<El> radios;
  for (CodingAgentKind kind : kCodingAgentKinds) {
    const bool checked = kind == f.coding_agent;
    const std::string label(coding_agent_label(kind));
    El r = key(row(), "pick-" + std::string(coding_agent_name(kind)));
    r = zarn::el_role(std::move(r), "radio");
    r = zarn::el_label(std::move(r), label);
    r = zarn::el_checked(std::move(r), checked ? 1 : 0);
    r = pointing(zarn::el_focusable(std::move(r), true));
    r = center(pad_x(height(std::move(r), 30), 10));
    r = zarn::el_corner_radius(std::move(r), 8);
    // The checked radio gets a thin tint of the accent, at alpha 0.18, along with an accent
    // border; the others look like the text inputs.
    r = zarn::el_fill(std::move(r), checked ? pal(11, 0.18f) : pal(3));
    r = zarn::el_hover_fill(zarn::el_border(std::move(r), pal(checked ? 11 : 10), 1), pal(4));
    // `kind` is captured by value because the loop variable is gone by the time a press runs the
    // handler.
    r = zarn::el_on_press(std::move(r), app_handler([kind](AppState& s) { coding_agent_chosen(s, kind); }));
    radios.push_back(zarn::el_child(std::move(r), text(label, 13, 500, 20, pal(checked ? 6 : 7))));
  }
  return zarn::el_children(std::move(picker), std::move(radios));
}

// `variable` is the environment variable that the chosen folder sets; it appears in the hint and
// goes to the folder chooser's handler.
El config_folder_block(const ProviderForm& f, std::string_view variable) {
  // An owned copy, because the press handler keeps it after this call returns, when the text
  // behind a string_view might be gone.
  const std::string var(variable);
  // Every agent other than Codex gets the Claude text, so a further agent with a folder variable
  // would need its own case here.
  const char* placeholder = f.coding_agent == CodingAgentKind::Codex ? "~/.codex (default)" : "~/.claude (default)";
  // The hint below says what the folder does; a reader hears it with the field.
  El input = text_input_box(zarn::el_described_by(
      text_input({f.config_folder, config_folder_lens, "config-folder", placeholder, "Config folder"}), "folder-hint"));
  El choose = pointing_button(row(), "choose-folder", "Choose config folder");
  choose = center(gap(pad_x(height(std::move(choose), 34), 12), 6));
  choose = zarn::el_border(zarn::el_fill(zarn::el_corner_radius(std::move(choose), 8), pal(2)), pal(10), 1);
  choose = zarn::el_hover_fill(std::move(choose), pal(4));
  choose = zarn::el_on_press(std::move(choose), app_handler([var](AppState& s, zarn::Cx& cx) {
                               choose_config_folder_pressed(s, cx, var);
                             }));
  choose = zarn::el_children(std::move(choose), {zarn::el_text_color(zarn::icon_el(&kLucide_folder, 14), pal(7)),
                                                 text("Choose…", 13, 500, 20, pal(6))});
  El line = zarn::el_children(items_center(gap(width_pct(row(), 1), 8)), {std::move(input), std::move(choose)});
  // The hint's key must stay equal to the one the input passes to el_described_by, or the input
  // loses its description.
  return zarn::el_children(
      gap(width_pct(column(), 1), 4),
      {form_label("Config folder"), std::move(line),
       key(form_hint("Sets " + var + ", so this setup signs in separately. Empty uses the default folder."),
           "folder-hint")});
}

// Lays out the remove button, when editing, at the start and Cancel and Save at the end.
El footer(const ProviderForm& f) {
  std::vector<El> items;
  if (f.editing) {
    // A built-in provider is reset and any other is removed, but here only the wording differs:
    // both go through remove_provider_pressed with the id.
    const std::string t = f.editing->builtin ? "Reset to defaults…" : "Remove…";
    El remove = pointing_button(row(), "editor-remove", t);
    remove = center(pad_x(height(std::move(remove), 34), 8));
    remove = zarn::el_hover_fill(zarn::el_corner_radius(std::move(remove), 8), pal(4));
    // The handler holds its own copy of the id, so it does not depend on the form still being the
    // same when the press comes.
    remove = zarn::el_on_press(std::move(remove), app_handler([id = f.editing->id](AppState& s) {
                                 remove_provider_pressed(s, id);
                               }));
    items.push_back(zarn::el_child(std::move(remove), text(t, 13, 500, 20, pal(15))));
  }
  // The spacer is added in both modes, so Cancel and Save stay at the end even when there is no
  // remove button before them.
  items.push_back(flex(row(), 1));

  El cancel = button_frame("editor-cancel", "Cancel");
  cancel = zarn::el_border(zarn::el_fill(std::move(cancel), pal(2)), pal(10), 1);
  cancel = zarn::el_on_press(zarn::el_hover_fill(std::move(cancel), pal(4)), app_handler(editor_cancelled));
  items.push_back(zarn::el_child(std::move(cancel), text("Cancel", 13, 500, 20, pal(6))));

  // `saving` is tested first, so an edit being saved reads "Saving…" and not "Save".
  const std::string l = f.saving ? "Saving…" : f.editing ? "Save" : "Add";
  El save = height(button_frame("editor-save", l), 36);
  save = zarn::el_fill(std::move(save), pal(16, f.saving ? 0.6f : 1.0f));
  // While saving, the button has no press handler, takes no focus and is not the default action,
  // so neither a click nor Enter submits the form a second time. Cancel keeps its handler
  // throughout.
  if (f.saving) {
    save = zarn::el_focusable(std::move(save), false);
  } else {
    // The default button: Enter in any of the editor's inputs presses it.
    save = zarn::el_on_press(std::move(save), app_handler(provider_form_submitted));
    save = zarn::el_default_action(std::move(save), true);
  }
  items.push_back(zarn::el_child(std::move(save), text(l, 13, 500, 20, pal(17))));

  El inner = zarn::el_children(items_center(gap(width_pct(row(), 1), 8)), std::move(items));
  return zarn::el_child(pad(width_pct(row(), 1), 20, 20, 14, 14), std::move(inner));
}

// Names a row's controls so that they can be told apart when read aloud. A name typed as " API_KEY
// " gives "API_KEY"; a blank one in the row with index 0 gives "variable 1".
std::string row_label(const VariableRow& row, size_t i) {
  const std::string_view n = zarn::trim_white_space(row.name.text.view());
  return n.empty() ? "variable " + std::to_string(i + 1) : std::string(n);
}

}  // namespace

El variable_row(const std::vector<VariableRow>& rows, size_t i) {
  // An index past the end yields an empty element and not a read outside the vector.
  if (i >= rows.size()) return empty();
  const VariableRow& r = rows[i];
  const std::string label = row_label(r, i);
  // Keys are built from the index because names may be blank or repeated and change while being
  // typed. A key therefore stands for a position: once row 1 is removed, the former row 2 is drawn
  // under its keys.
  const std::string n = std::to_string(i);

  // The lenses capture the index and look the row up again when called. A reference to the row
  // could dangle once the vector of variables grows or shrinks.
  const EditLens name_lens = [i](AppState& s) -> zarn::EditState& { return variable_name_lens(s, i); };
  const EditLens value_lens = [i](AppState& s) -> zarn::EditState& { return variable_value_lens(s, i); };
  El name = text_input_box(text_input({r.name, name_lens, "variable-name-" + n, "NAME", "Variable name"}));
  El name_slot = zarn::el_child(width(row(), 150), std::move(name));

  // For a saved row the placeholder tells the user that a value is stored and that typing replaces
  // it.
  El value_input = text_input({r.value, value_lens, "variable-value-" + n, r.saved ? "Saved · type to replace" : "Value",
                               "Value of " + label});
  // Applied to the input itself, before text_input_box puts its frame around it.
  if (r.sensitive) value_input = el_secure(std::move(value_input));
  El value = text_input_box(std::move(value_input));

  El check = pointing_button(row(), "variable-sensitive-" + n, label + " is sensitive");
  // Replaces the button role set by pointing_button, so the checked state belongs to a checkbox.
  check = zarn::el_role(std::move(check), "checkbox");
  check = zarn::el_checked(std::move(check), r.sensitive ? 1 : 0);
  check = items_center(gap(height(std::move(check), 30), 6));
  check = zarn::el_on_press(std::move(check),
                            app_handler([i](AppState& s) { variable_sensitive_toggled(s, i); }));
  // There is no check mark: the accent fill and border alone show that the row is sensitive.
  El box = zarn::el_border(zarn::el_corner_radius(size(row(), 14, 14), 3), pal(r.sensitive ? 11 : 10), 1);
  if (r.sensitive) box = zarn::el_fill(std::move(box), pal(11));
  check = zarn::el_children(std::move(check), {std::move(box), text("Sensitive", 12, 400, 16, pal(7))});

  El remove = pointing_button(row(), "variable-remove-" + n, "Remove " + label);
  remove = center(size(std::move(remove), 28, 28));
  remove = zarn::el_hover_fill(zarn::el_corner_radius(std::move(remove), 8), pal(4));
  remove = zarn::el_on_press(std::move(remove), app_handler([i](AppState& s) { variable_removed(s, i); }));
  remove = zarn::el_child(std::move(remove), zarn::el_text_color(zarn::icon_el(&kLucide_x, 14), pal(8)));

  return zarn::el_children(items_center(gap(width_pct(row(), 1), 6)),
                           {std::move(name_slot), std::move(value), std::move(check), std::move(remove)});
}

// While closed, only the toggle is built. The fields' text lives in the form and not in the
// elements, so leaving the inputs out does not itself discard what was typed.
El advanced_section(const AppState& state) {
  const ProviderForm& f = state.provider_form;
  El toggle = pointing_button(row(), "advanced", "Advanced");
  toggle = items_center(gap(height(std::move(toggle), 28), 6));
  // The expanded state tells assistive technology what the chevron shows by its direction.
  toggle = zarn::el_expanded(zarn::el_on_press(std::move(toggle), app_handler(advanced_toggled)), f.advanced_open);
  toggle = zarn::el_children(
      std::move(toggle),
      {zarn::el_text_color(zarn::icon_el(f.advanced_open ? &kLucide_chevron_down : &kLucide_chevron_right, 14), pal(7)),
       text("Advanced", 13, 500, 20, pal(7))});

  std::vector<El> children;
  children.push_back(std::move(toggle));
  if (f.advanced_open) {
    // Used in the placeholder: a prefix "abc" makes the empty binary path box read "abc from
    // PATH".
    const std::string prefix(coding_agent_prefix(f.coding_agent));
    children.push_back(form_field("Binary path", text_input_box(text_input({f.binary_path, binary_path_lens,
                                                                            "binary-path", prefix + " from PATH",
                                                                            "Binary path"}))));
    children.push_back(form_field("Default model",
                                  text_input_box(text_input({f.default_model, default_model_lens, "default-model",
                                                             "The coding agent's default", "Default model"}))));
    children.push_back(form_label("Environment variables"));
    children.push_back(
        form_hint("Set over this computer's own environment. Sensitive values stay on this computer."));
    // The handlers of a row capture this index, so rows must be built with their true position in
    // f.variables, without skipping or reordering.
    for (size_t i = 0; i < f.variables.size(); ++i) children.push_back(variable_row(f.variables, i));
    El add = pointing_button(row(), "add-variable", "Add variable");
    add = items_center(gap(height(std::move(add), 28), 6));
    add = zarn::el_on_press(std::move(add), app_handler(variable_added));
    add = zarn::el_children(std::move(add), {zarn::el_text_color(zarn::icon_el(&kLucide_plus, 14), pal(12)),
                                             text("Add variable", 13, 500, 20, pal(12))});
    children.push_back(std::move(add));
  }
  return zarn::el_children(gap(width_pct(column(), 1), 10), std::move(children));
}

El provider_editor(const AppState& state) {
  const ProviderForm& f = state.provider_form;
  // In edit mode the title follows the name input, not the stored provider, so it changes as the
  // user types; "claude-work " with a trailing space gives "Edit claude-work".
  const std::string title =
      f.editing ? "Edit " + std::string(zarn::trim_white_space(f.name.text.view())) : "Add coding agent";

  std::vector<El> content;
  // The agent can be picked only while adding; the editor offers no way to change it for an
  // existing provider.
  if (!f.editing) content.push_back(form_field("Coding agent", agent_picker(f)));
  El name = zarn::el_described_by(text_input({f.name, provider_name_lens, "provider-name", "claude-work", "Name", true}),
                                  "name-hint");
  content.push_back(form_field("Name", text_input_box(std::move(name))));
  // This key is the one the name input refers to in el_described_by, so the two must change
  // together.
  content.push_back(key(form_hint("Used in prompts and pickers, e.g. claude-work."), "name-hint"));
  // An agent without a folder variable gets no folder block.
  if (const std::optional<std::string_view> var = config_folder_variable(f.coding_agent))
    content.push_back(config_folder_block(f, *var));
  content.push_back(advanced_section(state));

  El column_el = zarn::el_children(gap(width_pct(column(), 1), 12), std::move(content));
  El padded = zarn::el_child(pad(width_pct(column(), 1), 20, 20, 0, 8), std::move(column_el));
  // The body takes what the title, error and footer leave of the 440, and its minimum height of 0
  // lets it be shorter than its content and scroll. Without that, a long list of variables would
  // push the footer out of the dialog.
  El body = key(min_height(flex(width_pct(column(), 1), 1), 0), "editor-body");
  body = zarn::el_child(zarn::el_scroll(std::move(body), 0, 0, 2, 3), std::move(padded));

  El dialog = key(size(column(), 500, 440), "provider-editor");
  dialog = zarn::el_role(std::move(dialog), "dialog");
  dialog = zarn::el_label(std::move(dialog), title);
  dialog = el_add_menu_shadows(zarn::el_fill(zarn::el_corner_radius(std::move(dialog), 14), pal(2)));
  std::vector<El> parts;
  parts.push_back(pad(text(title, 15, 600, 22, pal(6)), 20, 20, 18, 10));
  parts.push_back(std::move(body));
  // The error sits between the scrolling body and the footer, so it stays in view however far the
  // fields are scrolled, and its alert role has it announced when it appears.
  if (f.error) {
    El err = key(pad(zarn::el_wrap(text(*f.error, 12, 400, 16, pal(15)), true), 20, 20, 6, 0), "editor-error");
    parts.push_back(zarn::el_role(std::move(err), "alert"));
  }
  parts.push_back(footer(f));
  dialog = zarn::el_children(std::move(dialog), std::move(parts));

  // The same dimmed backdrop as in dialog_frame, except that dismissing it runs editor_dismissed
  // and not overlay_closed.
  El scrim = key(row(), "scrim");
  scrim = center(height_pct(width_pct(absolute_top_left(std::move(scrim)), 1), 1));
  scrim = zarn::el_fill(std::move(scrim), {0, 0, 0, 0.45f});
  scrim = zarn::el_on_dismiss(std::move(scrim), app_handler(editor_dismissed));
  return zarn::el_child(std::move(scrim), std::move(dialog));
}

}  // namespace vantorell
