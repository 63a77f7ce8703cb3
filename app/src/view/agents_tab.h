#pragma once
// The Coding agents tab: the agents the daemon found (when it has no providers), or the
// set-up card, the provider notice and the providers grouped by agent; and the two buttons the
// tab adds to the search row.
#include <string>
#include <vector>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

// The list of the four kinds with what the daemon found, for a daemon without providers.
zarn::El agent_kind_list(const AppState& state, std::string_view query);
zarn::El coding_agents_body(const AppState& state, std::string_view query);
// "Set up all" and "Add coding agent", in that order.
std::vector<zarn::El> agents_search_buttons(const AppState& state);
// The count beside the search field on this tab.
std::string agents_count_text(const AppState& state, std::string_view query);

// "{names} — {summary}" of one set-up answer, and whether it holds a problem.
struct SetupLine {
  std::string text;
  bool warning = false;
};
SetupLine setup_result_line(const SetupResult& result);

}  // namespace vantorell
