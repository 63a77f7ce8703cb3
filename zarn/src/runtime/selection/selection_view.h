#pragma once
// What selection reads and changes of a window's runtime: the element table with its virtual
// lists and scroll state, the motion scene, the last frame's exit mask, boxes and text paint,
// focus, pointer and the input trace, and the selection with its listeners. One is made for
// each call from the runtime; it holds no state of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

namespace motion {
struct MotionScene;
}
struct BuildRequest;
struct ContentPaint;
struct ElementBox;
struct ElementRecord;
struct HandlerState;
struct FocusState;
struct InputTrace;
struct InputTables;
struct ModalScope;
struct PointerState;
struct ScrollRuntime;
struct SelectionListenState;
struct VirtualListState;

struct SelectionView {
  const std::vector<ElementRecord>& elements;
  std::unordered_map<std::string, VirtualListState>& lists;
  const ScrollRuntime& scroll;
  const BuildRequest& request;
  const HandlerState& state;
  const motion::MotionScene& scene;
  std::span<const uint8_t> exit_mask;                // this frame's, when it stands for the table
  std::span<const std::optional<ElementBox>> boxes;  // likewise
  const ContentPaint* content = nullptr;             // the last frame's text paint
  FocusState& focus;
  PointerState& pointer;
  InputTrace& trace;
  const ModalScope& modal;
  const std::optional<uint64_t>& link_focus;
  CrossSelection& selection;
  uint64_t& selection_revision;
  SelectionListenState& selection_listen;
  uint64_t commit_count = 0;
  std::function<InputTables()> input_tables;  // what input reads now, for hit tests
};

}  // namespace zarn
