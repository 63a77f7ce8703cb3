#pragma once
// A drag out of one of our windows handed to X11's drag and drop (XDND), which SDL doesn't
// speak as a source: a thread of its own, on a connection of its own, holds the pointer, tells
// the window under it what is offered, hands the text over when it is dropped and shows the
// dragged element's picture beside the pointer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarn/src/image/rgba_image.h"
#include "zarn/src/platform/sdl_window.h"

namespace zarn {

struct X11DragOffer {
  std::string text;                    // offered as UTF-8 text
  std::optional<RgbaPicture> picture;  // straight RGBA, shown beside the pointer
};

// Copied: the window it was dropped on took the text; Cancelled: released over no taker, or
// refused.
enum class X11DragEnd : uint8_t { Copied, Cancelled };

// Starts the drag from `w`, whose button is still held; `done` runs once on the drag's thread
// when it ends. False (and no `done`) when X11 can't take it: no X11 window, no connection.
bool x11_drag_start(const NativeWindow& w, X11DragOffer offer, std::function<void(X11DragEnd)> done);

}  // namespace zarn
