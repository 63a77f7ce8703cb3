#pragma once
// A drag out of our window to another program over X11's drag-and-drop protocol (XDND), on an
// X connection and a "zarn-drag-out" thread of its own. The pointer stays with our window,
// which holds it while the button is down; the window's host passes on where it goes and when
// the button is let go. The source tells the window under the pointer what it would get and
// hands the files (text/uri-list) and their text to the one that takes the drop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/input/interaction.h"

namespace zarn {

struct X11DragSourceState;

class X11DragSource {
 public:
  // `paths` become the file list; `text` the plain text (the paths a line each when none).
  // `wake` is called from the thread once the drag has ended.
  static std::unique_ptr<X11DragSource> start(std::vector<std::string> paths, std::optional<std::string> text,
                                              std::function<void()> wake);
  X11DragSource(const X11DragSource&) = delete;
  X11DragSource& operator=(const X11DragSource&) = delete;
  // A drag still running is cancelled.
  ~X11DragSource();
  // The pointer on the root window, and the button let go (X server times).
  void moved(int32_t root_x, int32_t root_y, uint32_t time);
  void released(uint32_t time);
  // How the drag ended, once it has; each source answers once.
  std::optional<DropOutcome> poll();

  explicit X11DragSource(std::shared_ptr<X11DragSourceState> s) : s_(std::move(s)) {}

 private:
  std::shared_ptr<X11DragSourceState> s_;
};

}  // namespace zarn
