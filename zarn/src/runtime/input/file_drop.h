#pragma once
// Files dragged over the window from another program: which element a drop at a point goes to
// (the nearest from the one under the pointer up that takes some of the files or shows their
// refusal, else the window's root), which of the paths it takes, and the queue side of a drag
// that moves: a new target is announced, moves over the same one are folded into one entry.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/handlers.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct DropPaths {
  std::vector<std::string> accepted;
  std::vector<std::string> rejected;
};

struct DropTarget {
  std::vector<std::string> accepted;
  std::vector<std::string> rejected;
  uint32_t element = 0;
};

// In the paths' order; without `on_drop_files` every path is refused.
DropPaths drop_paths_split(const DropTargetSpec& spec, const std::vector<std::string>& paths);

// The element alone: a target when it takes a path, or refuses them all with a way to say so.
std::optional<DropTarget> drop_target_eval(const InputTables& t, uint32_t element, const std::vector<std::string>& paths);

// The target for a drop at the point (none: the window's root, or the modal's).
std::optional<DropTarget> drop_target_find(const InputTables& t, const std::vector<std::string>& paths,
                                           std::optional<Point> position);

// The drag moved to `position`: stored, and a changed target queues an entered entry while a
// move over the same target that follows the pointer queues one moved entry until delivered.
void file_drag_moved(const InputView& iv, std::optional<Point> position);

}  // namespace zarn
