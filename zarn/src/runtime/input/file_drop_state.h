#pragma once
// What a window keeps while files from another program are dragged over it: the drag itself
// (its paths, the target under the pointer and the latest position) and the element that shows
// the drop hover, with the handler that heard the enter so that it hears the leave too.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/visual.h"

namespace zarn {

struct Cx;

struct FileDragHover {
  std::vector<std::string> paths;
  std::optional<std::string> target;
  bool target_accepts = false;
  std::optional<Point> position;
  bool move_pending = false;  // a moved-over-the-same-target entry waits in the queue
};

struct DropHoverState {
  std::optional<std::string> target;
  bool accepts = false;
  std::function<void(Cx&, bool)> handler;
};

struct FileDragState {
  std::optional<FileDragHover> drag;  // absent when no drag is over the window
  DropHoverState hover;
};

}  // namespace zarn
