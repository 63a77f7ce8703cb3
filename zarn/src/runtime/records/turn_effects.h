#pragma once
// The outcome of handler runs: every run (an element handler, a key handler, a focus move, a menu
// or dialog answer, an application callback) gets a fresh record in its handler context and
// writes what it wants done into it; `turn_effects_merge` folds it into the turn's accumulator,
// which the frame turn, the commit driver, scrolling and the window host read afterwards. One
// record for the whole framework: lists keep every request in handler order, flags accumulate,
// and single-valued requests are won by the later handler, each by the rule beside it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/clipboard/content.h"
#include "zarn/src/platform/url_request.h"
#include "zarn/src/runtime/elements/query.h"
#include "zarn/src/keys/key.h"
#include "zarn-base/src/monotonic_clock.h"

namespace zarn {

struct PopupMenuRequest;   // a pop-up menu a handler asked for
struct FileDialogCall;     // a dialog request with the callback that waits for its answer
struct ClipboardRead;      // a clipboard read with the callback that waits for it
struct SelectionRequest;   // a selection a handler asked for
struct StageEvent;         // a record a playground story hands to its stage
struct RewindTape;         // a recording of painted motion a tool scrubs through

struct SpringPair {
  float duration = 0;  // seconds
  float bounce = 0;
};

// Scroll the element into view.
struct RevealRequest {
  std::string key_path;
  std::optional<float> x;
  std::optional<float> y;
  bool animate = true;
  std::optional<SpringPair> spring;
  uint8_t kind = 0;
  bool center = false;  // into the middle of its viewport rather than by the least move
};

// Scroll the element's viewport to an offset per axis, or the element to the viewport's top.
struct ScrollToRequest {
  std::string key_path;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> top_margin;
  uint8_t flags = 0;
};

struct BottomRequest {
  std::string key_path;
  bool animate = true;
};

struct PageScrollRequest {
  std::string key_path;
  int32_t pages = 0;
};

// Fly the present text (or element) named by `source` towards `target` after the commit.
struct FlightRequest {
  std::string source;
  std::string target;
};

// A request to the window host after the turn (the application's and the playground's keys).
struct AppRequest {
  uint32_t kind = 0;
  uint64_t value = 0;
};

struct FocusKeyRequest {
  std::string key_path;
  bool visible = false;
  bool reveal = false;
};

// Words for the screen reader to say without moving focus.
struct Announcement {
  std::string text;
  uint8_t kind = 0;  // 0 polite (after what it is saying), 1 assertive (at once)
};

// The window's size, optionally animated. A sized request replaces what is held; a request
// without a size keeps it and only adds its sticky flag.
struct WindowGeometryRequest {
  bool sized = false;
  float width = 0;
  float height = 0;
  std::optional<SpringPair> spring;
  bool animate = false;
  bool sticky = false;
};

// The transition the commit of this outcome uses for its changes.
struct TransitionOverride {
  SpringPair layout;
  std::optional<SpringPair> colour;
};

// The rebuild hint's two flags in their stored form: 0 none, 1 first only, 3 second only, 2 both.
// First: the commit of this outcome does not animate geometry. Second: the commit may not take its
// shortcut for an unchanged tree.
namespace rebuild_hint {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kFirst = 1;
inline constexpr uint8_t kBoth = 2;
inline constexpr uint8_t kSecond = 3;
inline bool first(uint8_t h) { return h == kFirst || h == kBoth; }
inline bool second(uint8_t h) { return h == kSecond || h == kBoth; }
inline uint8_t make(bool f, bool s) { return f ? (s ? kBoth : kFirst) : (s ? kSecond : kNone); }
inline uint8_t merge(uint8_t a, uint8_t b) { return make(first(a) || first(b), second(a) || second(b)); }
inline uint8_t set_first(uint8_t h, bool on) { return make(on, second(h)); }
}  // namespace rebuild_hint

// What the window does after the turn: none, close (hide) the window, quit, quit and start again.
inline constexpr uint8_t kWindowRequestNone = 255;
inline constexpr uint8_t kWindowRequestClose = 0;
inline constexpr uint8_t kWindowRequestQuit = 1;
inline constexpr uint8_t kWindowRequestRestart = 2;

// Two requests meet: the larger code wins, none counting as nothing, so a close never swallows a
// quit and a quit never swallows a restart.
inline uint8_t merge_window_request(uint8_t pending, uint8_t incoming) {
  if (pending == kWindowRequestNone) return incoming;
  if (incoming == kWindowRequestNone) return pending;
  return pending > incoming ? pending : incoming;
}

// A value a handler traces under a label, for a tool that watches the run.
struct TracedValue {
  std::string label;
  float value = 0;
  bool operator==(const TracedValue&) const = default;
};

struct TurnEffects {
  TurnEffects();
  ~TurnEffects();
  TurnEffects(const TurnEffects&);
  TurnEffects& operator=(const TurnEffects&);
  TurnEffects(TurnEffects&&) noexcept;
  TurnEffects& operator=(TurnEffects&&) noexcept;

  // Lists, appended in handler order.
  std::vector<RevealRequest> reveals;
  std::vector<ScrollToRequest> scroll_to_requests;
  std::vector<BottomRequest> bottom_requests;
  std::vector<PageScrollRequest> page_scroll_requests;
  std::vector<FlightRequest> text_flights;
  std::vector<FlightRequest> element_flights;
  std::vector<Nanos> wakeups;  // run a turn again after these durations
  std::vector<UrlRequest> urls;  // pages to open when the turn ends
  std::vector<AppRequest> app_requests;
  std::vector<KeyEvent> queued_keys;
  std::vector<std::string> invalidate_keys;
  std::vector<std::string> forget_keys;  // what the runtime keeps for these keys goes
  std::vector<std::string> anchor_keys;  // elements the coming commit keeps in place
  std::vector<std::shared_ptr<StageEvent>> stage_events;
  std::vector<std::shared_ptr<PopupMenuRequest>> popup_menu_requests;
  std::vector<std::shared_ptr<FileDialogCall>> file_dialog_requests;
  std::vector<std::shared_ptr<ClipboardRead>> clipboard_reads;
  std::vector<std::string> trace_lines;  // input trace lines of the run, for the trace log
  std::vector<std::string> trace_marks;  // only while a tool watches marks
  std::vector<TracedValue> traced_values;
  std::vector<ElementQuery> element_queries;  // answered through their callbacks next turn

  // Flags, ORed.
  bool minimize_request = false;
  bool toggle_maximize = false;
  bool toggle_fullscreen = false;
  bool paste_request = false;
  bool blur_request = false;
  bool relayout_only = false;
  bool resize_relayout_only = false;
  bool no_input_commit = false;
  bool end_hint = false;
  bool pending_flag_request = false;

  // Single values.
  std::optional<ClipboardWrite> clipboard_write;  // replaced by a later write
  bool clipboard_clear = false;                   // cancels earlier numbered writes, then ORed
  uint8_t window_request = kWindowRequestNone;    // merge_window_request
  uint8_t text_render_mode = 255;                 // replaced unless 255 (none)
  uint8_t dark_appearance = 2;                    // replaced unless 2 (none)
  // 0 animate; 1 a playground story handed records over, 2 the window has to settle: the
  // commit and the frame's scroll requests jump. The larger wins.
  uint8_t layout_level = 0;
  uint8_t rebuild_hint = rebuild_hint::kNone;     // flags ORed
  std::optional<std::pair<std::string, std::string>> font_families;  // replaced when present
  std::optional<FocusKeyRequest> focus_key_request;                  // replaced when present
  std::optional<std::string> window_title;                           // replaced when present
  std::optional<Announcement> announcement;                          // replaced when present
  std::optional<bool> help_list;  // every help text listed instead of one bubble; replaced when present
  std::optional<TransitionOverride> transition_request;              // replaced when present
  std::optional<std::vector<float>> pending_value_request;           // replaced when present
  std::optional<Nanos> drag_repeat_delay;                            // replaced when present
  // Replaced when present, together with whether it came from a selection-change handler.
  std::shared_ptr<const SelectionRequest> selection_request;
  bool selection_request_from_change = false;
  std::optional<WindowGeometryRequest> window_geometry;
  // Replaced when present: the tape the runtime records into from then on (none: stop recording).
  std::optional<std::shared_ptr<RewindTape>> rewind_tape;

  // The run's own context; never merged.
  bool no_rebuild = false;  // the handler asks that its call not count as a state change
  bool repeat = false;      // the input behind the run is an auto-repeat
  bool drag_out_flag = false;
  // While a file-drop handler runs: the pointer in the element's own and in window coordinates.
  std::optional<std::array<float, 4>> drop_point;
  uint32_t event_input_state = 0;
  double handler_time = 0;  // seconds since the runtime started
};

// Folds one run's record into the accumulator; the item is consumed.
void turn_effects_merge(TurnEffects& into, TurnEffects&& item);

inline void raise_window_request(TurnEffects& effects, uint8_t code) {
  effects.window_request = merge_window_request(effects.window_request, code);
}

// Whether the record asks for nothing (its run context aside).
bool turn_effects_empty(const TurnEffects& e);

}  // namespace zarn
