#pragma once
// The desktop clipboard on X11 through xcb: the CLIPBOARD selection owned with our content and
// served to whoever asks, and read from its owner when it is somebody else. One connection of
// its own, used by one thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "zarn/src/clipboard/content.h"

namespace zarn {

class X11Selection {
 public:
  // None when no X server answers.
  static std::unique_ptr<X11Selection> open();
  ~X11Selection();
  X11Selection(const X11Selection&) = delete;
  X11Selection& operator=(const X11Selection&) = delete;

  // The connection's file descriptor, readable when events wait.
  int fd() const;
  // Serves what waits: requests for our content, the loss of the selection.
  void pump();

  // Takes the selection with `content`; false when the server gave it to nobody or another. A
  // sensitive copy asks clipboard managers to keep it out of their history.
  bool write(ClipboardContent content, bool sensitive = false);
  // Gives the selection up, wiping what we held.
  void clear();
  bool owned() const { return content_.has_value(); }

  // The text (and the HTML when `html` is asked, and a PNG picture and the file list with
  // `every`) on the clipboard; none when the owner gives nothing within the limit.
  std::optional<ClipboardContent> read(bool html, std::chrono::milliseconds limit, bool every = false);
  // The text of what we hold, when we hold the selection.
  const std::string* held_text() const { return content_ ? &content_->text : nullptr; }
  // Another selection's value (a drag's, say) as `target`; none when its owner gives nothing
  // within the limit.
  std::optional<std::string> read_selection(const std::string& selection, const std::string& target,
                                            std::chrono::milliseconds limit);

  struct Impl;

 private:
  explicit X11Selection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::optional<ClipboardContent> content_;
  bool sensitive_ = false;
};

// Wipes the content's text buffers before they are let go of.
void clipboard_content_wipe(ClipboardContent& c);

}  // namespace zarn
