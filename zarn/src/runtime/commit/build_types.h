#pragma once
// What the frame turn asks of one build and what the root view is handed, apart from the
// build's retained state so that readers of the request need not read the whole record.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/el/caption.h"
#include "zarn/src/el/el.h"
#include "zarn/src/memo/keyed_list.h"
#include "zarn/src/runtime/commit/read_check_state.h"

namespace zarn {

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
  uint8_t reduce_motion = 0;  // the view should keep still: no loops, no travel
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
  uint8_t scroll_bar_mode = 1;  // 0 automatic, 1 while scrolling, 2 always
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

}  // namespace zarn
