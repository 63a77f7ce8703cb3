#pragma once
// What the windowing layer reports about one window, in the loop's own terms.
#include <cstdint>
#include <string>
#include <variant>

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
struct KeyboardInput {
  int32_t scancode = 0;
  int32_t keycode = 0;
  uint16_t modifiers = 0;
  bool pressed = false;
  bool repeat = false;
};
struct TextInput {
  std::string text;
};
struct CursorMoved {
  float x = 0;
  float y = 0;
};
struct CursorEntered {};
struct CursorLeft {};
struct MouseInput {
  uint8_t button = 0;
  bool pressed = false;
};
struct MouseWheel {
  float dx = 0;
  float dy = 0;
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
                 window_event::KeyboardInput, window_event::TextInput, window_event::CursorMoved,
                 window_event::CursorEntered, window_event::CursorLeft, window_event::MouseInput,
                 window_event::MouseWheel, window_event::HoveredFile, window_event::DroppedFile,
                 window_event::HoveredFileCancelled, window_event::DropBegin, window_event::DropComplete>;

// Input the user gave: delivered with a fresh input stamp. Entering the window, touch and the
// window's own events are not.
bool window_event_is_input(const WindowEvent& event);

}  // namespace zarn
