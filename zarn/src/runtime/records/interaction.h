#pragma once
// The interaction queue: every input effect meant for an element handler becomes one
// `Interaction` appended to the window's queue; the frame turn hands the entries, in queue
// order, to the dispatch. Nothing on the input side calls a handler directly. The variants keep
// their positions: the dispatch, the handler-kind table and telemetry refer to them by index.
// The target key is always the element's full key path; the dispatch resolves it again, since
// an element index is valid only within one element table.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn/src/clipboard/content.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/action.h"
#include "zarn/src/runtime/records/file_dialog.h"
#include "zarn/src/keys/key.h"
#include "zarn-base/src/monotonic_clock.h"

namespace zarn {

// Button codes; `Other` carries the platform's own number beside it.
enum class PointerButton : uint16_t { Primary = 0, Secondary = 1, Middle = 2, Back = 3, Forward = 4, Other = 5 };

enum class DragPhase : uint8_t { Start = 0, Move = 1, End = 2 };

// Why a drag ended; `Cancelled` also when a new press or a cancel interrupted it.
enum class DropOutcome : uint8_t { Copied = 0, Moved = 1, Linked = 2, Cancelled = 3 };

enum class GestureKind : uint32_t { Magnify = 0, Rotate = 1, SmartMagnify = 2 };

// The payload of `Drag` and `DragUpdate`, built from the press record.
struct DragEvent {
  // Window physical pixels plus the text-input offset; only while the window has a text-input area.
  std::optional<std::array<int32_t, 2>> text_input_position;
  Point local;           // the pointer in the pressed element's coordinates
  Point element_size;    // width and height at press time
  Point press_local;     // the press in the element's coordinates
  Point delta;           // pointer minus press, window coordinates (0, 0 at the start)
  uint32_t extra = 0;
  uint32_t click_count = 0;
  Point window;
  bool cancelled = false;  // only in the end event of a cancelled drag
  DragPhase phase = DragPhase::Start;
  uint16_t button = 0;
  uint16_t extra_button = 0;
  bool operator==(const DragEvent&) const = default;
};

struct SelectionSnapshot;  // the selection's shared value

// What the window's text-input path (the input method) delivers.
namespace ime {
struct Preedit {
  WipingString text;
  std::optional<std::array<uint64_t, 2>> cursor;  // a byte range inside the text
};
struct Commit {
  WipingString text;
};
struct Enabled {};
struct Disabled {};
}  // namespace ime
using ImeInput = std::variant<ime::Preedit, ime::Commit, ime::Enabled, ime::Disabled>;

// Whose focus a paste expects when it arrives.
enum class PasteCheck : uint8_t { None, NoCheck, Key };

namespace interaction {
// The window gained or lost focus; for the root element's `on_window_focus`.
struct WindowFocus {
  bool focused = false;
};
// A window keyboard event for keyboard entry; `event` is absent when the key has no value.
struct KeyboardInput {
  std::optional<KeyPayload> event;
  KeyInput input;
};
struct FocusElement {
  std::string key;
};
// With a key, focus it and show the ring; without, hide the ring.
struct FocusElementOrNone {
  std::optional<std::string> key;
};
// A press outside an open modal scope, for the scope root's dismiss handler.
struct Dismiss {
  std::string key;
};
struct PointerMoveLocal {
  std::string key;
  Point local;
  Point window;
};
struct Hover {
  std::string key;
};
struct HoverChange {
  std::string key;
  bool hovered = false;
};
struct SelectionChange {
  std::string key;
  std::shared_ptr<const SelectionSnapshot> selection;
  uint64_t word = 0;
};
// A scroll viewport reached or left its end.
struct ElementFlag {
  std::string key;
  bool flag = false;
};
// A viewport's distance to its end crossed the watch threshold.
struct ElementFlagAlt {
  std::string key;
  bool flag = false;
};
// A virtual list's visible row window; only the latest per key stays queued.
struct VirtualRange {
  std::string key;
  uint64_t first = 0;
  uint64_t end = 0;
};
struct LayoutTx {
  std::string key;
  std::array<float, 4> rect{};
};
// The element's rectangle in screen pixels; only the latest per key stays queued.
struct LayoutSnapshot {
  std::string key;
  std::array<float, 4> values{};
};
struct DrawnLayoutTx {
  std::string key;
  std::array<float, 4> rect{};
};
struct Visible {
  std::string key;
  bool visible = false;
};
// A click, delivered on release.
struct Press {
  std::string key;
  uint16_t button = 0;
  uint16_t extra_button = 0;
};
struct DoublePress {
  std::string key;
};
// `url` is filled by the dispatch from the element's links, for the handler.
struct Link {
  std::string key;
  uint64_t index = 0;
  std::string url;
};
struct LinkSecondary {
  std::string key;
  uint64_t index = 0;
  std::string url;
  Point local;
  Point window;
};
struct SecondaryPress {
  std::string key;
  Point local;
  Point window;
};
struct Drag {
  std::string key;
  DragEvent event;
};
// A drag step the turn made by re-evaluating the press at the pointer, not caused by motion.
struct DragUpdate {
  std::string key;
  DragEvent event;
};
// A drag out of the window began.
struct DragStart {
  std::string key;
};
struct DragEnd {
  std::string key;
  DropOutcome reason = DropOutcome::Cancelled;
};
// Files dragged over the window from another program: phase 0 entered or retargeted, 1 moved
// over the same target (paths and point come from the stored drag), 2 dropped, 3 left.
struct DropFiles {
  uint32_t phase = 0;
  std::optional<Point> point;  // none when the desktop gave no position
  std::vector<std::string> paths;
};
// A key for key handling; `text_input` is set on the window layer's text-input path.
struct KeyStroke {
  KeyEvent event;
  bool text_input = false;
  bool released = false;
  bool repeat = false;
  bool to_story = false;  // for the playground's story, as if its stage held focus
};
struct KeyUp {
  KeyEvent event;
};
struct KeyEdit {
  ImeInput input;
};
// Applies the stored pending text-input edit.
struct KeyEditCommit {};
struct Paste {
  ClipboardContent content;
  PasteCheck check = PasteCheck::None;
  std::string expected_key;  // when `check` is Key
};
// Clipboard content for the waiting request with this id.
struct PasteById {
  ClipboardContent content;
  uint64_t request_id = 0;
};
struct FileDialogResult {
  FileDialogAnswer answer;
  uint64_t request_id = 0;
};
// A press or drag inside an editable field, in the field's content coordinates.
struct FieldPointer {
  std::string key;
  Point local;
};
struct FieldMenu {
  std::string key;
  Point window;
  std::optional<Point> content;  // the local point minus the field's content offset
};
struct ClearFocus {};
struct AccessibilityAction {
  std::string key;
  A11yActionKind action;
};
struct Wheel {
  std::vector<std::string> candidates;  // innermost first
  float dx = 0;
  float dy = 0;
  float x = 0;
  float y = 0;
  uint8_t phase = 0;
  Modifiers modifiers;
  bool momentum = false;
  bool pixel_deltas = false;
  uint32_t sequence = 0;
};
struct Gesture {
  std::vector<std::string> candidates;
  GestureKind kind = GestureKind::Magnify;
  float value = 0;
  Point point;
  uint8_t phase = 0;
};
}  // namespace interaction

using InteractionVariant = std::variant<
    interaction::WindowFocus, interaction::KeyboardInput, interaction::FocusElement, interaction::FocusElementOrNone,
    interaction::Dismiss, interaction::PointerMoveLocal, interaction::Hover, interaction::HoverChange,
    interaction::SelectionChange, interaction::ElementFlag, interaction::ElementFlagAlt, interaction::VirtualRange,
    interaction::LayoutTx, interaction::LayoutSnapshot, interaction::DrawnLayoutTx, interaction::Visible,
    interaction::Press, interaction::DoublePress, interaction::Link, interaction::LinkSecondary,
    interaction::SecondaryPress, interaction::Drag, interaction::DragUpdate, interaction::DragStart,
    interaction::DragEnd, interaction::DropFiles, interaction::KeyStroke, interaction::KeyUp, interaction::Wheel,
    interaction::Gesture, interaction::KeyEdit, interaction::KeyEditCommit, interaction::Paste,
    interaction::PasteById, interaction::FileDialogResult, interaction::FieldPointer, interaction::FieldMenu,
    interaction::ClearFocus, interaction::AccessibilityAction>;

inline constexpr size_t kInteractionKinds = 39;
static_assert(std::variant_size_v<InteractionVariant> == kInteractionKinds);

struct Interaction {
  InteractionVariant value;

  Interaction() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Interaction>)
  Interaction(T&& v) : value(std::forward<T>(v)) {}

  size_t index() const { return value.index(); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  template <class T>
  T* get_if() { return std::get_if<T>(&value); }
};

// Whether the interaction is one of the kinds `Ts`.
template <class... Ts>
bool interaction_is(const Interaction& i) {
  return std::visit([](const auto& v) { return (std::is_same_v<std::decay_t<decltype(v)>, Ts> || ...); }, i.value);
}

// The target element's key path of the variants that name one element; null for the others.
const std::string* interaction_key(const Interaction& i);

// The monotonic instant at which the input event behind an entry arrived; absent when the entry
// was not caused by input.
using InputStamp = std::optional<Instant>;

struct InteractionEntry {
  Interaction interaction;
  InputStamp stamp;
};

using InteractionQueue = std::vector<InteractionEntry>;

// Appends the interaction with the UI thread's current input stamp.
void push_interaction(InteractionQueue& queue, Interaction interaction);

// For the variants of which only the latest per element counts (the virtual row window, the
// screen rectangle, the drawn rectangle, visibility): first removes every queued entry of the
// same variant with the same key (the others keep their order), then appends.
void push_interaction_replacing(InteractionQueue& queue, Interaction interaction);

// Sets the thread's input stamp for a scope and restores the previous one at its end.
class InputStampScope {
 public:
  explicit InputStampScope(InputStamp stamp);
  ~InputStampScope();
  InputStampScope(const InputStampScope&) = delete;
  InputStampScope& operator=(const InputStampScope&) = delete;

 private:
  InputStamp saved_;
};

}  // namespace zarn
