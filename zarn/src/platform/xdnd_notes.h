#pragma once
// What SDL does not tell of a file drag from another program on X11: when it enters one of our
// windows, where the pointer is while it moves (the source holds the pointer, so no motion
// reaches us), and when it leaves. Noted from the X client messages SDL hands over, and taken
// by the window's host.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/platform/sdl_window.h"

union _XEvent;

namespace zarn {

enum class XdndNoteKind : uint8_t { Enter, Position, Leave, Drop };

struct XdndNote {
  uint32_t window = 0;  // ours, the message's addressee
  XdndNoteKind kind = XdndNoteKind::Enter;
  uint32_t source = 0;
  int32_t root_x = 0, root_y = 0;  // Position
  uint32_t time = 0;
};

void xdnd_note(const _XEvent& e);
std::vector<XdndNote> xdnd_notes_take(uint32_t window);

// A root-window point in the window's own physical pixels.
std::optional<std::array<int32_t, 2>> x11_root_to_window(const NativeWindow& w, int32_t x, int32_t y);

}  // namespace zarn
