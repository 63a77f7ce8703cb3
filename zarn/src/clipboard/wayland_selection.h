#pragma once
// The desktop clipboard on Wayland through the core data-device protocol, on the display
// connection SDL made for the windows: a queue of our own, our own seat, keyboard and pointer
// objects (only to learn the serials of the input that the compositor sends to every keyboard
// and pointer of the focused client), and a data device that sets the selection and is told
// of the offers of others. Used by one thread only; SDL's thread reads the connection beside it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "zarn/src/clipboard/content.h"

struct wl_display;

namespace zarn {

class WaylandSelection {
 public:
  // None when libwayland-client can't be opened or the compositor offers no seat or data
  // device manager.
  static std::unique_ptr<WaylandSelection> open(wl_display* display);
  ~WaylandSelection();
  WaylandSelection(const WaylandSelection&) = delete;
  WaylandSelection& operator=(const WaylandSelection&) = delete;

  // The connection's descriptor, to wait on between `before_wait` and `after_wait`: what the
  // compositor sends is read by whichever thread gets to it, and ours lands in our queue.
  int fd() const;
  void before_wait();
  void after_wait(bool readable);
  // Serves what waits without waiting: other programs reading our copy, offers, serials.
  void pump();

  // Sets the selection to `content`; false when the compositor cancelled it at once. A
  // sensitive copy asks clipboard managers to keep it out of their history.
  bool write(ClipboardContent content, bool sensitive = false);
  // Gives the selection up, wiping what we held.
  void clear();
  bool owned() const;

  // The text (and the HTML when `html` is asked, and a PNG picture and the file list with
  // `every`) of the selection; none when it offers nothing readable within the limit.
  std::optional<ClipboardContent> read(bool html, std::chrono::milliseconds limit, bool every = false);
  // The text of what we hold, when we hold the selection.
  const std::string* held_text() const;

  struct Impl;

 private:
  explicit WaylandSelection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarn
