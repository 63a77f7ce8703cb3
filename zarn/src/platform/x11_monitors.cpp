/*
 * Asks the X server behind an SDL window about monitors, CRTCs and the pointer, and keeps the
 * place of the last primary press. The queries go through x11_display, which gives null for
 * anything but an X11 window, and hold an ErrorsNoted while they talk to the server, so that a
 * refused request turns into an empty answer. x11_event_note is the other way in: it gets SDL's
 * system events, remembers presses in g_last_press and passes the events on to xdnd_note.
 */
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/platform/xdnd_notes.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace zarn {
namespace {

Display* x11_display(const NativeWindow& w) {
  if (!w.window) return nullptr;
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of the struct the caller was built with, so it
  // must be filled in before the call below.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Failed requests answer through Xlib's error handler, which would end the program: this one
// only notes them for the duration of one query.
bool g_x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
  g_x_failed = true;
  return 0;
}

// Xlib's error handler and g_x_failed are shared by the whole process, so one of these at a time:
// a second would clear what the first has noted.
struct ErrorsNoted {
  Display* d;
  int (*before)(Display*, XErrorEvent*);
  explicit ErrorsNoted(Display* display) : d(display), before(XSetErrorHandler(note_x_error)) { g_x_failed = false; }
  ~ErrorsNoted() {
    // Errors arrive later than the requests that caused them; syncing first brings them to
    // note_x_error and not to the handler put back next.
    XSync(d, False);
    XSetErrorHandler(before);
  }
  bool failed() {
    // Waits until the server has dealt with the requests sent so far; without it the flag could
    // still be false for one that failed.
    XSync(d, False);
    return g_x_failed;
  }
};

}  // namespace

std::vector<OverlayMonitor> x11_monitors(const NativeWindow& w) {
  std::vector<OverlayMonitor> out;
  Display* d = x11_display(w);
  if (!d) return out;
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(d, &event_base, &error_base)) return out;
  ErrorsNoted noted(d);
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  if (!res) return out;
  RRCrtc primary_crtc = None;
  if (RROutput primary = XRRGetOutputPrimary(d, root); primary != None) {
    if (XRROutputInfo* o = XRRGetOutputInfo(d, res, primary)) {
      primary_crtc = o->crtc;
      XRRFreeOutputInfo(o);
    }
  }
  const double scale = native_window_scale_factor(w);
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    if (!c) continue;
    // A CRTC without a mode drives nothing and is left out.
    if (c->mode != None && c->width > 0 && c->height > 0)
      out.push_back(OverlayMonitor{uint32_t(res->crtcs[i]), c->x, c->y, c->width, c->height, scale,
                                   res->crtcs[i] == primary_crtc});
    XRRFreeCrtcInfo(c);
  }
  XRRFreeScreenResources(res);
  // One failed request discards the whole list, so that callers don't place anything by a partial
  // one.
  if (noted.failed()) out.clear();
  return out;
}

std::optional<uint32_t> x11_output_crtc(const NativeWindow& w, uint32_t output) {
  Display* d = x11_display(w);
  int event_base = 0, error_base = 0;
  if (!d || !XRRQueryExtension(d, &event_base, &error_base)) return std::nullopt;
  ErrorsNoted noted(d);
  // Xlib takes the request's configuration time from the resources it is given.
  XRRScreenResources at_zero{};
  at_zero.configTimestamp = 0;
  XRROutputInfo* o = XRRGetOutputInfo(d, &at_zero, RROutput(output));
  std::optional<uint32_t> crtc;
  if (o) {
    if (o->crtc != None) crtc = uint32_t(o->crtc);
    XRRFreeOutputInfo(o);
  }
  if (noted.failed()) return std::nullopt;
  return crtc;
}

std::optional<ScreenPixel> x11_pointer_root_position(const NativeWindow& w) {
  Display* d = x11_display(w);
  if (!d) return std::nullopt;
  ErrorsNoted noted(d);
  Window root = None, child = None;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  const Bool same_screen =
      XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  if (noted.failed() || !same_screen) return std::nullopt;
  return ScreenPixel{root_x, root_y};
}

namespace {
std::optional<ScreenPixel> g_last_press;
}  // namespace

void x11_event_note(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message->msg.x11.event;
  if (e.type == ButtonPress && e.xbutton.button == Button1) g_last_press = ScreenPixel{e.xbutton.x_root, e.xbutton.y_root};
  xdnd_note(e);
}

std::optional<ScreenPixel> x11_last_press_root() { return g_last_press; }

OverlayQueries x11_overlay_queries(const NativeWindow& w) {
  // The window handle is captured by copy, and the server is asked when a query is called, not
  // here.
  return OverlayQueries{[w](uint32_t output) { return x11_output_crtc(w, output); },
                        [w] { return x11_pointer_root_position(w); }};
}

uint32_t x11_window_id(const NativeWindow& w) {
  if (!w.window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return uint32_t(info.info.x11.window);
}

}  // namespace zarn
