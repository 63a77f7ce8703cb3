#pragma once
// What the recording overlay shows: key caps of pressed keys and ripples of pointer presses.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct KeyCapEntry {
  uint64_t id = 0;
  std::string label;
};

struct RippleEntry {
  uint64_t id = 0;
  float x = 0;  // logical pixels from the frame's top left
  float y = 0;
};

// Where the key-cap column sits, with the runner's option values.
enum class OverlayCorner : uint8_t {
  BottomLeft = 0,  // "bottom-left", the default
  Bottom = 1,      // "bottom"
  BottomRight = 2, // "bottom-right"
  TopLeft = 3,     // "top-left"
  Top = 4,         // "top"
  TopRight = 5,    // "top-right"
};

struct RecordingOverlayState {
  std::vector<KeyCapEntry> key_caps;
  std::vector<RippleEntry> ripples;
  uint8_t dark = 0;
  OverlayCorner corner = OverlayCorner::BottomLeft;
};

}  // namespace zarn
