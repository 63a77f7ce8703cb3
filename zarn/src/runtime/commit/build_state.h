#pragma once
// What a build works from: the runtime's build-side state (kept across frames), the request the
// frame turn makes for one build, and the per-build inputs the passes share.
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
#include "zarn-layout/src/store.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/el/caption.h"
#include "zarn/src/el/el.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/memo/keyed_list.h"
#include "zarn/src/runtime/layout_read/read_check.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

struct TextState;

// The part of the view context that outlives the build.
struct ViewOutput {
  std::optional<Color> foreground;  // inherited by every element's text and icons
  uint8_t follow_caret = 0;         // the view read the caret: a caret move builds it again
};

// The context handed to the root view.
struct ViewCx {
  ViewOutput output;
  std::optional<float> caption_height;
  std::optional<std::array<float, 3>> caption_region;
  float scale = 1.0f;
  uint8_t dark = 0;
  std::vector<KeyedRegistration> keyed;
  std::optional<Color> caption_color;
  float chrome[4] = {0, 0, 0, 0};
  float view_factor = 1.0f;
  float zoom_request = 1.0f;
  // The focused field's caret (x, y, width, height) as the last commit placed it.
  std::optional<std::array<float, 4>> caret;
  uint8_t view_byte = 0;
  uint8_t returned_view_byte = 0;
  uint8_t result_flag = 0;
  // Layout reads: what the last commit stored for the views, and the targets this build read.
  std::shared_ptr<const LayoutReadStore> layout_reads;
  std::vector<LayoutReadWatch> watches;
};

// The rectangle last stored for a target (a key path, or a window target), as the view may read
// it while it builds; registers a watch, so that the commit builds again when it moved.
std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name);
// The same, with the view's own test of when a move is no move (asked with the old rectangle
// first; true: the same).
std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name, LayoutReadSame same);
std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name, LayoutReadSameShared same);

// The focused field's caret, for a view that places something beside it; the view is built
// again whenever the caret moves.
std::optional<std::array<float, 4>> view_caret(ViewCx& cx);

using RootView = std::function<El(void* state, ViewCx& cx)>;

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
  std::unordered_map<uint64_t, uint32_t> id_index;  // stable id -> index in `elements`
  std::unordered_map<uint64_t, uint32_t> spare_index;  // the index before, its entries refilled by a build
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

// What the frame turn asks of one build.
struct BuildRequest {
  void* state = nullptr;
  RootView root_view;
  float viewport_w = 0.0f;
  float viewport_h = 0.0f;
  float scale = 1.0f;
  float zoom = 1.0f;
  float view_factor = 1.0f;
  uint8_t dark = 0;
  uint64_t appearance_light[4] = {0, 0, 0, 0};
  uint64_t appearance_dark[4] = {0, 0, 0, 0};
  float chrome[4] = {0, 0, 0, 0};  // in runtime units; divided by the zoom for the views
  uint8_t view_byte = 0;
  bool auto_height = false;
  CaptionState caption;
  std::optional<std::string> retained_key_path;
  // The turn's build options as the measure pass reads them: a = the commit only lays out again
  // (`relayout_only`), b = its instant level (2 or 3: stick-to-end viewports follow their end,
  // no reuse route, every list measured again).
  uint8_t hint_a = 0;
  uint8_t hint_b = 0;
  bool realise_all = false;  // every row of every virtual list is realised
  std::shared_ptr<const LayoutReadStore> layout_reads;  // what views read; none: nothing stored
  std::optional<std::array<float, 4>> caret;  // the focused field's caret, for the views
  // Right before a view runs: the stored reads read again from the committed table, which the
  // view then reads (unset: `layout_reads` as they are).
  std::function<std::shared_ptr<const LayoutReadStore>()> layout_reads_refresh;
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
