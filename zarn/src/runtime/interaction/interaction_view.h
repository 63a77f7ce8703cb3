#pragma once
// What the turn's small services read and change of a window's runtime: input, the build state
// with its request, the telemetry tracker, the clipboard work and the effects gathered outside
// turns, the change and frame flags, the host's finished drag, where opened URLs go, the
// application state, and the clock, input tables, focus moves, dispatch, scroll passes and
// selection it calls. One is made for each call from the runtime; it holds no state of its own.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct BuildRequest;
struct ClipboardPending;
struct FinishedDrag;
struct HandlerState;
struct InputState;
struct InputTables;
struct Interaction;
struct InteractionTracker;
struct RuntimeBuildState;
struct ScrollPassView;
struct SelectionView;
struct TurnEffects;

struct InteractionView {
  InputState& input;
  const RuntimeBuildState& build;
  BuildRequest& request;
  InteractionTracker& telemetry;
  ClipboardPending& clipboard;
  TurnEffects& effects;  // gathered by handlers that ran outside a turn
  bool& rebuild_needed;
  bool& frame_request_pending;
  bool& caret_reveal_requested;
  std::optional<FinishedDrag>& finished_drag;
  bool opens_urls = false;
  std::vector<std::string>& opened_urls;
  const HandlerState& state;  // the running application's
  std::function<double()> clock_now;          // runtime seconds now
  std::function<InputTables()> input_tables;  // what input reads now
  std::function<bool(std::optional<std::string> target, bool visible)> move_focus;
  std::function<bool(Interaction, TurnEffects&)> dispatch;  // to the element handlers
  std::function<ScrollPassView()> scroll_pass;
  std::function<SelectionView()> selection;
};

}  // namespace zarn
