/*
 * Holds one X connection from construction to destruction and asks the server afresh on each
 * serial() call. A failed open or a missing extension is kept as state, so it shows only as an
 * empty answer.
 */
#include "app/tests/x_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vantorell::test {

struct XCursorWatch::Connection {
  Display* display = nullptr;
  bool fixes = false;
};

XCursorWatch::XCursorWatch(const std::string& display) : c_(std::make_unique<Connection>()) {
  c_->display = XOpenDisplay(display.c_str());
  if (!c_->display) return;
  int event = 0, error = 0;
  c_->fixes = XFixesQueryExtension(c_->display, &event, &error) != 0;
}

XCursorWatch::~XCursorWatch() {
  if (c_->display) XCloseDisplay(c_->display);
}

std::optional<uint64_t> XCursorWatch::serial() {
  if (!c_->display || !c_->fixes) return std::nullopt;
  XFixesCursorImage* image = XFixesGetCursorImage(c_->display);
  if (!image) return std::nullopt;
  const uint64_t s = image->cursor_serial;
  // Xlib allocated the image, so it is freed once the serial is copied out.
  XFree(image);
  return s;
}

}  // namespace vantorell::test
