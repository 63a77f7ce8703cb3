#pragma once
// What a build works from: the runtime's build-side state (kept across frames) and the per-build
// inputs the passes share; the request of one build is in build_types.h.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/el/caption.h"
#include "zarn/src/el/el.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/memo/keyed_list.h"
#include "zarn/src/runtime/commit/read_check_state.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

struct TextState;

// The runtime's fields that the build reads and writes, kept across frames.
struct RuntimeBuildState {
  RuntimeBuildState();
  ~RuntimeBuildState();
  RuntimeBuildState(const RuntimeBuildState&) = delete;
  RuntimeBuildState& operator=(const RuntimeBuildState&) = delete;
  RuntimeBuildState(RuntimeBuildState&&) noexcept;
  RuntimeBuildState& operator=(RuntimeBuildState&&) noexcept;

  std::vector<ElementRecord> elements;  // the table of the last commit
  std::vector<ElementRecord> spare;     // emptied and refilled by every pass
  layout::LayoutStore layout;
  StableIds ids;  // the one key path -> stable id map and its counter
  IdIndex id_index;  // stable id -> index in `elements`
  IdIndex spare_index;  // the index before, its entries refilled by a build
  std::vector<uint64_t> placed_ids;  // the ids a full flatten noted, its room kept for the next
  MemoStore memo;
  ScrollRuntime scroll;  // the one scroll state of the window; the build reads its viewports
  VirtualLists lists;  // by the list element's key path
  std::unordered_set<std::string> off_window_keys;
  std::unordered_map<std::string, EditState> subtree_scan;  // edit states of rows outside windows
  std::optional<std::vector<std::string>> diagnostics;  // present: warnings are collected
  std::vector<KeyedRegistration> keyed;
  ViewOutput view_output;
  TruncationCache truncation;
  std::unordered_set<uint64_t> edited_text_keys;  // texts changed by a small edit, for the sweep
  uint32_t frame_counter = 0;
  TextState* text = nullptr;  // the runtime's text context; none: texts measure empty

  // The route choice.
  uint8_t reuse_once = 0;     // the turn changed nothing that needs the view
  uint8_t reuse_blocked = 0;
  float last_scale = std::numeric_limits<float>::quiet_NaN();
  uint8_t last_style_context = 2;  // 2: no commit yet
  uint8_t style_context = 0;
  uint8_t viewport_changed = 0;
  uint64_t commit_table_len = 0;  // the live elements of the last commit, leaving ones excluded
  // Elements that left the tree and stay behind the live ones while they exit. They have no
  // layout node and a frozen rectangle; the reuse routes never run over them.
  uint64_t leaving_records = 0;
  uint64_t commit_count = 0;
  uint8_t returned_view_byte = 0;
};

// The build modes of the passes: the first pass, the repeats, and the late repeats.
inline constexpr uint8_t kBuildFirst = 0;
inline constexpr uint8_t kBuildRepeat = 1;
inline constexpr uint8_t kBuildLate = 2;

// What the passes of one build share.
struct BuildInputs {
  RuntimeBuildState* rt = nullptr;
  const BuildRequest* req = nullptr;
  uint8_t build_mode = kBuildFirst;
  uint8_t pass = 1;
  bool reuse_permitted = false;
  uint8_t pre_pass = 0;
  uint8_t returned_view_byte = 0;
  uint64_t measure_generation = 0;
  // The last allowed pass keeps every list's window, so that it settles.
  bool keep_windows = false;
  std::vector<KeyedRegistration> keyed;
  ViewOutput view_output;
  uint8_t result_flag = 0;

  std::span<ElementRecord> previous() const { return rt->elements; }
};

}  // namespace zarn
