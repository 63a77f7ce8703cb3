/*
 * Turns XDND client messages into notes and queues them in one list for all windows until
 * xdnd_notes_take collects those of a given window. Other events are ignored, so a caller can pass
 * in whatever it receives. Positions are kept in root coordinates, which x11_root_to_window
 * converts.
 */
#include "zarn/src/platform/xdnd_notes.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <utility>

namespace zarn {
namespace {

struct Atoms {
  Display* display = nullptr;
  Atom enter = None, position = None, leave = None, drop = None;
};

// Atom numbers belong to a server connection: they are looked up once and again when the display
// pointer changes.
Atoms& atoms_for(Display* d) {
  static Atoms a;
  if (a.display != d) {
    a.display = d;
    a.enter = XInternAtom(d, "XdndEnter", False);
    a.position = XInternAtom(d, "XdndPosition", False);
    a.leave = XInternAtom(d, "XdndLeave", False);
    a.drop = XInternAtom(d, "XdndDrop", False);
  }
  return a;
}

// Only the UI thread notes and takes.
std::vector<XdndNote>& notes() {
  static std::vector<XdndNote> n;
  return n;
}

void push(const XdndNote& n) {
  // A window nobody takes notes for would keep them forever: a bound keeps it small.
  std::vector<XdndNote>& list = notes();
  // At 256 notes the oldest 128 go, so the list holds 129 after the push.
  if (list.size() >= 256) list.erase(list.begin(), list.begin() + 128);
  list.push_back(n);
}

}  // namespace

void xdnd_note(const XEvent& e) {
  if (e.type != ClientMessage || e.xclient.format != 32 || !e.xclient.display) return;
  const Atoms& a = atoms_for(e.xclient.display);
  const long* l = e.xclient.data.l;
  XdndNote n;
  n.window = uint32_t(e.xclient.window);
  n.source = uint32_t(l[0]);
  if (e.xclient.message_type == a.enter) {
    n.kind = XdndNoteKind::Enter;
  } else if (e.xclient.message_type == a.position) {
    n.kind = XdndNoteKind::Position;
    // The message packs both coordinates into one value, x in the upper 16 bits: 0x01900064 gives
    // x 400 and y 100.
    n.root_x = int32_t((unsigned long)(l[2]) >> 16 & 0xFFFF);
    n.root_y = int32_t((unsigned long)(l[2]) & 0xFFFF);
    n.time = uint32_t(l[3]);
  } else if (e.xclient.message_type == a.leave) {
    n.kind = XdndNoteKind::Leave;
  } else if (e.xclient.message_type == a.drop) {
    n.kind = XdndNoteKind::Drop;
    n.time = uint32_t(l[2]);
  } else {
    return;
  }
  push(n);
}

// Notes come out in the order they arrived and are removed, so a second call returns just what
// came in since; other windows' notes stay.
std::vector<XdndNote> xdnd_notes_take(uint32_t window) {
  std::vector<XdndNote> out;
  std::vector<XdndNote>& list = notes();
  for (const XdndNote& n : list)
    if (n.window == window) out.push_back(n);
  std::erase_if(list, [&](const XdndNote& n) { return n.window == window; });
  return out;
}

std::optional<std::array<int32_t, 2>> x11_root_to_window(const NativeWindow& w, int32_t x, int32_t y) {
  if (!w.window) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  Display* d = info.info.x11.display;
  int wx = 0, wy = 0;
  Window child = None;
  if (!XTranslateCoordinates(d, DefaultRootWindow(d), info.info.x11.window, x, y, &wx, &wy, &child)) return std::nullopt;
  return std::array<int32_t, 2>{wx, wy};
}

}  // namespace zarn
