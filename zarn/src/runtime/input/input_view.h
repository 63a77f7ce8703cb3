#pragma once
// What input reads and changes of a window's runtime between commits: the build's state (table,
// scroll, fields outside the table), the input state, the motion scene, the last frame's paint
// and hit regions, focus beside the focus state, the selection, the handlers' state and effects,
// and the runtime services input calls (its tables now, the selection, the clock, the tooltip).
// One is made for each call from the runtime; it holds no state of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/handler_state.h"
#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

namespace motion {
struct MotionScene;
}
struct BuildRequest;
struct ContentPaint;
struct ElementRecord;
struct ClipboardPending;
struct FileDialogs;
struct FrameOutputs;
struct GeometryMotionView;
struct InputState;
struct InputTables;
struct RuntimeBuildState;
struct ScrollTables;
struct SelectionView;
struct SummaryFlags;
struct TitlebarTracker;

struct CommittedElement {
  uint32_t index = 0;  // in the committed table
  const ElementRecord* parts = nullptr;
};

struct InputView {
  RuntimeBuildState& build;
  const BuildRequest& request;
  InputState& input;
  motion::MotionScene& scene;
  const uint8_t& reduced_motion;
  const FrameOutputs& frame;
  const ContentPaint* content = nullptr;  // the last frame's text paint
  // What the last paint drew, when there was one: its elements' node ids and visibility.
  const std::vector<uint64_t>* painted_nodes = nullptr;
  const std::vector<uint8_t>* painted_visible = nullptr;
  const std::vector<float>& painted_opacity;
  std::span<const uint8_t> exit_mask;  // this frame's, when it stands for the table
  const HandlerState& state;           // the application's own, for the fields' owners
  const CrossSelection& selection;
  const double& now;  // the turn's time, runtime seconds
  std::vector<double>& deadlines;
  std::optional<uint64_t>& link_focus;
  const uint8_t& full_keyboard_access;
  uint32_t& caret_painted;
  bool& ime_reset;
  bool& caret_reveal_requested;
  bool& rebuild_needed;
  TurnEffects& effects;  // of handlers that run outside a turn
  ClipboardPending& clipboard;
  TitlebarTracker& titlebar;
  FileDialogs& file_dialogs;
  std::function<InputTables()> tables;  // what input reads now, for hit tests and handlers
  std::function<ScrollTables()> scroll_tables;
  std::function<SelectionView()> selection_view;
  std::function<GeometryMotionView()> geometry_motion;
  std::function<double()> clock_now;  // input is stamped when it comes
  std::function<void(std::optional<Point> press)> tooltip_input;
  // After every focus move: the playground learns whether one of its slots holds the keys.
  std::function<void()> focus_moved;
  // In a commit, whose build has taken the committed table's paths: the element of that table a
  // path names, with the record its parts stand in now.
  std::function<std::optional<CommittedElement>(std::string_view key)> committed_element;
  // The commit's summary of the table, while it holds for it (else null): walks over the whole
  // table for what it has none of are passed over.
  std::function<const SummaryFlags*()> committed_summary;
};

}  // namespace zarn
