#pragma once
// Drags the window host saw end or finish between turns, for the next turn to take.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

// A drag-and-drop hand-off the window host saw end.
struct HostDragEnd {
  std::string key;
  uint64_t word = 0;
  uint8_t flag = 0;  // the drop outcome
};

// The host's drag-end notices, shared with the window host. The turn takes them under a borrow;
// the host never holds one across a turn.
struct HostDragEnds {
  std::vector<HostDragEnd> notices;
  uint32_t borrows = 0;
};

// A drag the window host finished between turns.
struct FinishedDrag {
  std::string key;
  std::vector<std::string> files;
  std::optional<std::string> text;
  std::optional<std::string> image;
};

}  // namespace zarn
