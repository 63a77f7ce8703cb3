#pragma once
// The pointer cursor an element asks for while the pointer is over it.
#include <cstdint>

namespace zarn {

// The named cursors by their CSS names, then the hidden one.
enum class CursorKind : uint8_t {
  Default = 0,  // "default", the arrow
  Pointer,      // "pointer", the pointing hand
  Text,
  Grab,
  Grabbing,
  NotAllowed,
  Move,
  ColResize,
  RowResize,
  Crosshair,
  Cell,
  ZoomIn,
  ZoomOut,
  Hidden,
};

struct Cursor {
  CursorKind kind = CursorKind::Default;
  bool operator==(const Cursor&) const = default;
};

}  // namespace zarn
