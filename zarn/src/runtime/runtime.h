#pragma once
// One window's runtime: the retained state of its view (the element table, layout, stable ids,
// scroll, motion scene, focus and selection), its input queue, its clocks and timers, the
// application state it shows with the callbacks that change it, and the change flags that say
// what the next commit has to redo. Everything that happens to the window between two paints
// happens in one frame turn on it, on the UI thread; only `live_latch`'s notifier is written
// by other threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/el/tooltip_style.h"
#include "zarn/src/clipboard/requests.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/elements/queries.h"
#include "zarn/src/runtime/frame_end/frame_state.h"
#include "zarn/src/runtime/frame_end/frame_view.h"
#include "zarn/src/runtime/frame_end/live_tick.h"
#include "zarn/src/runtime/records/hit_regions.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/input_view.h"
#include "zarn/src/runtime/dispatch/dispatch_view.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/focus_repair.h"
#include "zarn/src/runtime/input/frame_outputs.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/runtime/interaction/host_drags.h"
#include "zarn/src/runtime/interaction/interaction_view.h"
#include "zarn/src/runtime/layout_read/read_back_view.h"
#include "zarn/src/runtime/layout_read/read_check.h"
#include "zarn/src/runtime/layout_read/settle_view.h"
#include "zarn/src/runtime/elements/live_latch.h"
#include "zarn/src/runtime/element_motion/geometry_motion_view.h"
#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/runtime/playground_state/playground_view.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/popup/popup_view.h"
#include "zarn/src/runtime/scroll/scroll_pass_view.h"
#include "zarn/src/runtime/selection/listen_state.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/runtime/records/selection_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/window_requests.h"
#include "zarn/src/telemetry/commit_causes.h"
#include "zarn/src/telemetry/frame.h"

namespace zarn {

// A frame the window host holds back: 1 held (with the runtime time it was held at), 2 held and
// seen by a turn in which no deadline was due (that turn skips the controller), 0 idle.
struct HeldFrame {
  uint64_t state = 0;
  double time = 0;
};

inline constexpr uint64_t kCaretSteady = 0;
inline constexpr uint64_t kCaretBlinking = 1;
inline constexpr uint64_t kCaretNone = 2;

// The text caret's blink. The text paint arms it whenever the caret moves (steady for a second)
// and leaves wake requests and change counts in it; the turn advances it.
struct CaretBlink {
  uint64_t phase = kCaretNone;
  uint64_t id = 0;
  double steady_until = 0;  // runtime seconds
  bool wake = false;
  double wake_time = 0;
  uint64_t changes = 0;
  std::string text_key;  // the caret's text, as the text paint names it
};

// Pulls the animation clock forward so that it reaches `target` (animation seconds) by `until`
// (runtime seconds).
struct MotionSeek {
  double until = 0;
  double target = 0;
};

// Consecutive turns in which a settling virtual list still asked for a commit.
struct SettleFrames {
  uint16_t active = 0;
  uint16_t count = 0;
};

// The per-turn controller of the application: true when it changed the state.
using TurnController = std::function<bool(Cx&, double now)>;

// Why the last turn wants another frame, beside what the frame update reports in the low byte.
namespace frame_reason {
inline constexpr uint16_t kLive = 0x100;      // live values want more frames
inline constexpr uint16_t kSettling = 0x200;  // a virtual list is settling
}  // namespace frame_reason

// At most this many catch-up turns run in one call under the virtual clock; what is left of the
// step runs as the call's final turn.
inline constexpr uint32_t kMaxCatchUpTurns = 64;

// The accent colours in linear light: light (#007AFF), dark (#0A84FF), and the two at half alpha.
inline constexpr std::array<Color, 4> kAccentColors = {Color{0, 0.194618f, 1, 1}, Color{0.003035f, 0.230740f, 1, 1},
                                                       Color{0, 0.194618f, 1, 0.5f},
                                                       Color{0.003035f, 0.230740f, 1, 0.5f}};

struct Runtime {
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The view: the build's state (table, layout, ids, memo, scroll, virtual lists) and what each
  // build is asked (the root view, the viewport, the scale).
  RuntimeBuildState build;
  BuildRequest request;
  CommitState commit;  // the motion scene and what commit apply carries between commits
  InputState input;
  FrameOutputs frame;
  FrameUpdateState painting;
  CrossSelection selection;
  uint64_t selection_revision = 0;  // counts changes the highlight shows
  SelectionListenState selection_listen;
  LayoutReadState layout_reads;
  InteractionTracker telemetry;

  // The window as the host gives it (logical px; absent: the viewport times the zoom), the
  // display's scale, and the zoom the view asked for. The viewport is `request`'s.
  std::optional<std::array<float, 2>> window_size;
  float base_scale = 1;
  float zoom = 1;
  // The window's corner on the screen or the virtual desktop, as the host last placed it.
  std::optional<std::array<float, 2>> window_position;
  std::optional<float> work_area_height;  // the monitor's work area (logical px), as the host knows it
  std::array<Color, 4> accent_colors = kAccentColors;
  uint64_t number = 0;  // this runtime's place among the process's runtimes, from 1

  // Clock and timers.
  std::optional<Instant> clock_origin;  // absent: the runtime runs on a virtual clock
  Instant frame_instant{};
  double now = 0;                  // runtime seconds
  std::vector<double> deadlines;   // ascending under the total order, no duplicates
  HeldFrame held_frame;
  CaretBlink caret_blink;
  LiveLatch live_latch;
  LiveRegistry live_values;  // registrations with the live values the table shows

  // Animation clock.
  double motion_time = 0;
  float motion_speed = 1;  // 0 or less freezes the animation clock
  std::optional<MotionSeek> motion_seek;
  float catch_up_step = 0;         // scaled catch-up time since the last frame update
  double pending_motion_step = 0;  // speed × this turn's step, for the commit
  uint8_t step_skip = 0;           // 1: the next frame update runs with a zero step

  // Input queue (the queue itself is `input.interactions`).
  std::vector<InteractionEntry> deferred_interactions;
  bool run_again = false;  // call the turn again at once, with both portions 0
  std::shared_ptr<HostDragEnds> host_drag_ends = std::make_shared<HostDragEnds>();
  uint64_t open_drags = 0;
  bool drag_out_enabled = false;  // the window host can hand a drag to the desktop
  std::optional<FinishedDrag> finished_drag;

  // The application.
  HandlerState state;
  TurnController controller;
  // The application's window key filter: offered each key press before the elements; true
  // when it handled the key.
  std::function<bool(Cx&, const Key&)> key_filter;
  // The application's modifiers report: told each new state of the five modifier flags.
  std::function<void(Cx&, const Modifiers&)> modifiers_report;
  // The application's word that its window was shown or hidden, with the runtime clock's time;
  // what it asks through the context applies as after a handler.
  std::function<void(Cx&, bool visible, double clock)> visibility_handler;
  std::unique_ptr<PlaygroundState> playground_state;  // the run's playground, when it has one
  TurnEffects effects;  // gathered by handlers that ran outside a turn
  ClipboardPending clipboard;  // what the host sends to the clipboard after the turn
  PopupMenus popup_menus;
  WindowSideRequests window_requests;  // for the window host, after turns

  // Change flags: set by whoever changes what the view reads, cleared together by each commit.
  bool rebuild_needed = true;  // a view never built has to be
  bool relayout_needed = false;
  bool resize_relayout = false;
  bool settle_needed = false;

  // Commits and the turn's result.
  double last_commit_time = 0;
  std::optional<std::string> committed_focus_key;  // the focus as the last commit's build saw it
  bool focus_request_marked = false;  // the last commit focused the element a handler asked for
  // The clock commits are timed with against the budget; empty: the monotonic clock.
  std::function<Instant()> monotonic;
  uint16_t commit_reasons = 0;          // every commit so far
  uint16_t current_commit_reasons = 0;  // the commit in progress; 0 outside one
  std::vector<uint16_t> turn_commits;   // the reasons of each commit of the last frame turn, in order
  bool animating = false;
  SettleFrames settle_frames;
  uint16_t activity_bits = 0;  // frame reasons: the frame update's low byte, kLive, kSettling
  uint32_t text_layouts_in_turn = 0;

  // The commit decision.
  bool no_rebuild_commit = false;
  bool instant_frame = false;  // this frame's scroll requests and frame update do not animate
  uint32_t reads_suspended = 0;
  uint32_t quiet_commits = 0;
  bool reads_moved_flag = false;
  bool virtual_input_hint = false;
  bool image_ratio_check = false;
  std::vector<uint64_t> relayout_elements;  // stable ids whose image aspect changed

  // Keep the caret in view after this turn's commit.
  bool caret_reveal_requested = false;
  // Where the focused field's caret was last seen, and whether the committed view reads it.
  std::optional<CaretTrack> caret_track;
  bool caret_tracking = false;
  // Buffers of active fields whose elements left the table (focus repair keeps them).
  std::vector<RetainedEdit> retained_edit_states;

  // Keyboard focus beside the focus state: the window options the committed tree declares (1 =
  // on), the focused link inside the focused text, the input-method restart the host takes, and
  // the mark paint leaves when it draws the focused field's caret.
  uint8_t full_keyboard_access = 0;
  uint8_t show_focusable = 0;
  std::optional<TooltipStyle> tooltip_style;  // the tooltip timing the committed root declares
  std::optional<uint64_t> link_focus;
  bool ime_reset = false;
  uint32_t caret_painted = 0;

  // Dispatch: the value one drag's steps hand on, and the handler runs that asked not to count
  // as a state change (the live values then only refresh).
  uint32_t drag_carry = 0;
  uint64_t no_rebuild_count = 0;
  bool frame_request_pending = false;  // such a run wants one more frame

  TitlebarTracker titlebar;
  float titlebar_height = 0;  // a press on nothing above it counts as on the title bar
  FileDialogs file_dialogs;
  InputNeighbours neighbours;  // the services the pointer paths call, bound to this runtime

  // Element queries: the ones handlers asked, and the ones callbacks asked while being
  // answered, for the next turn.
  ElementQueryHost element_queries;
  std::vector<ElementQuery> later_queries;

  // Present while a tool watches the run's traced values: each label's latest value. The marks
  // handlers emit meanwhile go to the bounded history.
  std::optional<std::unordered_map<std::string, float>> mark_values;
  std::vector<std::string> mark_history;

  // Windowed runs open the URLs handlers ask for; the others keep them here for tooling.
  bool opens_urls = false;
  std::vector<std::string> opened_urls;

  uint64_t commit_count() const { return build.commit_count; }
  bool virtual_clock() const { return !clock_origin.has_value(); }
};

// The last frame's exit mask and boxes when they stand for the current table, else empty.
std::span<const uint8_t> frame_exit_mask(const Runtime& rt);
std::span<const std::optional<ElementBox>> frame_boxes(const Runtime& rt);

// Recomputes the modal scope flags for the current table.
void modal_scope_refresh(Runtime& rt);

// User input cancels a pending or shown tooltip (a press gives its point).
void tooltip_input(Runtime& rt, std::optional<Point> press);

// The window's first draw: a pending or shown tooltip is cancelled and a new wheel sequence starts.
void runtime_first_draw(Runtime& rt);

// What input reads of the runtime between commits.
InputTables runtime_input_tables(Runtime& rt);

// What scrolling reads of it.
ScrollTables runtime_scroll_tables(Runtime& rt);

// What selection reads and changes of it.
SelectionView runtime_selection_view(Runtime& rt);

// What the geometry-motion checks read of it.
GeometryMotionView runtime_geometry_motion_view(const Runtime& rt);

// What reading a rectangle back needs of it: its viewports' scroll offsets and the selection.
ReadBackInputs read_back_inputs(Runtime& rt);

// What the frame's layout read-back reads and changes of it.
// `window`: the pass of rectangles on the screen, the window's corner and scale applied.
LayoutReadBackView runtime_layout_read_back_view(Runtime& rt, bool window = false);

struct BuildOptions;

// What settling a commit's layout reads needs of it; rebuilds take `options`.
LayoutSettleView runtime_layout_settle_view(Runtime& rt, BuildOptions options);

// What scroll anchoring and reveals read and change of it; they commit through it.
ScrollPassView runtime_scroll_pass_view(Runtime& rt);

// What the frame's own passes read and change of it, with the input passes they call.
FrameView runtime_frame_view(Runtime& rt);

// What the turn's small services read and change of it, with the passes they call.
InteractionView runtime_interaction_view(Runtime& rt);

// What input reads and changes of it between commits.
InputView runtime_input_view(Runtime& rt);

// What the pop-up menus read and change of it.
PopupView runtime_popup_view(Runtime& rt);

// What the playground's turn and keys read and change of it.
PlaygroundView runtime_playground_view(Runtime& rt);

// What delivering queued interactions reads and changes of it.
DispatchView runtime_dispatch_view(Runtime& rt);

}  // namespace zarn
