#pragma once
// What the windowing layer reports about one window, in the loop's own terms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zarn-base/src/wiping_string.h"

namespace zarn {

namespace window_event {
struct CloseRequested {};
struct Resized {
  uint32_t width = 0;  // physical pixels
  uint32_t height = 0;
};
struct RedrawRequested {};
struct Focused {
  bool focused = false;
};
struct Occluded {
  bool occluded = false;
};
struct Minimized {};
struct Restored {};
// The window shell's name for a key: one of the keys it names, the text the key types, a
// key it could not name, or a dead key (the first of a composed pair).
enum class NamedKey : uint8_t {
  Enter, Backspace, Delete, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Home, End, PageUp, PageDown, Insert,
  PrintScreen, ScrollLock, Pause, Escape, Tab, ContextMenu, Space, Function, Other,
};
namespace logical_key {
struct Named {
  NamedKey key = NamedKey::Other;
  uint8_t function = 0;  // F1 is 1; 0 for the other keys
};
struct Character {
  WipingString text;
};
struct Unidentified {};
struct Dead {};
}  // namespace logical_key
using LogicalKey = std::variant<logical_key::Named, logical_key::Character, logical_key::Unidentified, logical_key::Dead>;

// Typed text can be a password: every text buffer of these events wipes itself when freed.
struct KeyboardInput {
  uint8_t physical = 255;  // the physical key in the shell's numbering (Escape 114); 255 unknown
  LogicalKey logical = logical_key::Unidentified{};
  std::optional<char32_t> base_character;  // what the key types without modifiers
  bool pressed = false;
  bool repeat = false;
  bool synthetic = false;
};
// Bit 2 Shift, bit 5 Control, bit 8 Alt, bit 11 Super.
struct ModifiersChanged {
  uint32_t state = 0;
};
inline constexpr uint32_t kModShift = 1u << 2;
inline constexpr uint32_t kModControl = 1u << 5;
inline constexpr uint32_t kModAlt = 1u << 8;
inline constexpr uint32_t kModSuper = 1u << 11;

// The input method: composing text (with the cursor as a byte range), committed text, and its
// switching on and off.
struct ImePreedit {
  WipingString text;
  std::optional<std::array<uint64_t, 2>> cursor;
};
struct ImeCommit {
  WipingString text;
};
struct ImeEnabled {};
struct ImeDisabled {};

struct CursorMoved {
  float x = 0;  // physical pixels
  float y = 0;
};
struct CursorEntered {};
struct CursorLeft {};
enum class MouseButton : uint8_t { Primary, Secondary, Middle, Back, Forward, Other };
struct MouseInput {
  MouseButton button = MouseButton::Primary;
  uint16_t number = 0;  // the platform's number of an Other button
  bool pressed = false;
};
enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };
struct MouseWheel {
  float dx = 0;
  float dy = 0;
  bool pixels = false;  // false: the deltas count lines
  TouchPhase phase = TouchPhase::Moved;
};
// A finger on a touch screen.
struct Touch {
  uint64_t finger = 0;
  TouchPhase phase = TouchPhase::Started;
  double x = 0;  // physical pixels
  double y = 0;
};
// Trackpad (or two-finger) gestures, at the pointer's last position.
struct PinchGesture {
  float delta = 0;  // change of magnification
  TouchPhase phase = TouchPhase::Moved;
};
struct RotationGesture {
  float delta = 0;  // degrees, counter-clockwise
  TouchPhase phase = TouchPhase::Moved;
};
struct DoubleTapGesture {};
enum class Theme : uint8_t { Light, Dark };
struct ThemeChanged {
  Theme theme = Theme::Dark;
};
struct HoveredFile {
  std::string path;
};
struct DroppedFile {
  std::string path;
};
struct HoveredFileCancelled {};
// The library reports a drop as a begin, its files one by one, and a complete.
struct DropBegin {};
struct DropComplete {};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::CloseRequested, window_event::Resized, window_event::RedrawRequested,
                 window_event::Focused, window_event::Occluded, window_event::Minimized, window_event::Restored,
                 window_event::KeyboardInput, window_event::ModifiersChanged, window_event::ImePreedit,
                 window_event::ImeCommit, window_event::ImeEnabled, window_event::ImeDisabled,
                 window_event::CursorMoved, window_event::CursorEntered, window_event::CursorLeft,
                 window_event::MouseInput, window_event::MouseWheel, window_event::HoveredFile,
                 window_event::DroppedFile, window_event::HoveredFileCancelled, window_event::ThemeChanged, window_event::DropBegin,
                 window_event::DropComplete, window_event::Touch, window_event::PinchGesture,
                 window_event::RotationGesture, window_event::DoubleTapGesture>;

// Input the user gave: delivered with a fresh input stamp. Entering the window, touch and the
// window's own events are not.
bool window_event_is_input(const WindowEvent& event);

}  // namespace zarn
