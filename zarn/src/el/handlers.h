#pragma once
// The element's event handlers: a shared, copy-on-write part created on first write.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn/src/el/cursor.h"
#include "zarn/src/el/scroll_observer.h"
#include "zarn/src/el/spellcheck.h"

namespace zarn {

struct Cx;
struct Interaction;
struct SelectionContent;

// A handler's answer where its delivery passes an event on: a key, a release, a wheel step or
// a gesture that one handler declines goes on to the next candidate (a parent, the built-in
// keys, default scrolling). Every other delivery ignores it.
inline constexpr bool kTaken = true;
inline constexpr bool kDeclined = false;

// A shared callable: called with the handler context and the interaction being delivered. A
// callable returning nothing takes every event it hears; one returning a bool answers taken
// (true) or declined (false).
class HandlerFn {
 public:
  HandlerFn() = default;
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, HandlerFn> && std::invocable<F&, Cx&, const Interaction&>)
  HandlerFn(F&& f) {  // NOLINT: lambdas convert as they did to the function type
    using R = std::invoke_result_t<F&, Cx&, const Interaction&>;
    if constexpr (requires { static_cast<bool>(f); } && !std::is_class_v<std::remove_cvref_t<F>>) {
      if (!f) return;  // an empty function pointer stays empty
    } else if constexpr (requires { f == nullptr; }) {
      if (f == nullptr) return;  // an empty std::function stays empty
    }
    if constexpr (std::is_void_v<R>) {
      fn_ = [g = std::forward<F>(f)](Cx& cx, const Interaction& i) mutable {
        g(cx, i);
        return kTaken;
      };
    } else {
      static_assert(std::is_convertible_v<R, bool>, "a handler returns nothing or taken/declined");
      fn_ = std::forward<F>(f);
    }
  }
  bool operator()(Cx& cx, const Interaction& i) const { return fn_(cx, i); }
  explicit operator bool() const { return bool(fn_); }

 private:
  std::function<bool(Cx&, const Interaction&)> fn_;
};
using Handler = Rc<HandlerFn>;

// What Copy puts on the clipboard for a selection under the element, given every selectable
// text under it; none keeps the joined text.
using CopyHandlerFn = std::function<std::optional<std::string>(const SelectionContent&)>;
using CopyHandler = Rc<CopyHandlerFn>;

// What an element hands the platform when it is dragged out of the window. Empty data (no
// items, neither optional value) counts as nothing.
struct DragData {
  std::vector<std::string> items;
  std::optional<std::string> image;
  std::optional<std::string> label;
};
using DragOutSourceFn = std::function<std::optional<DragData>(Cx&)>;

// What an element does with files dragged over the window from another program. Without
// `on_drop_files` it takes none of them; `accept` filters the paths (absent: every one).
struct DropTargetSpec {
  std::function<void(Cx&, const std::vector<std::string>&)> on_drop_files;
  std::function<bool(const std::string&)> accept;
  std::function<void(Cx&, bool entered)> on_drop_hover;  // accepted files over it
  std::function<void(Cx&, const std::vector<std::string>&)> on_drop_rejected;
  std::function<void(Cx&, bool entered)> on_drop_rejected_hover;  // only refused files over it
  // The pointer while accepted files move over it: local, then window coordinates.
  std::function<void(Cx&, float, float, float, float)> on_drop_move;
};

// The handler that closes a modal or pop-over; the element marks a modal scope's root.
struct DismissHandler {
  Handler handler;
  uint8_t kind = 0;
  bool on_outside_press = false;  // a press outside the scope dismisses it
};

// Which other pointer buttons reach the element's `on_press` and `on_drag`.
enum ButtonMask : uint8_t {
  kButtonMiddle = 1u << 0,
  kButtonBack = 1u << 1,
  kButtonForward = 1u << 2,
  kButtonOther = 1u << 3,
};

// The tagged option value of a handler part; tag 255 = none.
struct HandlerOption {
  uint8_t tag = 255;
  uint64_t payload = 0;
};

struct ElHandlers {
  uint32_t press_repeat_ms = 0;
  uint32_t hover_delay_ms = 0;
  // Seconds the pointer must rest before `on_hover_change` hears it enter, and after it left
  // before it hears it leave; both 0: at once.
  float hover_enter_delay = 0;
  float hover_leave_delay = 0;
  std::optional<float> drag_threshold;  // window logical pixels; 8 when absent
  HandlerOption handler_option;
  std::optional<DismissHandler> dismiss;
  Rc<DragOutSourceFn> drag_out_source;
  std::shared_ptr<const DropTargetSpec> drop_target;
  uint8_t button_mask = 0;  // ButtonMask bits
  // The cursor over the element; none: its parent's.
  std::optional<Cursor> cursor;
  // The element's scale while it is pressed; none: it keeps its size.
  std::optional<float> press_scale;

  Handler on_action;  // looked up by key path (actions of detached rows)
  Handler on_hover_delay;
  Handler on_press;
  Handler on_double_press;
  Handler on_drag_start;
  Handler on_drag;
  Handler on_drag_end;
  Handler on_hover;
  Handler on_hover_change;
  Handler on_pointer_move_local;
  Handler on_wheel;
  Handler on_secondary_press;
  Handler on_link;
  Handler on_link_secondary;
  Handler on_key;
  Handler on_key_up;
  Handler on_magnify;
  Handler on_rotate;
  Handler on_smart_magnify;  // a double tap on a trackpad
  Handler on_window_focus;
  // On the window's root: a paste no focused field took (the `Paste` interaction), and the
  // input-method text that no focused field takes (the `KeyEdit` interaction); each answers
  // whether it took it.
  Handler on_window_paste;
  Handler on_window_text_input;
  Handler on_selection_change;
  CopyHandler on_copy;
  ScrollObserver on_scroll;  // called during the frame, not queued
  Handler on_at_end;
  Handler on_near_end;
  std::optional<std::string> near_end_key;
  float near_end_threshold = 0;
  Handler on_virtual_window;
  Handler on_layout_tx;
  Handler on_window_layout_tx;  // the rectangle on the screen changed
  Handler on_drawn_layout_tx;
  Handler on_visible;
  std::shared_ptr<const SpellcheckSetting> spellcheck;  // what a field's menu offers under it
};

}  // namespace zarn
