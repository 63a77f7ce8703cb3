/*
 * Turns the agent, provider and set-up fields of AppState into the tab's elements, without
 * changing that state. One path lists agent kinds with the version found, the other lists
 * configured providers under a heading per kind; the count text picks between the same two sources
 * through providers_unsupported. In both lists an absent optional means the answer has not come
 * yet, which is shown differently from an answer that is empty or that the query filtered down to
 * nothing. Presses leave through the handlers attached to the two search-row buttons and through
 * the provider rows.
 */
#include "app/src/view/agents_tab.h"

#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/list_handlers.h"
#include "app/src/view/palette.h"
#include "app/src/view/providers/provider_row.h"
#include "app/src/view/search_match.h"
#include "app/src/view/tabs_panel.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// Shared by agent_kind_list and coding_agents_body, so waiting looks the same whichever list the
// daemon ends up supporting.
constexpr const char* kLookingTitle = "Looking for coding agents…";
constexpr const char* kLookingBody = "The daemon checks each one's --version.";

// The presence of a version is the only sign that a kind is installed; the dot, the detail line,
// the title colour and the trailing word all follow from it. The key is built from the short name,
// so it stays with its kind when the search filter removes other rows.
El kind_row(const MatchingKind& m) {
  const bool installed = m.version.has_value();
  const std::string short_name(coding_agent_short_name(m.kind));
  El r = key(items_center(gap(pad_x(height(width_pct(row(), 1), 52), 12), 12)), "agent-" + short_name);
  r = zarn::el_corner_radius(std::move(r), 8);
  El dot = status_dot(pal(installed ? 13 : 10));
  const std::string detail = installed ? short_name + " " + *m.version : short_name + " not found on PATH";
  El texts = min_width(flex(column(), 1), 0);
  texts = zarn::el_children(std::move(texts),
                            {text(std::string(coding_agent_label(m.kind)), 13, 500, 20, pal(installed ? 6 : 8)),
                             truncated(text(detail, 12, 400, 16, pal(8), Face::Mono))});
  El trailing = installed ? text("Ready", 12, 400, 16, pal(13)) : text("Not installed", 12, 400, 16, pal(8));
  return zarn::el_children(std::move(r), {std::move(dot), std::move(texts), std::move(trailing)});
}

// The switch has no default, which lets a compiler warn when a new step lacks a label. The return
// after it covers a value outside the enumerators, so control cannot run off the end.
const char* step_label(SetupStep s) {
  switch (s) {
    case SetupStep::Skill: return "skill";
    case SetupStep::Mcp: return "Vantorell tools";
    case SetupStep::Extension: return "pi extension";
  }
  return "skill";
}

El small_text(std::string s, size_t colour) { return text(std::move(s), 12, 400, 16, pal(colour)); }

// The conditions are independent rather than alternatives: a running set-up can show its progress
// line above the error or results still held in the state. The caller builds this card only when
// at least one of the three fields is set; otherwise it would be a title alone.
El setup_card(const AppState& state) {
  El card = key(gap(pad(width_pct(column(), 1), 12, 12, 12, 12), 4), "setup-card");
  card = zarn::el_border(zarn::el_corner_radius(std::move(card), 8), pal(9), 1);
  std::vector<El> lines;
  lines.push_back(text("Set up for Vantorell", 13, 500, 20, pal(6)));
  if (state.setup_busy)
    lines.push_back(zarn::el_wrap(
        small_text("Adding the vantorell skill and Vantorell tools to each coding agent…", 7), true));
  if (state.setup_error) lines.push_back(key(zarn::el_wrap(small_text(*state.setup_error, 14), true), "setup-error"));
  // Results that are present but empty mean the set-up answered and had no agent to work on.
  // Absent results add no line at all.
  if (state.setup_results && state.setup_results->empty())
    lines.push_back(
        key(small_text("No coding agent found. Install Claude Code, Codex, OpenCode or pi first.", 7), "setup-none"));
  if (state.setup_results)
    for (size_t i = 0; i < state.setup_results->size(); ++i) {
      // The index is part of the key because several results may be listed and each line needs a
      // key of its own.
      SetupLine line = setup_result_line((*state.setup_results)[i]);
      lines.push_back(key(zarn::el_wrap(small_text(std::move(line.text), line.warning ? 14 : 7), true),
                          "setup-result-" + std::to_string(i)));
    }
  return margin_bottom(zarn::el_children(std::move(card), std::move(lines)), 6);
}

El group_header(CodingAgentKind kind) {
  El h = text(std::string(coding_agent_label(kind)), 12, 400, 16, pal(8));
  h = key(zarn::el_role(truncated(std::move(h)), "heading"), "group-" + std::string(coding_agent_name(kind)));
  return pad(std::move(h), 12, 12, 10, 4);
}

}  // namespace

// Sorts the step outcomes into changes and problems, then writes changes first whatever the order
// of the steps. For names {"A", "B"} with the skill installed and the tools failing with reason
// "no access", the text is "A, B — skill added, Vantorell tools: no access" and warning is true.
SetupLine setup_result_line(const SetupResult& result) {
  std::vector<std::string> changes, problems;
  for (const SetupStepResult& s : result.steps) {
    const std::string label = step_label(s.step);
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          // An up-to-date step adds nothing. The last branch takes every remaining outcome as a
          // problem and reads its reason, so a new outcome type without that member fails to
          // compile here until it gets its own branch.
          if constexpr (std::is_same_v<T, SetupOutcome::Installed>) changes.push_back(label + " added");
          else if constexpr (std::is_same_v<T, SetupOutcome::Updated>) changes.push_back(label + " updated");
          else if constexpr (std::is_same_v<T, SetupOutcome::UpToDate>) {}
          else problems.push_back(label + ": " + o.reason);
        },
        s.outcome.v);
  }
  // The comma depends on whether the output already holds text, not on the position in the list.
  // That lets the changes and the problems be appended by two calls and still read as one list.
  auto join = [](const std::vector<std::string>& parts, std::string& out) {
    for (const std::string& p : parts) {
      if (!out.empty()) out += ", ";
      out += p;
    }
  };
  std::string names;
  join(result.names, names);
  std::string summary;
  join(changes, summary);
  join(problems, summary);
  // Reached when no step changed anything or failed, which includes a result with no steps.
  if (summary.empty()) summary = "up to date";
  return SetupLine{names + " — " + summary, !problems.empty()};
}

// Counts what the query leaves visible, not the whole list. Without provider support only matching
// kinds with a version count: three matches, two of them installed, give "Found (2)". Otherwise
// the providers in all matching groups are added up, so groups of one and two give "3 set up".
std::string agents_count_text(const AppState& state, std::string_view query) {
  size_t n = 0;
  if (state.providers_unsupported) {
    for (const MatchingKind& m : matching_agent_kinds(state, query)) n += m.version ? 1 : 0;
    return "Found (" + std::to_string(n) + ")";
  }
  for (const ProviderGroup& g : matching_provider_groups(state, query)) n += g.providers.size();
  return std::to_string(n) + " set up";
}

// Kinds that are not installed still get a row here, although agents_count_text leaves them out of
// its number.
El agent_kind_list(const AppState& state, std::string_view query) {
  if (!state.agents) return empty_state(kLookingTitle, kLookingBody);
  const std::vector<MatchingKind> kinds = matching_agent_kinds(state, query);
  if (kinds.empty()) return empty_state("No coding agents match", "Try another word.");
  std::vector<El> rows;
  for (const MatchingKind& m : kinds) rows.push_back(kind_row(m));
  return zarn::el_children(gap(width_pct(column(), 1), 2), std::move(rows));
}

// The set-up card and the error notice are added before the list is looked at, so they stay
// visible when there are no providers or the search matches none.
El coding_agents_body(const AppState& state, std::string_view query) {
  if (!state.providers) return empty_state(kLookingTitle, kLookingBody);
  std::vector<El> children;
  if (state.setup_results || state.setup_error || state.setup_busy) children.push_back(setup_card(state));
  if (state.provider_error)
    children.push_back(key(pad(zarn::el_wrap(small_text(*state.provider_error, 14), true), 12, 12, 6, 6),
                           "provider-notice"));
  // An empty provider list is told apart from an unsuccessful search: the first suggests
  // installing or adding an agent, the second another word. The query is not consulted in the
  // first case.
  if (state.providers->empty()) {
    children.push_back(
        empty_state("No coding agents found", "Install Claude Code, Codex, OpenCode or pi, or add one with its binary path."));
  } else {
    const std::vector<ProviderGroup> groups = matching_provider_groups(state, query);
    if (groups.empty()) children.push_back(empty_state("No coding agents match", "Try another word."));
    for (const ProviderGroup& g : groups) {
      children.push_back(group_header(g.kind));
      for (const Provider* p : g.providers) children.push_back(provider_row(state.provider_in_flight, *p));
    }
  }
  return zarn::el_children(key(gap(width_pct(column(), 1), 2), "providers"), std::move(children));
}

// While a set-up runs, its button keeps its place but loses focus, its pointer cursor and its
// press handler, so a second run cannot be started from it. The add button does not depend on
// setup_busy and stays usable.
std::vector<El> agents_search_buttons(const AppState& state) {
  const bool busy = state.setup_busy;
  El setup = key(row(), "setup-coding-agents");
  setup = zarn::el_role(std::move(setup), "button");
  setup = zarn::el_label(std::move(setup), "Set up coding agents for Vantorell");
  setup = zarn::el_tooltip(std::move(setup), "Add the vantorell skill and Vantorell tools to every coding agent here");
  setup = zarn::el_focusable(std::move(setup), !busy);
  setup = items_center(pad_x(height(std::move(setup), 30), 10));
  setup = zarn::el_fill(zarn::el_corner_radius(std::move(setup), 8), pal(16, busy ? 0.6f : 1.0f));
  if (!busy) setup = pointing(zarn::el_on_press(std::move(setup), app_handler(setup_agents_pressed)));
  setup = zarn::el_child(std::move(setup), text(busy ? "Setting up…" : "Set up all", 13, 500, 20, pal(17)));

  El add = key(row(), "add-provider");
  add = zarn::el_role(std::move(add), "button");
  add = zarn::el_label(std::move(add), "Add coding agent");
  add = zarn::el_tooltip(std::move(add), "Add coding agent");
  add = zarn::el_focusable(std::move(add), true);
  add = items_center(gap(pad_x(height(std::move(add), 30), 10), 6));
  add = zarn::el_border(zarn::el_corner_radius(std::move(add), 8), pal(10), 1);
  add = pointing(zarn::el_hover_fill(std::move(add), pal(4)));
  add = zarn::el_on_press(std::move(add), app_handler(add_provider_pressed));
  add = zarn::el_children(std::move(add), {zarn::el_text_color(zarn::icon_el(&kLucide_plus, 14), pal(7)),
                                           text("Add", 13, 500, 20, pal(6))});
  std::vector<El> out;
  out.push_back(std::move(setup));
  out.push_back(std::move(add));
  return out;
}

}  // namespace vantorell
