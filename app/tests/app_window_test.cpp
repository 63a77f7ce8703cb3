// The application's window as a user meets it: the real entry and controller against the
// stand-in daemon, its window on an X server of the test's own, clicked and typed at with
// xdotool. A probe the test adds to the record writes what the committed tree shows, one line
// per change, from the window's thread; and the run without a display, as the program itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/src/entry.h"
#include "app/src/single_instance.h"
#include "app/tests/daemon_standin.h"
#include "app/tests/png_read.h"
#include "app/tests/x_cursor.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/shortcuts/wayland.h"
#include "zarn/tests/portal_fixture.h"
#include "zarn/tests/private_x_server.h"
#include "zarn/tests/tray_fixture.h"
#include "zarn/tests/xdnd_source.h"

namespace vantorell::app_window_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::TempDir;
using vantorell::test::XCursorWatch;
namespace fs = std::filesystem;

// The keys whose presence the probe reports; the buttons also with their centres.
const std::vector<std::string> kWatched = {"unpaired",  "pairing",     "machine",   "offline",  "connect-computer",
                                           "pairing-code", "menu-button", "more-menu", "headline", "wordmark", "about",
                                           "tab-agents", "search-input", "link-text", "linked-text",
                                           "copy-token", "copy-other", "copy-end", "copy-picture", "copy-paste-field", "rich-field",
                                           "slide-toggle", "slide-hand", "slide-cross"};

std::string text_of(const zarn::ElementRecord& r) { return r.text.get() ? r.text.get()->text : std::string(); }
// The key as a string, as the probe builds its lines of them.
std::optional<std::string> key_of(const zarn::ElementRecord& r) {
  if (std::optional<std::string_view> k = r.key()) return std::string(*k);
  return std::nullopt;
}

// The lists' rows and tabs, reported with their centres so that a test can press them.
bool is_list_key(const std::string& key) {
  return key.rfind("session-", 0) == 0 || key.rfind("group-", 0) == 0 || key == "tab-sessions" || key == "tab-agents";
}

// The provider rows and the editor's controls, reported with their centres; the inputs and the
// rows' names also with the text they show.
bool is_provider_key(const std::string& key) {
  static const std::vector<std::string> fixed = {"add-provider",  "provider-editor", "provider-name", "advanced",
                                                 "add-variable",  "editor-save",     "editor-error",  "editor-remove",
                                                 "confirm-remove", "confirm-remove-button"};
  return std::find(fixed.begin(), fixed.end(), key) != fixed.end() || key.rfind("edit-", 0) == 0 ||
         key.rfind("remove-", 0) == 0 || key.rfind("variable-", 0) == 0;
}
// The gallery's drag-and-drop and shortcut stories: what they show, and where to press them.
bool is_story_text(const std::string& key) {
  return key == "drop-words" || key == "dropped-1" || key == "drag-started" || key == "drag-ended" ||
         key == "shortcut-status" || key == "shortcut-presses" || key == "overlay-status" || key == "second-status" ||
         key == "observer-count" || key == "badge-presses" || key == "handle-made" || key == "handle-native" ||
         key == "seen-counts";
}
bool is_story_target(const std::string& key) {
  return key == "drop-zone" || key == "drag-item" || key == "shortcut-register" || key == "overlay-show" || key == "overlay-corner" ||
         key == "second-open" || key == "observer-read" || key == "badge-show" || key == "badge-under" ||
         key == "handle-show" || key == "handle-hide" || key == "clear-show";
}
bool shows_text(const std::string& key) {
  return is_story_text(key) || key == "provider-name" || key == "sel-count" || key == "editor-error" || key == "link-last" || key == "window-pasted" ||
         key == "copy-status" || key == "pasted-picture-size" ||
         key == "window-focused" || key.rfind("variable-name-", 0) == 0 ||
         key.rfind("variable-value-", 0) == 0;
}

// "shown=1 keys=a,b, at:connect-computer=380,190 headline=Connected code=ABCD-EFGH"
std::string probe_line(zarn::Runtime& rt, int shown) {
  std::string keys, rest;
  const auto& els = rt.build.elements;
  for (size_t i = 0; i < els.size(); ++i) {
    const zarn::ElementRecord& r = els[i];
    if (key_of(r) && *key_of(r) == "count") rest += " count=" + text_of(r);
    if (!key_of(r) || (std::find(kWatched.begin(), kWatched.end(), *key_of(r)) == kWatched.end() && !is_list_key(*key_of(r)) &&
                   !is_story_target(*key_of(r)) &&
                   !is_provider_key(*key_of(r)) && !shows_text(*key_of(r))))
      continue;
    keys += *key_of(r) + ",";
    if (*key_of(r) == "search-input" && r.edit_state())
      rest += " search=" + std::string(r.edit_state()->text.view()) + " caret=" + std::to_string(r.edit_state()->caret);
    // Where the focused field's caret is on screen, as the input method is told.
    if (*key_of(r) == "search-input")
      if (std::optional<zarn::CaretBox> c = zarn::caret_geometry(zarn::runtime_selection_view(rt), uint32_t(i)))
        rest += " caret-x=" + std::to_string(std::lround((*c)[0])) + " field-x=" + std::to_string(std::lround(r.abs_rect[0]));
    // Where the input method's candidate window goes, as the paint told the window.
    if (*key_of(r) == "search-input")
      if (std::optional<std::array<float, 4>> a = zarn::runtime_ime_area(rt))
        rest += " ime-x=" + std::to_string(std::lround((*a)[0]));
    if (*key_of(r) == "connect-computer" || *key_of(r) == "menu-button" || *key_of(r) == "tab-agents" || *key_of(r) == "search-input" ||
        *key_of(r) == "link-text" || is_story_target(*key_of(r)) || *key_of(r) == "copy-token" || *key_of(r) == "copy-other" ||
        *key_of(r) == "copy-end" || *key_of(r) == "copy-picture" || *key_of(r) == "copy-paste-field" || *key_of(r) == "rich-field" || *key_of(r) == "slide-toggle" || *key_of(r) == "slide-hand" ||
        *key_of(r) == "slide-cross" ||
        is_list_key(*key_of(r)) || is_provider_key(*key_of(r))) {
      const float x = (r.abs_rect[0] + r.abs_rect[2]) / 2, y = (r.abs_rect[1] + r.abs_rect[3]) / 2;
      rest += " at:" + *key_of(r) + "=" + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
    }
    if (*key_of(r) == "headline") rest += " headline=" + text_of(r);
    if (*key_of(r) == "copy-paste-field" && r.edit_state()) rest += " pasted=" + std::string(r.edit_state()->text.view()) + "|";
    // Where a press lands on each link of the gallery's linked text.
    if (*key_of(r) == "linked-text" && r.text.get() && r.text.get()->extras.get())
      for (size_t k = 0; k < r.text.get()->extras.get()->links.size(); ++k)
        if (std::optional<zarn::Point> at =
                zarn::target_point_for_key(zarn::runtime_selection_view(rt), r.text.get()->extras.get()->links[k].target))
          rest += " at:link-" + std::to_string(k) + "=" + std::to_string(std::lround(at->x)) + "," +
                  std::to_string(std::lround(at->y));
    if (shows_text(*key_of(r))) rest += " text:" + *key_of(r) + "=" + text_of(r) + "|";
    // The rich field as drawn: its bold and italic runs and its pills, and its lines apart by "/".
    if (*key_of(r) == "rich-field" && r.text.get()) {
      const zarn::TextContent& t = *r.text.get();
      int bold = 0, italic = 0;
      for (const zarn::TextSpan& sp : t.spans) {
        bold += sp.weight && *sp.weight >= 600;
        italic += sp.italic;
      }
      const size_t pills = t.extras.get() ? t.extras.get()->objects.size() : 0;
      std::string shown = t.text;
      std::replace(shown.begin(), shown.end(), '\n', '/');
      rest += " rich=" + std::to_string(bold) + "," + std::to_string(italic) + "," + std::to_string(pills) +
              " rich-text=" + shown + "|";
    }
    if (key_of(r)->rfind("edit-", 0) == 0)
      for (size_t j = i + 1; j < els.size(); ++j)
        if (els[j].parent == i) {
          rest += " name:" + *key_of(r) + "=" + text_of(els[j]) + "|";
          break;
        }
    const zarn::Decoration* d = r.visual.decoration.get();
    if (*key_of(r) == "wordmark" && d && d->image) {
      const auto [w, h] = zarn::pixels_size(*d->image);
      rest += " wordmark=" + std::to_string(w) + "x" + std::to_string(h);
    }
    if (*key_of(r) == "pairing-code")
      for (size_t j = i + 1; j < els.size(); ++j) {
        if (els[j].parent != i || text_of(els[j]).empty()) continue;
        // Just inside the code's two ends, for a drag across it.
        const zarn::ElementRecord& c = els[j];
        const long y = std::lround((c.abs_rect[1] + c.abs_rect[3]) / 2);
        rest += " at:code-start=" + std::to_string(std::lround(c.abs_rect[0]) + 1) + "," + std::to_string(y);
        rest += " at:code-end=" + std::to_string(std::lround(c.abs_rect[2]) + 4) + "," + std::to_string(y);
        rest += " code=" + text_of(c);
      }
  }
  // The selection story's rows 10 and 60, just inside their ends, and its list's centre.
  for (const zarn::ElementRecord& r : els) {
    if (!key_of(r) || (*key_of(r) != "sel-row-10" && *key_of(r) != "sel-row-60" && *key_of(r) != "sel-viewport")) continue;
    const long y = std::lround((r.abs_rect[1] + r.abs_rect[3]) / 2);
    const long x = *key_of(r) == "sel-row-10"   ? std::lround(r.abs_rect[0]) + 1
                   : *key_of(r) == "sel-row-60" ? std::lround(r.abs_rect[2]) + 4
                                            : std::lround((r.abs_rect[0] + r.abs_rect[2]) / 2);
    rest += " at:" + *key_of(r) + "=" + std::to_string(x) + "," + std::to_string(y);
  }
  // The playground: its mode, where the keys are (0 list, 1 stage, 2 side column) and whether the
  // side column's slot holds them.
  if (const zarn::PlaygroundState* pg = rt.playground_state.get())
    rest += " pg=" + std::to_string(int(pg->mode)) + ":" + std::to_string(int(pg->focus_place.region)) + ":" +
            std::to_string(int(pg->focus_place.slot_focused)) + ":" + std::to_string(pg->selected);
  // The key of the focused element, and whether its ring shows.
  if (const std::string* f = zarn::focused_key(rt.input.focus))
    for (const zarn::ElementRecord& r : els)
      if (r.key_path == *f) rest += " focus=" + (key_of(r) ? *key_of(r) : *f) + (rt.input.focus.visible ? "+ring" : "");
  if (const auto& tip = rt.input.tooltip.visible) {
    const auto& r = tip->rect;
    rest += " tooltip=" + tip->text + "@" + std::to_string(std::lround(r[0])) + "," + std::to_string(std::lround(r[1])) +
            "," + std::to_string(std::lround(r[2])) + "," + std::to_string(std::lround(r[3]));
  }
  // The More button's (or the shortcut or copy story's button's) hover fill and press scale, as paint
  // reads them (hundredths).
  for (const zarn::ElementRecord& r : els) {
    if (!key_of(r) || (*key_of(r) != "menu-button" && *key_of(r) != "shortcut-register" && *key_of(r) != "copy-token")) continue;
    const zarn::motion::NodeId id{r.node_id};
    const float hover = zarn::motion::store_value_f32(rt.commit.scene, id, zarn::motion::PropId::Hover).value_or(0);
    const float press = zarn::motion::store_value_f32(rt.commit.scene, id, zarn::motion::PropId::PressScale).value_or(1);
    rest += " hover=" + std::to_string(std::lround(hover * 100)) + " pscale=" + std::to_string(std::lround(press * 100));
  }
  // Boxes as laid out ("box:KEY=x0,y0,x1,y1"), and the cards column's scroll offset.
  for (const zarn::ElementRecord& r : els) {
    static const std::vector<std::string> boxed = {"switch-cards", "terminal", "count", "search-input",
                                                   "about-app-version", "about-daemon-version", "menu-about",
                                                   "rich-field"};
    if (!key_of(r) || std::find(boxed.begin(), boxed.end(), *key_of(r)) == boxed.end()) continue;
    rest += " box:" + *key_of(r) + "=" + std::to_string(std::lround(r.abs_rect[0])) + "," +
            std::to_string(std::lround(r.abs_rect[1])) + "," + std::to_string(std::lround(r.abs_rect[2])) + "," +
            std::to_string(std::lround(r.abs_rect[3]));
    if (*key_of(r) == "switch-cards") {
      auto st = rt.build.scroll.states.find(r.node_id);
      rest += " cards-offset=" + std::to_string(st == rt.build.scroll.states.end() ? 0 : std::lround(st->second.offset));
    }
  }
  // The sessions list's box and scroll offset.
  for (const zarn::ElementRecord& r : els) {
    if (!key_of(r) || *key_of(r) != "list") continue;
    auto s = rt.build.scroll.states.find(r.node_id);
    rest += " list=" + std::to_string(std::lround(r.abs_rect[0])) + "," + std::to_string(std::lround(r.abs_rect[1])) +
            "," + std::to_string(std::lround(r.abs_rect[2])) + "," + std::to_string(std::lround(r.abs_rect[3]));
    rest += " list-offset=" + std::to_string(s == rt.build.scroll.states.end() ? -1 : std::lround(s->second.offset));
    rest += " list-max=" + std::to_string(s == rt.build.scroll.states.end() ? -1 : std::lround(s->second.max_offset));
  }
  // The open pop-up menu: its items (disabled ones in brackets) and, once drawn, where.
  if (const auto& menu = rt.popup_menus.open) {
    std::string items;
    for (const zarn::PopupItem& i : menu->items)
      items += (items.empty() ? "" : ",") + (i.enabled ? i.id : "(" + i.id + ")");
    rest += " popup=" + items;
    if (rt.popup_menus.shown && rt.popup_menus.shown->painted) {
      const auto& r = rt.popup_menus.shown->rect;
      rest += " popup-at=" + std::to_string(std::lround(r[0])) + "," + std::to_string(std::lround(r[1])) + "," +
              std::to_string(std::lround(r[2])) + "," + std::to_string(std::lround(r[3]));
    }
  }
  // The motion store starts transitions without animating while the desktop wants none.
  if (rt.commit.scene.store.reduced_motion) rest += " reduced-motion";
  return "shown=" + std::to_string(shown) + " keys=" + keys + rest;
}

// The lines the probe writes, read as they come.
struct ProbeReader {
  int fd = -1;
  std::string pending;
  std::vector<std::string> lines;

  // Reads until a line satisfies `want`; the line, or empty after the limit.
  std::string wait_for(const std::function<bool(const std::string&)>& want, std::chrono::seconds limit = 60s) {
    return wait_after(0, want, limit);
  }
  // The same, looking only at the lines from number `from` on.
  std::string wait_after(size_t from, const std::function<bool(const std::string&)>& want,
                         std::chrono::seconds limit = 60s) {
    for (size_t i = from; i < lines.size(); ++i)
      if (want(lines[i])) return lines[i];
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return {};
      pending.append(buf, size_t(n));
      for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, at));
        pending.erase(0, at + 1);
        if (want(lines.back())) return lines.back();
      }
    }
    return {};
  }
  // Reads until the latest line satisfies `want`: what the window shows now, not on its way there.
  std::string wait_latest(const std::function<bool(const std::string&)>& want, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      take_waiting(200);
      if (!lines.empty() && want(lines.back())) return lines.back();
      if (std::chrono::steady_clock::now() >= end) return {};
    }
  }
  // Takes in every line written so far, waiting up to `ms` for the first.
  void take_waiting(int ms) {
    for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, ms) > 0; ms = 0) {
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, size_t(n));
    }
    for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, at));
      pending.erase(0, at + 1);
    }
  }
};

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }
bool has_key(const std::string& line, const std::string& key) {
  const size_t keys = line.find(" keys=");
  const size_t end = line.find(' ', keys + 1);
  return line.substr(keys, end - keys).find("=" + key + ",") != std::string::npos ||
         line.substr(keys, end - keys).find("," + key + ",") != std::string::npos;
}

// "at:NAME=x,y" of a line.
std::optional<std::pair<int, int>> centre(const std::string& line, const std::string& name) {
  const std::string tag = " at:" + name + "=";
  const size_t at = line.find(tag);
  if (at == std::string::npos) return std::nullopt;
  int x = 0, y = 0;
  if (std::sscanf(line.c_str() + at + tag.size(), "%d,%d", &x, &y) != 2) return std::nullopt;
  return std::pair{x, y};
}

// "box:NAME=x0,y0,x1,y1" of a line.
std::optional<std::array<int, 4>> box_of(const std::string& line, const std::string& name) {
  const std::string tag = " box:" + name + "=";
  const size_t at = line.find(tag);
  std::array<int, 4> b{};
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at + tag.size(), "%d,%d,%d,%d", &b[0], &b[1], &b[2], &b[3]) != 4)
    return std::nullopt;
  return b;
}

int number_after(const std::string& line, const std::string& tag) {
  const size_t at = line.find(tag);
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + tag.size());
}

// The pid at the other end of a UNIX socket: the daemon serving control.sock.
std::optional<pid_t> socket_peer(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::optional<pid_t> pid;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) pid = cred.pid;
  }
  close(fd);
  return pid;
}

bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// Waits for a child with a limit; its wait status, or none when it is still running.
std::optional<int> wait_child(pid_t pid, std::chrono::seconds limit = 30s) {
  std::optional<int> status;
  poll_until(
      [&] {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) status = st;
        return status.has_value();
      },
      limit);
  return status;
}

// The program's environment in a temporary home: the stand-in daemon, no updates, and an
// xdg-open that writes each link it is given into a file.
struct AppHome {
  TempDir tmp;
  fs::path state = tmp / "state";
  fs::path opened = tmp / "opened.txt";
  fs::path scenario;  // the stand-in's starting world, when a test gives one
  fs::path request_log;  // every request the stand-in gets, when a test asks
  fs::path program_log;  // the program's standard output and error, when a test asks

  AppHome() {
    fs::create_directories(tmp / "bin");
    fs::create_directories(tmp / "home");
    const fs::path open = tmp / "bin" / "xdg-open";
    std::ofstream(open) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(open, fs::perms::owner_all);
  }

  // In the child, before the program starts.
  void enter(const std::optional<std::string>& display) const {
    setenv("HOME", (tmp / "home").c_str(), 1);
    setenv("VANTORELL_HOME", state.c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
    setenv("VANTORELL_DAEMON", VANTORELL_STANDIN, 1);
    setenv("VANTORELL_DISABLE_UPDATES", "1", 1);
    if (!scenario.empty()) setenv("VANTORELL_FAKE_SCENARIO", scenario.c_str(), 1);
    if (!request_log.empty()) setenv("VANTORELL_FAKE_REQUEST_LOG", request_log.c_str(), 1);
    if (!program_log.empty()) {
      const int fd = open(program_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
    }
    setenv("PATH", ((tmp / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    unsetenv("APPIMAGE");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (display)
      setenv("DISPLAY", display->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  std::vector<std::string> opened_links() const {
    std::vector<std::string> links;
    std::ifstream in(opened);
    for (std::string l; std::getline(in, l);) links.push_back(l);
    return links;
  }
  std::string ask(const std::string& line) const { return vantorell_test::ask_socket(state / "control.sock", line); }
};

// The real application in a child of the test, with the probe on its window's runtime.
struct WindowedApp : ::testing::Test {
  virtual std::vector<std::string> program_args() const { return {"vantorell-connect"}; }
  // In the child, after its home is entered and before the program starts.
  virtual void child_setup() const {}
  // In the test, once its X server runs and before the program starts.
  virtual void before_child() {}

  zarn::PrivateXServer x;
  AppHome home;
  pid_t child = -1;
  ProbeReader probe;

  void SetUp() override {
    if (!zarn::program_available("Xvfb") || !zarn::program_available("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/packages.txt)";
    ASSERT_TRUE(x.start()) << "the test's X server didn't start";
    before_child();
    if (HasFatalFailure() || IsSkipped()) return;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    child = fork();
    if (child == 0) {
      close(fds[0]);
      home.enter(x.display);
      child_setup();
      const int out = fds[1];
      auto last = std::make_shared<std::string>();
      _exit(app_main(program_args(), [out, last](VantorellSpec& spec) {
        auto queue = spec.queue;
        spec.after_host_operation = [out, last, queue](zarn::Runtime& rt) {
          std::string line = probe_line(rt, queue->window_shown.load());
          if (line == *last) return;
          *last = line;
          line += "\n";
          (void)!write(out, line.data(), line.size());
        };
      }));
    }
    close(fds[1]);
    probe.fd = fds[0];
  }

  void TearDown() override {
    if (child > 0) {
      kill(child, SIGTERM);
      if (!wait_child(child)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
    if (probe.fd >= 0) close(probe.fd);
  }

  std::string xdotool(const std::string& args) { return zarn::run_on_display(x.display, "xdotool " + args); }

  // Where the window stands on the screen; -1,-1 when xdotool can't tell.
  std::pair<int, int> window_position(const std::string& w) {
    const std::string g = xdotool("getwindowgeometry " + w);
    int x = 0, y = 0;
    const size_t at = g.find("Position: ");
    if (at == std::string::npos || std::sscanf(g.c_str() + at, "Position: %d,%d", &x, &y) != 2) return {-1, -1};
    return {x, y};
  }

  // With the button held, each step of the pointer takes the window along by as much, however
  // late a busy window gets to it.
  void expect_steps_move_window(const std::string& w, std::pair<int, int> start, int dx, int dy, int steps) {
    std::pair<int, int> now = start;
    for (int i = 1; i <= steps; ++i) {
      xdotool("mousemove_relative " + std::to_string(dx) + " " + std::to_string(dy));
      const std::pair<int, int> want{start.first + dx * i, start.second + dy * i};
      EXPECT_TRUE(poll_until([&] { return (now = window_position(w)) == want; }, 60s))
          << "step " << i << ": the window is at " << now.first << "," << now.second << ", the pointer moved it to "
          << want.first << "," << want.second;
    }
  }

  // The first mapped window of the program with exactly this title, or "" while there is none.
  std::string mapped_window(const std::string& title) {
    const std::string pid = std::to_string(child);
    std::string id = xdotool("search --all --onlyvisible --pid " + pid + " --name '^" + title + "$'");
    if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    return id;
  }

  // The program's window, once it is mapped.
  std::string window_id() {
    std::string id;
    poll_until([&] {
      id = xdotool("search --onlyvisible --pid " + std::to_string(child) + " --name 'Vantorell Zadevid'");
      if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
      return !id.empty();
    });
    return id;
  }

  // The window's pixels in a rectangle of it (RGB rows), read back from the X server.
  std::string grab(const std::string& window, int x0, int y0, int w, int h) {
    const std::string g = xdotool("getwindowgeometry " + window);
    int wx = 0, wy = 0;
    if (const size_t at = g.find("Position: "); at != std::string::npos)
      std::sscanf(g.c_str() + at + 10, "%d,%d", &wx, &wy);
    return zarn::run_on_display(x.display, "ffmpeg -loglevel error -f x11grab -video_size " + std::to_string(w) + "x" +
                                               std::to_string(h) + " -i " + x.display + "+" + std::to_string(wx + x0) +
                                               "," + std::to_string(wy + y0) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  }

  // "WxH" of the window, as the X server has it.
  std::string window_size(const std::string& window) {
    const std::string g = xdotool("getwindowgeometry " + window);
    const size_t at = g.find("Geometry: ");
    if (at == std::string::npos) return {};
    return g.substr(at + 10, g.find('\n', at) - at - 10);
  }

  void click(const std::pair<int, int>& at) {
    const std::string w = window_id();
    ASSERT_FALSE(w.empty()) << "no window of the program is mapped";
    xdotool("mousemove --window " + w + " " + std::to_string(at.first) + " " + std::to_string(at.second) +
            " click 1");
  }
  void key(const std::string& name) {
    const std::string w = window_id();
    ASSERT_FALSE(w.empty()) << "no window of the program is mapped";
    xdotool("key --window " + w + " " + name);
  }
};

// The brightest channel value in columns [x0, x1) of a grabbed picture `w` pixels wide.
int brightest(const std::string& rgb, int w, int x0, int x1) {
  int best = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int x = int((i / 3) % size_t(w));
    if (x < x0 || x >= x1) continue;
    best = std::max({best, int(uint8_t(rgb[i])), int(uint8_t(rgb[i + 1])), int(uint8_t(rgb[i + 2]))});
  }
  return best;
}

TEST_F(WindowedApp, PairingFromTheWindowShowsTheCodeAndThenTheConnectedComputer) {
  // By itself: from "Starting…" to the unpaired card.
  const std::string unpaired = probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && has_key(l, "unpaired") && centre(l, "connect-computer");
  });
  ASSERT_FALSE(unpaired.empty()) << "the card never showed the unpaired computer; last: "
                                 << (probe.lines.empty() ? "" : probe.lines.back());
  // The wordmark's picture, from the image cache, 300 pixels wide.
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " wordmark=300x60"); }).empty())
      << "the card shows no wordmark picture";

  click(*centre(unpaired, "connect-computer"));
  const std::string pairing =
      probe.wait_for([](const std::string& l) { return has_key(l, "pairing-code") && has(l, " code="); });
  ASSERT_FALSE(pairing.empty()) << "the card shows no code after the click";
  const std::string code = pairing.substr(pairing.find(" code=") + 6);
  ASSERT_TRUE(poll_until([&] { return !home.opened_links().empty(); })) << "no approval page was opened";

  home.ask(R"({"id":"t","op":"fake.pair","outcome":"paired"})");
  const std::string connected =
      probe.wait_for([](const std::string& l) { return has_key(l, "machine") && has(l, "headline=Connected"); });
  ASSERT_FALSE(connected.empty()) << "the window never showed the computer connected";

  const std::vector<std::string> links = home.opened_links();
  ASSERT_EQ(links.size(), 1u) << "the approval page opens once";
  EXPECT_NE(links[0].find(code.substr(0, code.find(' '))), std::string::npos) << links[0] << " vs " << code;
  // Shown all the way from the unpaired card to the connected one.
  const auto from = std::find(probe.lines.begin(), probe.lines.end(), unpaired);
  const auto to = std::find(from, probe.lines.end(), connected);
  for (auto l = from; l != probe.lines.end() && l <= to; ++l)
    EXPECT_TRUE(has(*l, "shown=1")) << "the window was hidden on the way: " << *l;
}

// The stand-in's pairing never ends by itself: the code stays on the card however slowly the
// test's clicks and keys arrive.
struct WindowedAppPairingWaits : WindowedApp {
  void SetUp() override {
    home.scenario = home.tmp / "scenario.json";
    std::ofstream(home.scenario) << R"({"pairing":{"outcome":"none"}})";
    home.program_log = home.tmp / "program.log";
    WindowedApp::SetUp();
  }
};

// Resident memory of a process, in bytes; 0 once it has gone.
uint64_t resident_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("VmRSS:", 0) == 0) return std::strtoull(l.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

// The window system may make a window any size, far past the largest image the device draws:
// the window stays on the screen and draws the part that fits, and at its own size again it
// draws all of it and gives the memory back.
TEST_F(WindowedAppPairingWaits, AWindowResizedFarPastWhatTheDeviceDrawsStaysAndComesBack) {
  if (!zarn::program_available("ffmpeg")) GTEST_SKIP() << "needs ffmpeg (scripts/packages.txt)";
  const std::string unpaired =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "connect-computer"); });
  ASSERT_FALSE(unpaired.empty()) << "the card never showed; last: " << (probe.lines.empty() ? "" : probe.lines.back());
  const std::string w = window_id();
  ASSERT_FALSE(w.empty()) << "no window of the program is mapped";
  ASSERT_EQ(window_size(w), "760x520");
  // The window's own colour, near its corner; below the window the screen is the server's.
  std::string corner;
  ASSERT_TRUE(poll_until([&] { return (corner = grab(w, 4, 4, 1, 1)).size() == 3 && corner != std::string(3, '\0'); }))
      << "the window draws nothing";
  ASSERT_EQ(grab(w, 4, 600, 1, 1), std::string(3, '\0')) << "the screen below the window is not the server's own";
  // What the program holds once it has settled at its own size.
  std::this_thread::sleep_for(2s);
  const uint64_t before = resident_bytes(child);
  ASSERT_GT(before, 0u);

  xdotool("windowsize " + w + " 32767 32767");
  ASSERT_TRUE(poll_until([&] { return window_size(w) == "32767x32767"; })) << window_size(w);
  // Where the small window was not, the huge one draws its own colour.
  EXPECT_TRUE(poll_until([&] { return grab(w, 4, 600, 1, 1) == corner; }, 60s))
      << "the huge window draws nothing below its old size";
  EXPECT_EQ(window_id(), w) << "the window is no longer mapped";

  xdotool("windowsize " + w + " 760 520");
  ASSERT_TRUE(poll_until([&] { return window_size(w) == "760x520"; })) << window_size(w);
  EXPECT_EQ(window_id(), w);
  // The card answers and draws again, once it is laid out at the window's own size: a loaded
  // machine may still be drawing the huge frames when the server has the small size.
  const std::pair<int, int> button = *centre(unpaired, "connect-computer");
  ASSERT_FALSE(probe.wait_latest([&](const std::string& l) { return centre(l, "connect-computer") == button; }).empty())
      << "the card is not back in its place; last: " << (probe.lines.empty() ? "" : probe.lines.back());
  // A press the loaded server hands over while the window still settles may be lost: pressed
  // again while the card still shows the button and no code.
  const size_t from = probe.lines.size();
  std::string pairing;
  for (int press = 0; press < 4 && pairing.empty(); ++press) {
    if (press > 0 && !centre(probe.lines.back(), "connect-computer")) press = 3;
    else click(button);
    pairing = probe.wait_after(from, [](const std::string& l) { return has(l, " code="); }, press < 3 ? 15s : 60s);
  }
  EXPECT_FALSE(pairing.empty()) << "the card shows no code after the click";
  EXPECT_TRUE(poll_until([&] { return grab(w, 4, 4, 1, 1) == corner; })) << "the window draws no more";
  // The huge frames' memory goes back (what a few frames' caches hold aside).
  constexpr uint64_t kSlack = uint64_t{64} << 20;
  uint64_t after = 0;
  EXPECT_TRUE(poll_until([&] { return (after = resident_bytes(child)) <= before + kSlack; }))
      << "before " << before << " bytes, after " << after;

  const std::string log = vantorell_test::read_file(home.program_log);
  for (const char* bad : {"uncaptured", "refused its new size", "could not be replaced", "GPU surface was replaced"})
    EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

TEST_F(WindowedAppPairingWaits, ADragAcrossThePairingCodeAndControlCPutItOnTheDesktopClipboard) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string unpaired =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "connect-computer"); });
  ASSERT_FALSE(unpaired.empty());
  click(*centre(unpaired, "connect-computer"));
  const std::string pairing = probe.wait_for([](const std::string& l) { return has(l, " code="); });
  ASSERT_FALSE(pairing.empty()) << "the card shows no code";
  std::string code = pairing.substr(pairing.find(" code=") + 6);
  code = code.substr(0, code.find(' '));
  const auto from = *centre(pairing, "code-start"), to = *centre(pairing, "code-end");
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  auto move = [&](int x, int y) { xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y)); };
  move(from.first, from.second);
  xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step) {
    move(from.first + (to.first - from.first) * step / 4, from.second);
    std::this_thread::sleep_for(50ms);
  }
  xdotool("mouseup 1");
  std::this_thread::sleep_for(100ms);
  xdotool("key ctrl+c");
  std::string pasted;
  EXPECT_TRUE(poll_until([&] {
    pasted = zarn::run_on_display(x.display, "xclip -o -selection clipboard 2>/dev/null");
    return pasted == code;
  })) << "the clipboard holds '" << pasted << "', the code is '" << code << "'";
}

// The pairing block takes room from the cards column above the access row: the Terminal card's
// title stays in view under the block instead of slipping under it.
TEST_F(WindowedAppPairingWaits, ThePairingCodeLeavesTheTerminalCardsTitleInView) {
  if (!zarn::program_available("ffmpeg")) GTEST_SKIP() << "needs ffmpeg (scripts/packages.txt)";
  const std::string unpaired = probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && centre(l, "connect-computer") && box_of(l, "terminal");
  });
  ASSERT_FALSE(unpaired.empty()) << "no terminal card; last: " << (probe.lines.empty() ? "" : probe.lines.back());
  click(*centre(unpaired, "connect-computer"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " code="); }).empty()) << "no code shown";
  // Let the code's block grow in and the column settle.
  std::this_thread::sleep_for(1500ms);
  probe.wait_for([](const std::string&) { return false; }, 1s);
  const std::string line = probe.lines.back();
  const auto cards = box_of(line, "switch-cards"), term = box_of(line, "terminal");
  ASSERT_TRUE(cards && term) << line;
  const int top = (*term)[1] - number_after(line, " cards-offset=");
  EXPECT_GE(top, (*cards)[1]) << "the terminal card's top is scrolled out of the column: " << line;
  // Its title, 13 px in the palette's lightest grey, 10 px below the card's top past its icon.
  const std::string w = window_id();
  const std::string title = grab(w, (*term)[0] + 56, top + 10, 50, 20);
  ASSERT_EQ(title.size(), size_t(3 * 50 * 20)) << "no picture of the window";
  EXPECT_GT(brightest(title, 50, 0, 50), 200) << "the Terminal title is not drawn where the column shows it";
}

TEST_F(WindowedApp, ControlWHidesTheWindowByTheKeysPlaceOnARussianLayout) {
  if (!zarn::program_available("setxkbmap")) GTEST_SKIP() << "needs setxkbmap (comes with Xvfb)";
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=1") && has_key(l, "unpaired"); }).empty());
  xdotool("windowfocus --sync " + window_id());
  (void)zarn::run_on_display(x.display, "setxkbmap ru");
  ASSERT_NE(zarn::run_on_display(x.display, "setxkbmap -query").find("ru"), std::string::npos);
  // The key where a US keyboard has W types "ц" here.
  xdotool("key ctrl+Cyrillic_tse");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=0"); }).empty())
      << "Control with the key at W's place didn't hide the window";
}

// The probe line's focus is on the key, with or without its ring.
bool focus_is(const std::string& line, const std::string& key, bool ring) {
  const std::string field = " focus=" + key + (ring ? "+ring" : "");
  const size_t at = line.find(field);
  if (at == std::string::npos) return false;
  const size_t after = at + field.size();
  return after == line.size() || line[after] == ' ';
}

// The focus of a probe line ("connect-computer+ring"); empty without focus.
std::string focus_of(const std::string& line) {
  const size_t at = line.find(" focus=");
  if (at == std::string::npos) return {};
  const size_t end = line.find(' ', at + 7);
  return line.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// Tab until the ring is on the element with the key; each Tab waits for the focus it moved, so
// a slow window never has Tabs pile up past the element.
std::string tab_to(WindowedApp& app, const std::string& key) {
  std::string focus = app.probe.lines.empty() ? "" : focus_of(app.probe.lines.back());
  for (int i = 0; i < 16 && focus != key + "+ring"; ++i) {
    const size_t seen = app.probe.lines.size();
    app.key("Tab");
    const std::string moved = app.probe.wait_after(seen, [&](const std::string& l) {
      const std::string f = focus_of(l);
      return !f.empty() && f != focus;
    }, 20s);
    if (moved.empty()) return "Tab moved no focus from " + focus;
    focus = focus_of(moved);
  }
  return focus;
}

// Pairs the computer through the stand-in, then Tabs to the connected window's search field.
void pair_and_focus_search(WindowedApp& w) {
  const std::string unpaired = w.probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && has_key(l, "unpaired") && centre(l, "connect-computer");
  });
  ASSERT_FALSE(unpaired.empty()) << "the card never showed the unpaired computer";
  w.click(*centre(unpaired, "connect-computer"));
  ASSERT_FALSE(w.probe.wait_for([](const std::string& l) { return has_key(l, "pairing-code"); }).empty());
  w.home.ask(R"({"id":"t","op":"fake.pair","outcome":"paired"})");
  const std::string field = w.probe.wait_for([](const std::string& l) { return centre(l, "search-input").has_value(); });
  ASSERT_FALSE(field.empty()) << "the connected window shows no search field; last: " << w.probe.lines.back();
  ASSERT_EQ(tab_to(w, "search-input"), "search-input+ring") << "last: " << w.probe.lines.back();
  w.xdotool("windowfocus --sync " + w.window_id());
}

TEST_F(WindowedApp, TypingIntoTheSearchFieldEditsItsTextAndControlZUndoes) {
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  xdotool("type --delay 40 helo");
  key("Left");
  xdotool("type --delay 40 l");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search=hello caret=4"); }).empty())
      << "typing with a caret move between didn't give \"hello\"; last: " << probe.lines.back();
  key("End");
  key("BackSpace");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search=hell caret=4"); }).empty())
      << "Backspace didn't remove the last letter; last: " << probe.lines.back();
  key("ctrl+z");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search=hello caret=5"); }).empty())
      << "Control+Z didn't bring the letter back; last: " << probe.lines.back();
  key("ctrl+BackSpace");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search= caret=0"); }).empty())
      << "Control+Backspace didn't remove the word; last: " << probe.lines.back();
}

// The caret's place on screen, as the probe reads it: (caret x, field x).
std::pair<long, long> caret_and_field_x(const std::string& line) {
  const size_t c = line.find(" caret-x="), f = line.find(" field-x=");
  if (c == std::string::npos || f == std::string::npos) return {-1, -1};
  return {std::stol(line.substr(c + 9)), std::stol(line.substr(f + 9))};
}

TEST_F(WindowedApp, TheSearchFieldsCaretFollowsTypingOnScreen) {
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  const std::string empty = probe.wait_for([](const std::string& l) { return has(l, " caret-x="); });
  ASSERT_FALSE(empty.empty()) << "the focused field has no caret; last: " << probe.lines.back();
  xdotool("type --delay 40 wide");
  const std::string typed = probe.wait_for([](const std::string& l) { return has(l, " search=wide caret=4"); });
  ASSERT_FALSE(typed.empty()) << "last: " << probe.lines.back();
  const auto [at_start, field] = caret_and_field_x(empty);
  const auto [at_end, field2] = caret_and_field_x(typed);
  EXPECT_EQ(field, field2);
  EXPECT_GE(at_start, field) << "the caret of an empty field sits inside it";
  EXPECT_GT(at_end, at_start + 15) << "four letters typed move the caret right";
  EXPECT_EQ(number_after(typed, " ime-x="), at_end) << "the input method's window follows the caret";
  key("Home");
  const std::string home = probe.wait_for([](const std::string& l) { return has(l, " search=wide caret=0"); });
  ASSERT_FALSE(home.empty()) << "last: " << probe.lines.back();
  EXPECT_EQ(caret_and_field_x(home).first, at_start) << "Home brings the caret back to where it started";
}

TEST_F(WindowedApp, ARightClickOnTheSearchFieldOpensItsMenuAndEscapeOrAPickClosesIt) {
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  xdotool("type --delay 40 abc");
  const std::string typed = probe.wait_for([](const std::string& l) { return has(l, " search=abc caret=3"); });
  ASSERT_FALSE(typed.empty());
  const auto field = centre(typed, "search-input");
  ASSERT_TRUE(field);
  const std::string w = window_id();
  auto right_click = [&] {
    xdotool("mousemove --window " + w + " " + std::to_string(field->first) + " " + std::to_string(field->second) +
            " click 3");
  };
  right_click();
  const std::string open = probe.wait_for([](const std::string& l) { return has(l, " popup-at="); });
  ASSERT_FALSE(open.empty()) << "no menu was drawn; last: " << probe.lines.back();
  EXPECT_TRUE(has(open, " popup=(cut),(copy),paste,select-all")) << open;
  key("Escape");
  size_t seen = probe.lines.size();
  EXPECT_FALSE(probe.wait_after(seen, [](const std::string& l) { return !has(l, " popup="); }).empty())
      << "Escape left the menu open; last: " << probe.lines.back();
  EXPECT_TRUE(has(probe.lines.back(), " search=abc")) << "Escape changed the field: " << probe.lines.back();

  // Select All from the menu: afterwards its Cut and Copy are offered.
  seen = probe.lines.size();
  right_click();
  ASSERT_FALSE(probe.wait_after(seen, [](const std::string& l) { return has(l, " popup-at="); }).empty())
      << "a right-click without a move in between opened no menu; last: " << probe.lines.back();
  key("Up");
  key("Return");
  seen = probe.lines.size();
  EXPECT_FALSE(probe.wait_after(seen, [](const std::string& l) { return !has(l, " popup="); }).empty());
  seen = probe.lines.size();
  right_click();
  EXPECT_FALSE(probe.wait_after(seen, [](const std::string& l) { return has(l, " popup=cut,copy,paste,select-all"); })
                   .empty())
      << "after Select All, Cut and Copy are offered; last: " << probe.lines.back();
  // A press outside the menu closes it.
  xdotool("mousemove --window " + w + " 5 300 click 1");
  seen = probe.lines.size();
  EXPECT_FALSE(probe.wait_after(seen, [](const std::string& l) { return !has(l, " popup="); }).empty())
      << "a press outside left the menu open; last: " << probe.lines.back();
}

// 70 characters do not fit the field: it keeps its place and the count beside it, scrolls its
// text to the caret and fades it out at the edge past which it runs, not cut mid-letter.
TEST_F(WindowedApp, ALongSearchScrollsInItsFieldFadesAtItsEdgeAndLeavesTheCountInPlace) {
  if (!zarn::program_available("ffmpeg")) GTEST_SKIP() << "needs ffmpeg (scripts/packages.txt)";
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  const std::string before = probe.wait_for([](const std::string& l) { return box_of(l, "count") && box_of(l, "search-input"); });
  ASSERT_FALSE(before.empty()) << "last: " << probe.lines.back();
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01234567";
  xdotool("type --delay 10 " + text);
  const std::string typed =
      probe.wait_for([&](const std::string& l) { return has(l, " search=" + text + " caret=70"); });
  ASSERT_FALSE(typed.empty()) << "last: " << probe.lines.back();
  EXPECT_EQ(box_of(typed, "count"), box_of(before, "count")) << typed;
  EXPECT_EQ(box_of(typed, "search-input"), box_of(before, "search-input")) << typed;
  EXPECT_TRUE(has(typed, " count=All (")) << typed;

  std::this_thread::sleep_for(500ms);
  const auto f = *box_of(typed, "search-input");
  const int fw = f[2] - f[0], fh = f[3] - f[1];
  const std::string field = grab(window_id(), f[0], f[1], fw, fh);
  ASSERT_EQ(field.size(), size_t(3 * fw * fh)) << "no picture of the window";
  // Text is near white; the focus ring outside the field is blue: count the grey part only.
  auto whitest = [&](int x0, int x1) {
    int best = 0;
    for (size_t i = 0; i + 2 < field.size(); i += 3) {
      const int x = int((i / 3) % size_t(fw));
      if (x >= x0 && x < x1) best = std::max(best, int(std::min({uint8_t(field[i]), uint8_t(field[i + 1]), uint8_t(field[i + 2])})));
    }
    return best;
  };
  const int middle = whitest(fw / 2 - 30, fw / 2 + 30), edge = whitest(1, 6);
  EXPECT_GT(middle, 180) << "no text drawn in the field";
  EXPECT_LT(edge, middle / 2) << "the scrolled-out text is cut at the field's edge instead of fading";
}

// The about dialog's versions are one selection: a drag over them and Control+C copy both lines.
TEST_F(WindowedApp, ADragOverTheAboutDialogsVersionsAndControlCCopyBothLines) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string shown = probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(shown.empty());
  click(*centre(shown, "menu-button"));
  const std::string menu = probe.wait_for([](const std::string& l) { return box_of(l, "menu-about").has_value(); });
  ASSERT_FALSE(menu.empty()) << "the More menu has no About row; last: " << probe.lines.back();
  const auto row = *box_of(menu, "menu-about");
  click({(row[0] + row[2]) / 2, (row[1] + row[3]) / 2});
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return box_of(l, "about-daemon-version").has_value(); }).empty())
      << "no about dialog; last: " << probe.lines.back();
  // The dialog grows in; its lines are pressed where they rest.
  std::this_thread::sleep_for(1000ms);
  probe.wait_for([](const std::string&) { return false; }, 1s);
  const std::string line = probe.lines.back();
  const auto app = *box_of(line, "about-app-version"), daemon = *box_of(line, "about-daemon-version");
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  auto move = [&](int x, int y) { xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y)); };
  const int x0 = app[0] + 1, y0 = (app[1] + app[3]) / 2, x1 = daemon[2] + 2, y1 = (daemon[1] + daemon[3]) / 2;
  move(x0, y0);
  xdotool("mousedown 1");
  for (int step = 1; step <= 4; ++step) {
    move(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
    std::this_thread::sleep_for(50ms);
  }
  xdotool("mouseup 1");
  std::this_thread::sleep_for(100ms);
  xdotool("key ctrl+c");
  std::string pasted;
  EXPECT_TRUE(poll_until([&] {
    pasted = zarn::run_on_display(x.display, "xclip -o -selection clipboard 2>/dev/null");
    return pasted.rfind("App ", 0) == 0 && pasted.find("\nDaemon ") != std::string::npos;
  })) << "the clipboard holds '" << pasted << "'";
}

TEST_F(WindowedApp, CopyAndPasteGoThroughTheDesktopClipboard) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  xdotool("type --delay 40 copied");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search=copied caret=6"); }).empty());
  key("ctrl+a");
  key("ctrl+c");
  std::string out;
  EXPECT_TRUE(poll_until([&] {
    out = zarn::run_on_display(x.display, "xclip -selection clipboard -o");
    return out == "copied";
  })) << "xclip read \"" << out << "\"";

  // Another program's copy comes in with Control+V, replacing the selection.
  (void)zarn::run_on_display(x.display, "sh -c \"printf 'from xclip' | xclip -selection clipboard -i >/dev/null\"");
  key("ctrl+a");
  key("ctrl+v");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " search=from xclip caret=10"); }).empty())
      << "the paste didn't arrive; last: " << probe.lines.back();
}

// The program's own output kept, for the lines it writes.
struct WindowedAppLogged : WindowedApp {
  void SetUp() override {
    home.program_log = home.tmp / "program.txt";
    WindowedApp::SetUp();
  }
};

// A megabyte from another program's copy comes into the search field cut to the field's limit,
// with one line in the log, and the field goes on taking keys.
TEST_F(WindowedAppLogged, AMegabytePastedIntoTheSearchFieldIsCutToTheFieldsLimit) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  ASSERT_NO_FATAL_FAILURE(pair_and_focus_search(*this));
  std::string big;
  while (big.size() < 1'000'000) big += "abcdefghij";
  const fs::path file = home.tmp / "big.txt";
  std::ofstream(file) << big;
  (void)zarn::run_on_display(x.display, "sh -c \"xclip -selection clipboard -i < '" + file.string() + "' >/dev/null\"");
  key("ctrl+v");
  const std::string cut = probe.wait_for([](const std::string& l) { return has(l, " caret=8192"); });
  ASSERT_FALSE(cut.empty()) << "the paste didn't arrive cut; last: " << probe.lines.back().substr(0, 300);
  EXPECT_TRUE(has(cut, " search=" + big.substr(0, 8192) + " caret=8192"));
  key("BackSpace");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " caret=8191"); }).empty())
      << "the field took no key after the paste";
  const std::string written = vantorell_test::read_file(home.program_log);
  const std::string line = "zarn: a field holds at most 8192 bytes of text: 991808 bytes of what came in were left out";
  EXPECT_NE(written.find(line), std::string::npos) << written;
  EXPECT_EQ(written.find(line), written.rfind(line)) << "said more than once: " << written;
}

TEST_F(WindowedApp, TabReachesTheCardsButtonAndEnterStartsPairing) {
  const std::string unpaired = probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && has_key(l, "unpaired") && centre(l, "connect-computer");
  });
  ASSERT_FALSE(unpaired.empty()) << "the card never showed the unpaired computer";
  // Tab walks the header's buttons first; the card's button comes within a few stops.
  ASSERT_EQ(tab_to(*this, "connect-computer"), "connect-computer+ring") << "last: " << probe.lines.back();
  const size_t seen = probe.lines.size();
  key("Return");
  EXPECT_FALSE(
      probe.wait_after(seen, [](const std::string& l) { return has_key(l, "pairing-code") && has(l, " code="); })
          .empty())
      << "Enter on the card's button didn't start pairing";
  EXPECT_TRUE(poll_until([&] { return home.opened_links().size() == 1; })) << "the approval page opens once";
}

TEST_F(WindowedApp, SpaceOpensTheMoreMenuEscapeGivesFocusBackAndAHeldEnterOpensWhatItPressesOnce) {
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); })
                   .empty());
  ASSERT_EQ(tab_to(*this, "menu-button"), "menu-button+ring") << "last: " << probe.lines.back();
  key("space");
  const auto menu_on_first = [](const std::string& l) {
    return has_key(l, "more-menu") && focus_is(l, "menu-open", true);
  };
  ASSERT_FALSE(probe.wait_for(menu_on_first).empty())
      << "Space on the More button didn't open its menu with focus on the first item; last: " << probe.lines.back();
  size_t seen = probe.lines.size();
  key("Escape");
  EXPECT_FALSE(probe.wait_after(seen, [](const std::string& l) {
                      return !has_key(l, "more-menu") && focus_is(l, "menu-button", true) && has(l, "shown=1");
                    }).empty())
      << "Escape didn't give focus back to the More button with its ring; last: " << probe.lines.back();

  // Held keys go through the X server's own keyboard, whose repeats SDL reports (keys sent to the
  // window alone never repeat). A held Down repeats through the menu ...
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  auto hold = [&](const std::string& name) {
    xdotool("keydown " + name);
    std::this_thread::sleep_for(1500ms);  // well past the X server's repeat delay
    xdotool("keyup " + name);
  };
  key("Return");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has_key(l, "more-menu") && has(l, "+ring"); }).empty());
  seen = probe.lines.size();
  hold("Down");
  (void)probe.wait_after(probe.lines.size(), [](const std::string&) { return false; }, 1s);
  size_t moves = 0;
  for (size_t i = seen; i < probe.lines.size(); ++i) moves += has(probe.lines[i], " focus=menu-");
  EXPECT_GE(moves, 3u) << "a held Down moved focus " << moves << " times: the window saw no repeats";
  seen = probe.lines.size();
  key("Escape");
  const auto back_on_more = [](const std::string& l) {
    return !has_key(l, "more-menu") && focus_is(l, "menu-button", true);
  };
  ASSERT_FALSE(probe.wait_after(seen, back_on_more).empty()) << "last: " << probe.lines.back();

  // ... but a held Enter opens the menu, then About, once each: its repeats never press what
  // the new focus is on (a repeat on "Open Vantorell" would close the menu, one on About's
  // focus could close the dialog).
  auto held_open = [&](const std::string& what, const std::function<bool(const std::string&)>& open) {
    const size_t from = probe.lines.size();
    hold("Return");
    const std::string opened = probe.wait_after(from, open);
    ASSERT_FALSE(opened.empty()) << "the held Enter didn't open " << what << "; last: " << probe.lines.back();
    (void)probe.wait_after(probe.lines.size(), [](const std::string&) { return false; }, 1s);
    bool after = false;
    for (size_t i = from; i < probe.lines.size(); ++i) {
      after = after || open(probe.lines[i]);
      if (after) {
        EXPECT_TRUE(open(probe.lines[i])) << what << " closed while Enter was held: " << probe.lines[i];
      }
    }
  };
  held_open("the menu", [](const std::string& l) { return has_key(l, "more-menu"); });
  key("a");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return focus_is(l, "menu-about", true); }).empty())
      << "last: " << probe.lines.back();
  held_open("the about dialog", [](const std::string& l) { return has_key(l, "about") && !has_key(l, "more-menu"); });
}

TEST_F(WindowedApp, EscapeClosesTheMoreMenuThenHidesTheWindowAndControlWHidesIt) {
  const std::string ready =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(ready.empty());
  click(*centre(ready, "menu-button"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has_key(l, "more-menu"); }).empty())
      << "the menu didn't open";

  key("Escape");
  const std::string closed =
      probe.wait_for([](const std::string& l) { return !has_key(l, "more-menu") && has(l, "shown=1"); });
  EXPECT_FALSE(closed.empty()) << "Escape didn't close the menu, or hid the window with it";
  key("Escape");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=0"); }).empty())
      << "the second Escape didn't hide the window";

  // A second start of the program shows it again; Control+W hides it.
  ASSERT_TRUE(ask_to_show(home.state).ok());
  probe.lines.clear();
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=1"); }).empty());
  key("ctrl+w");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "shown=0"); }).empty())
      << "Control+W didn't hide the window";
}

TEST_F(WindowedApp, TheMoreMenuTakesFocusArrowsAndLettersMoveInItAndEscapeGivesFocusBack) {
  const std::string ready =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(ready.empty());
  click(*centre(ready, "menu-button"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) {
                      return has_key(l, "more-menu") && focus_is(l, "menu-open", false);
                    }).empty())
      << "the menu opened by the pointer didn't take focus on its first item without the ring; last: "
      << probe.lines.back();
  key("Down");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return focus_is(l, "menu-login", true); }).empty())
      << "Down didn't move to the next item; last: " << probe.lines.back();
  key("Up");
  key("Up");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return focus_is(l, "menu-quit", true); }).empty())
      << "Up from the first item didn't wrap to the last; last: " << probe.lines.back();
  key("a");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return focus_is(l, "menu-about", true); }).empty())
      << "a letter didn't jump to the item it starts; last: " << probe.lines.back();
  key("Escape");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) {
                 return !has_key(l, "more-menu") && focus_is(l, "menu-button", false) && has(l, "shown=1");
               }).empty())
      << "Escape didn't give focus back to the More button without the ring; last: " << probe.lines.back();
}

// An integer after "name=" in a probe line.
std::optional<int> number(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(line.c_str() + at + name.size() + 2);
}

TEST_F(WindowedApp, RestingOnTheMoreButtonShowsItsTooltipAndAPressShrinksIt) {
  const std::string ready =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(ready.empty());
  const std::pair<int, int> at = *centre(ready, "menu-button");
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  const auto moved = std::chrono::steady_clock::now();
  xdotool("mousemove --window " + w + " " + std::to_string(at.first) + " " + std::to_string(at.second));
  const std::string hovered = probe.wait_for([](const std::string& l) { return number(l, "hover") == 100; });
  ASSERT_FALSE(hovered.empty()) << "the hover fill never came on; last: " << probe.lines.back();
  const std::string tip = probe.wait_for([](const std::string& l) { return has(l, " tooltip=More@"); });
  ASSERT_FALSE(tip.empty()) << "no tooltip after resting on the button; last: " << probe.lines.back();
  // The window may sleep from the hover until the tooltip is due, so the two can reach the probe
  // together: what holds is that the tooltip waited for the pointer to rest (its delay is 0.5 s).
  EXPECT_GE(std::chrono::steady_clock::now() - moved, 400ms) << "the tooltip came before the pointer rested";
  // Below the button, near it.
  int x = 0, y = 0, tw = 0, th = 0;
  ASSERT_EQ(std::sscanf(tip.c_str() + tip.find("tooltip=More@") + 13, "%d,%d,%d,%d", &x, &y, &tw, &th), 4);
  EXPECT_GT(y, at.second);
  EXPECT_LT(y, at.second + 40);
  EXPECT_LE(x, at.first);
  EXPECT_GE(x + tw, at.first);

  xdotool("mousemove --window " + w + " 300 300");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return !has(l, "tooltip=") && number(l, "hover") == 0; })
                   .empty())
      << "leaving kept the tooltip or the hover fill";

  xdotool("mousemove --window " + w + " " + std::to_string(at.first) + " " + std::to_string(at.second) +
          " mousedown 1");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return number(l, "pscale") == 95; }).empty())
      << "a press doesn't shrink the button; last: " << probe.lines.back();
  xdotool("mouseup 1");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return number(l, "pscale") == 100; }).empty())
      << "the button doesn't come back after the release";
}

TEST_F(WindowedApp, DraggingTheHeaderMovesTheWindowWithThePointerAndADoublePressLeavesItRunning) {
  const std::string ready =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(ready.empty()) << "the window never showed its header";
  const auto menu = *centre(ready, "menu-button");
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  auto position = [&] { return window_position(w); };
  // The window has taken its place once it answers the pointer: the More button's hover fill.
  xdotool("mousemove --window " + w + " " + std::to_string(menu.first) + " " + std::to_string(menu.second));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return number(l, "hover") == 100; }).empty())
      << "the window never answered the pointer; last: " << probe.lines.back();
  const std::pair<int, int> start = position();
  // The empty stretch of the header, left of its buttons.
  xdotool("mousemove --window " + w + " " + std::to_string(menu.first - 150) + " " + std::to_string(menu.second));
  xdotool("mousedown 1");
  expect_steps_move_window(w, start, 20, 15, 5);
  xdotool("mouseup 1");
  const std::pair<int, int> end{start.first + 100, start.second + 75};
  EXPECT_EQ(position(), end) << "the release moved the window off the pointer's place";

  // No desktop here can maximize it: a double press leaves the window where it is, and running.
  // The pause keeps its first press from pairing with the drag's own.
  std::this_thread::sleep_for(1s);
  xdotool("click --repeat 2 --delay 60 1");
  probe.lines.clear();
  key("Tab");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " focus="); }).empty())
      << "the window no longer takes keys after the double press";
  EXPECT_FALSE(waitpid(child, nullptr, WNOHANG) == child) << "the double press ended the program";
  EXPECT_EQ(position(), end);
}

// A right-click on the header holds it as a press does and lets it go on release: the header
// opens nothing, and a drag after it still takes the window along.
TEST_F(WindowedApp, ARightClickOnTheHeaderOpensNothingAndADragAfterItStillMovesTheWindow) {
  const std::string ready =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "menu-button"); });
  ASSERT_FALSE(ready.empty()) << "the window never showed its header";
  const auto menu = *centre(ready, "menu-button");
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  auto position = [&] { return window_position(w); };
  xdotool("mousemove --window " + w + " " + std::to_string(menu.first) + " " + std::to_string(menu.second));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return number(l, "hover") == 100; }).empty())
      << "the window never answered the pointer; last: " << probe.lines.back();
  const std::pair<int, int> start = position();
  xdotool("mousemove --window " + w + " " + std::to_string(menu.first - 150) + " " + std::to_string(menu.second));
  xdotool("click 3");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(has_key(probe.lines.back(), "more-menu")) << probe.lines.back();
  EXPECT_EQ(position(), start) << "a right-click moves no window";
  xdotool("mousedown 1");
  expect_steps_move_window(w, start, 20, 10, 3);
  xdotool("mouseup 1");
  EXPECT_EQ(position(), (std::pair<int, int>{start.first + 60, start.second + 30}));
}

// The stand-in starts connected, with a machine and two sessions whose ids need encoding.
struct WindowedAppWithSessions : WindowedApp {
  void SetUp() override {
    home.scenario = home.tmp / "scenario.json";
    std::ofstream(home.scenario)
        << R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box","workspaceId":"wks_1",)"
           R"("apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}},)"
           R"("sessions":[{"id":"ses/1?x","title":"Write the notes","state":"failed","codingAgent":"codex",)"
           R"("lastActivityAt":0},{"id":"ses_2","title":"Tidy the logs","state":"running","lastActivityAt":0}]})";
    WindowedApp::SetUp();
  }
};

TEST_F(WindowedAppWithSessions, TheDaemonsSessionsAreRowsThatOpenTheirPageAndTheTabsFetchTheListsAgain) {
  const std::string rows = probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && has_key(l, "session-ses/1?x") && has_key(l, "session-ses_2") && has(l, " count=All (2)");
  });
  ASSERT_FALSE(rows.empty()) << "the sessions never showed as rows; last: "
                             << (probe.lines.empty() ? "" : probe.lines.back());

  // A press on the row opens its page, the id as one escaped path segment.
  click(*centre(rows, "session-ses/1?x"));
  ASSERT_TRUE(poll_until([&] { return !home.opened_links().empty(); })) << "the row opened no page";
  EXPECT_EQ(home.opened_links(), std::vector<std::string>{"https://eu.vantorell.com/machines/threads/ses%2F1%3Fx"});

  // The daemon's list changes; pressing the tab fetches it again.
  home.ask(R"({"id":"t","op":"fake.set","scenario":{"sessions":[{"id":"ses_3","title":"Third","state":"idle",)"
           R"("lastActivityAt":0}]}})");
  click(*centre(rows, "tab-sessions"));
  EXPECT_FALSE(probe.wait_for([](const std::string& l) {
                      return has_key(l, "session-ses_3") && !has_key(l, "session-ses_2") && has(l, " count=All (1)");
                    }).empty())
      << "the new list never replaced the rows; last: " << probe.lines.back();

  // The other tab shows the stand-in's one provider under its agent.
  click(*centre(rows, "tab-agents"));
  EXPECT_FALSE(probe.wait_for([](const std::string& l) {
                      return has_key(l, "group-claude-code") && !has_key(l, "session-ses_3") && has(l, " count=1 set up");
                    }).empty())
      << "the coding agents tab never showed; last: " << probe.lines.back();
}

// The stand-in starts connected with its one provider; it logs every request, the program its
// output.
struct WindowedAppWithProviders : WindowedApp {
  void SetUp() override {
    home.scenario = home.tmp / "scenario.json";
    home.request_log = home.tmp / "requests.jsonl";
    home.program_log = home.tmp / "program.log";
    std::ofstream(home.scenario)
        << R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box","workspaceId":"wks_1",)"
           R"("apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}}})";
    WindowedApp::SetUp();
  }

  std::vector<std::string> provider_requests() const {
    std::vector<std::string> out;
    std::ifstream in(home.request_log);
    for (std::string l; std::getline(in, l);)
      if (has(l, "\"op\":\"providers.update\"")) out.push_back(l);
    return out;
  }

  // Moves the focus with Tab (or Shift+Tab) until it is on the element; each press waits for
  // the focus it moved.
  std::string focus_to(const std::string& key, bool backwards) {
    std::string focus = probe.lines.empty() ? "" : focus_of(probe.lines.back());
    for (int i = 0; i < 12 && focus.rfind(key, 0) != 0; ++i) {
      const size_t seen = probe.lines.size();
      this->key(backwards ? "shift+Tab" : "Tab");
      const std::string moved = probe.wait_after(seen, [&](const std::string& l) {
        const std::string f = focus_of(l);
        return !f.empty() && f != focus;
      }, 30s);
      if (moved.empty()) return "no focus move from " + focus;
      focus = focus_of(moved);
    }
    return focus.substr(0, focus.find('+'));
  }

  void type(const std::string& text) { xdotool("type --delay 60 '" + text + "'"); }
};

TEST_F(WindowedAppWithProviders, AProviderIsAddedEditedAndRemovedByClicksAndTypingWithItsSecretKeptOutOfSight) {
  const std::string secret = "s3cr3t-token-42";
  const std::string tabs =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "tab-agents").has_value(); });
  ASSERT_FALSE(tabs.empty()) << "the connected window never showed its tabs";
  click(*centre(tabs, "tab-agents"));
  const std::string tab = probe.wait_for([](const std::string& l) {
    return centre(l, "add-provider").has_value() && has_key(l, "edit-claude-code");
  });
  ASSERT_FALSE(tab.empty()) << "the coding agents tab never showed the stand-in's provider";

  // Add: the name field has the focus and the suggested name; the typed name replaces it.
  click(*centre(tab, "add-provider"));
  const std::string editor = probe.wait_for([](const std::string& l) {
    return focus_of(l).rfind("provider-name", 0) == 0 && has(l, "text:provider-name=claude|");
  });
  ASSERT_FALSE(editor.empty()) << "the editor never opened on its name; last: " << probe.lines.back();
  xdotool("windowfocus --sync " + window_id());
  key("ctrl+BackSpace");
  type("Lab agent");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:provider-name=Lab agent|"); }).empty())
      << "the typed name never showed; last: " << probe.lines.back();
  click(*centre(probe.lines.back(), "advanced"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has_key(l, "add-variable"); }).empty());
  ASSERT_EQ(focus_to("add-variable", false), "add-variable");
  key("space");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has_key(l, "variable-name-0"); }).empty());
  ASSERT_EQ(focus_to("variable-name-0", true), "variable-name-0");
  type("API_KEY");
  ASSERT_EQ(focus_to("variable-sensitive-0", false), "variable-sensitive-0");
  key("space");
  ASSERT_EQ(focus_to("variable-value-0", true), "variable-value-0");
  type(secret);
  std::string bullets;
  for (size_t i = 0; i < secret.size(); ++i) bullets += "\u2022";
  ASSERT_FALSE(probe.wait_for([&](const std::string& l) { return has(l, "text:variable-value-0=" + bullets + "|"); })
                   .empty())
      << "the sensitive value does not show as one bullet a character; last: " << probe.lines.back();

  // Enter in the field saves: the stand-in gets the new provider and the list shows it.
  key("Return");
  const std::string added = probe.wait_for([](const std::string& l) {
    return !has_key(l, "provider-editor") && has(l, "name:edit-lab-agent=Lab agent|");
  });
  ASSERT_FALSE(added.empty()) << "the saved provider never showed as a row; last: " << probe.lines.back();
  std::vector<std::string> sent = provider_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(has(sent[0], R"("_tag":"Create")") && has(sent[0], R"("id":"lab-agent")")) << sent[0];
  EXPECT_TRUE(has(sent[0], R"({"name":"API_KEY","value":")" + secret + R"(","sensitive":true})")) << sent[0];

  // Edit: the row opens the editor filled from the daemon's record, the secret not shown back.
  click(*centre(added, "edit-lab-agent"));
  const std::string editing = probe.wait_for([](const std::string& l) {
    return focus_of(l).rfind("provider-name", 0) == 0 && has(l, "text:provider-name=Lab agent|") &&
           has(l, "text:variable-value-0=|");
  });
  ASSERT_FALSE(editing.empty()) << "the editor never opened on the provider; last: " << probe.lines.back();
  key("End");
  type(" two");
  ASSERT_FALSE(
      probe.wait_for([](const std::string& l) { return has(l, "text:provider-name=Lab agent two|"); }).empty());
  click(*centre(probe.lines.back(), "editor-save"));
  const std::string renamed = probe.wait_for([](const std::string& l) {
    return !has_key(l, "provider-editor") && has(l, "name:edit-lab-agent=Lab agent two|");
  });
  ASSERT_FALSE(renamed.empty()) << "the renamed provider never showed; last: " << probe.lines.back();
  sent = provider_requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(has(sent[1], R"("_tag":"Upsert")") && has(sent[1], R"("displayName":"Lab agent two")")) << sent[1];
  EXPECT_TRUE(has(sent[1], R"({"name":"API_KEY","sensitive":true})")) << "the kept secret goes without a value";

  // Remove: the row's button asks, the confirmation removes it.
  click(*centre(renamed, "remove-lab-agent"));
  const std::string asked =
      probe.wait_for([](const std::string& l) { return centre(l, "confirm-remove-button").has_value(); });
  ASSERT_FALSE(asked.empty()) << "removing asked nothing; last: " << probe.lines.back();
  click(*centre(asked, "confirm-remove-button"));
  EXPECT_FALSE(probe.wait_for([](const std::string& l) {
                      return has_key(l, "edit-claude-code") && !has_key(l, "edit-lab-agent") &&
                             !has_key(l, "confirm-remove");
                    }).empty())
      << "the removed provider stayed; last: " << probe.lines.back();
  poll_until([&] { return provider_requests().size() >= 3; });
  sent = provider_requests();
  ASSERT_EQ(sent.size(), 3u) << (sent.empty() ? "" : sent.back());
  EXPECT_TRUE(has(sent[2], R"("mutation":{"_tag":"Remove","id":"lab-agent"})")) << sent[2];

  // Nothing the program wrote holds the secret.
  std::ifstream log(home.program_log);
  const std::string written((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(written.find(secret), std::string::npos) << "the secret is in the program's output";
}

TEST_F(WindowedApp, ATerminationQuitsOnceAndStopsTheDaemonItStarted) {
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has_key(l, "unpaired"); }).empty());
  const std::optional<pid_t> daemon = socket_peer(home.state / "control.sock");
  ASSERT_TRUE(daemon);
  kill(child, SIGTERM);
  const std::optional<int> status = wait_child(child);
  ASSERT_TRUE(status) << "the program didn't end on SIGTERM";
  child = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_TRUE(vantorell_test::process_gone_within(*daemon)) << "the daemon runs on";
}

// Weston in a runtime directory of the test's own, nested in the test's X server. Its kiosk shell
// makes the window fill the output, so a point of the window is that point of weston's X window.
// Without a server it runs headless, and then offers no seat.
struct NestedWeston {
  fs::path dir;
  pid_t pid = -1;
  std::string socket;
  std::string display;

  bool start(const std::string& on, const std::string& name = "shortcut", int width = 800, int height = 600) {
    display = on;
    dir = fs::path(::testing::TempDir()) / ("weston-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    socket = "zarn-" + name + "-" + std::to_string(getpid());
    pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      if (!freopen("/dev/null", "w", stderr)) _exit(126);
      const char* backend =
          display.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so";
      execlp("weston", "weston", backend, "--shell=kiosk-shell.so", ("--socket=" + socket).c_str(),
             "--idle-time=0", ("--width=" + std::to_string(width)).c_str(),
             ("--height=" + std::to_string(height)).c_str(), nullptr);
      _exit(127);
    }
    return poll_until([&] { return fs::exists(dir / socket); }, 60s);
  }
  // In the child: the program connects to this compositor alone.
  void enter() const {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    unsetenv("DISPLAY");
  }
  // Weston's X11 backend takes the pointer's place from the X server only as the pointer enters
  // its window; inside, it adds up the steps of each motion from where it last saw the pointer.
  // If the pointer already stood inside when weston's window appeared, weston's place and the
  // server's differ and a move lands elsewhere. So the pointer comes in from outside the window.
  bool point_in(const std::pair<int, int>& at) const {
    std::string w;
    if (!poll_until([&] {
          w = zarn::run_on_display(display, "xdotool search --class '^Weston Compositor$'");
          if (const size_t nl = w.find('\n'); nl != std::string::npos) w.resize(nl);
          return !w.empty();
        }))
      return false;
    // The screen's far corner is outside weston's window.
    (void)zarn::run_on_display(display, "xdotool mousemove 1279 1023 mousemove --window " + w + " " +
                                            std::to_string(at.first) + " " + std::to_string(at.second));
    return true;
  }
  ~NestedWeston() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Starts the program itself in `home`, its standard error in `log`; the stand-in daemon takes
// `faults` when given, and the window goes to `wayland` when given.
pid_t start_program(const AppHome& home, const std::optional<std::string>& display, const fs::path& log,
                    const char* faults = nullptr, const NestedWeston* wayland = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    home.enter(display);
    if (wayland) wayland->enter();
    if (faults) setenv("VANTORELL_FAKE_FAULTS", faults, 1);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    execl(VANTORELL_CONNECT, VANTORELL_CONNECT, nullptr);
    _exit(127);
  }
  return pid;
}

// The daemon the program started, once its control socket answers.
std::optional<pid_t> started_daemon(const AppHome& home, const fs::path& log) {
  std::optional<pid_t> daemon;
  EXPECT_TRUE(poll_until([&] { return (daemon = socket_peer(home.state / "control.sock")).has_value(); }, 60s))
      << vantorell_test::read_file(log);
  return daemon;
}

// The program without a window it can show (on `wayland` when given), started in `home`: it
// starts its daemon, and a termination ends it with its daemon. What it logged.
std::string windowless_run(const AppHome& home, const NestedWeston* wayland = nullptr) {
  const fs::path log = home.tmp / "err.txt";
  const pid_t pid = start_program(home, std::nullopt, log, nullptr, wayland);
  const std::optional<pid_t> daemon = started_daemon(home, log);
  kill(pid, SIGTERM);
  const std::optional<int> status = wait_child(pid);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(status) << "the program didn't end on SIGTERM";
  if (status) EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  if (daemon) {
    EXPECT_TRUE(vantorell_test::process_gone_within(*daemon)) << "the daemon runs on";
  }
  const std::string err = vantorell_test::read_file(log);
  EXPECT_NE(err.find("vantorell-connect: no window can be shown ("), std::string::npos) << err;
  EXPECT_NE(err.find("; running without one"), std::string::npos) << err;
  return err;
}

// The program itself with neither DISPLAY nor WAYLAND_DISPLAY: it runs without a window, starts
// its daemon, says nothing of GPU surfaces, and a termination ends it with its daemon.
TEST(WindowlessApp, WithoutADisplayTheProgramRunsItsDaemonWithoutAWindow) {
  AppHome home;
  const std::string err = windowless_run(home);
  EXPECT_EQ(err.find("surface"), std::string::npos) << err;
}

// A compositor with no input at all, where SDL's Wayland start would crash: the program keeps
// SDL off it and runs without a window, as without a display.
TEST(WindowlessApp, OnACompositorWithoutASeatTheProgramRunsItsDaemonWithoutAWindow) {
  if (!zarn::program_available("weston")) GTEST_SKIP() << "needs weston (scripts/packages.txt)";
  AppHome home;
  NestedWeston weston;
  ASSERT_TRUE(weston.start("", "seatless")) << "weston didn't start";
  const std::string err = windowless_run(home, &weston);
  EXPECT_NE(err.find("the Wayland compositor offers no seat"), std::string::npos) << err;
}

// The X server goes away under the window, as when a session ends without signalling its
// programs: Xlib ends the program from inside the call that found it gone, and the daemon it
// started stops first, as at the tray's Quit.
TEST(WindowedAppDisplayLost, TheProgramEndsWithTheDaemonItStartedWhenItsXServerGoes) {
  if (!zarn::program_available("Xvfb") || !zarn::program_available("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool (scripts/packages.txt)";
  AppHome home;
  zarn::PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  const fs::path log = home.tmp / "err.txt";
  const pid_t pid = start_program(home, x.display, log);
  const std::optional<pid_t> daemon = started_daemon(home, log);
  // The server goes once the window is on it.
  const std::string shown = "DISPLAY=" + x.display + " xdotool search --onlyvisible --pid " +
                            std::to_string(pid) + " >/dev/null 2>&1";
  EXPECT_TRUE(poll_until([&] { return std::system(shown.c_str()) == 0; }, 60s))
      << vantorell_test::read_file(log);
  kill(x.pid, SIGKILL);
  waitpid(x.pid, nullptr, 0);
  x.pid = -1;
  const std::optional<int> status = wait_child(pid);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the program runs on without its X server";
  const std::string err = vantorell_test::read_file(log);
  EXPECT_NE(err.find("zarn: the display connection was lost; ending"), std::string::npos) << err;
  if (daemon) {
    EXPECT_TRUE(vantorell_test::process_gone_within(*daemon)) << "the daemon runs on";
  }
}

// The same on Wayland, where the window is on a weston nested in the test's X server: when the
// compositor goes, SDL asks the loop to quit, and the quit stops the daemon the program started.
struct WaylandApp : WindowedApp {
  NestedWeston weston;
  void before_child() override {
    if (!zarn::program_available("weston")) GTEST_SKIP() << "needs weston (scripts/packages.txt)";
    ASSERT_TRUE(weston.start(x.display, "lost")) << "weston didn't start";
  }
  void child_setup() const override { weston.enter(); }
};

TEST_F(WaylandApp, TheProgramEndsWithTheDaemonItStartedWhenItsCompositorGoes) {
  const std::string shown = probe.wait_for(
      [](const std::string& l) { return has(l, "shown=1") && has_key(l, "unpaired"); });
  ASSERT_FALSE(shown.empty()) << "the window never showed the card";
  const std::optional<pid_t> daemon = socket_peer(home.state / "control.sock");
  ASSERT_TRUE(daemon);
  kill(weston.pid, SIGKILL);
  waitpid(weston.pid, nullptr, 0);
  weston.pid = -1;
  const std::optional<int> status = wait_child(child);
  ASSERT_TRUE(status) << "the program runs on without its compositor";
  child = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_TRUE(vantorell_test::process_gone_within(*daemon)) << "the daemon runs on";
}

// On Wayland each show makes the window again and asks the daemon for its lists, each request on
// a thread of its own. Hidden and shown from the tray forty times, the program maps no more than
// it did after the first ten: it once kept one more allocator reservation a show, pinned by the
// answers that threads since ended had read.
struct WaylandAppOnItsBus : WindowedApp {
  std::optional<zarn::testing::PrivateBus> bus;
  std::optional<zarn::testing::TestWatcher> watcher;
  NestedWeston weston;
  void before_child() override {
    if (!zarn::program_available("weston")) GTEST_SKIP() << "needs weston (scripts/packages.txt)";
    bus.emplace();  // the program's session bus: the child inherits it
    watcher.emplace(*bus);
    home.request_log = home.tmp / "requests.jsonl";
    ASSERT_TRUE(weston.start(x.display, "toggled")) << "weston didn't start";
  }
  void child_setup() const override { weston.enter(); }
  size_t agent_lists() const {
    std::ifstream in(home.request_log);
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += has(l, "\"op\":\"agents.list\"");
    return n;
  }
  // Once the window shows its card: the tray's item, through which clicks show and hide it.
  std::optional<zarn::testing::TrayHost> tray;
  void wait_shown() {
    const std::string shown = probe.wait_for(
        [](const std::string& l) { return has(l, "shown=1") && has_key(l, "unpaired"); });
    ASSERT_FALSE(shown.empty()) << "the window never showed the card";
    ASSERT_TRUE(watcher->registrations.wait_count(1)) << "the tray never registered";
    tray.emplace(*bus, watcher->registrations.items()[0].service);
  }
  // A click on the tray icon; whether the probe then saw `then`.
  bool click_tray(const char* then) {
    const size_t from = probe.lines.size();
    tray->item->callMethod("Activate")
        .onInterface(zarn::testing::kItemIface)
        .withArguments(int32_t{0}, int32_t{0});
    return !probe.wait_after(from, [&](const std::string& l) { return has(l, then); }).empty();
  }
};

size_t mappings(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  size_t n = 0;
  for (std::string line; std::getline(maps, line);) ++n;
  return n;
}

TEST_F(WaylandAppOnItsBus, HidingAndShowingTheWindowKeepsWhatTheProgramMaps) {
  wait_shown();
  if (HasFatalFailure()) return;
  size_t settled = 0;
  for (int i = 0; i < 40; ++i) {
    if (i == 10) settled = mappings(child);
    ASSERT_TRUE(click_tray("shown=0")) << "hide " << i;
    const size_t asked = agent_lists();
    ASSERT_TRUE(click_tray("shown=1")) << "show " << i;
    ASSERT_TRUE(poll_until([&] { return agent_lists() > asked; }, 60s))
        << "show " << i << " asked for no lists";
    // The shown window draws, and its threads allocate, before the next hide, as a user's does.
    std::this_thread::sleep_for(400ms);
  }
  EXPECT_LT(mappings(child), settled + 12) << "after ten shows " << settled;
}

// How often the thread has slept and been woken since it started.
long voluntary_switches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// With its window hidden there is no window on Wayland at all, and the loop sleeps until
// something comes: it once woke every millisecond there.
TEST_F(WaylandAppOnItsBus, WithTheWindowHiddenTheLoopSleeps) {
  wait_shown();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_tray("shown=0"));
  // What the hide started (the last frames, the lists' answers) ends first.
  std::this_thread::sleep_for(1s);
  const long before = voluntary_switches(child);
  std::this_thread::sleep_for(2s);
  EXPECT_LT(voluntary_switches(child) - before, 100) << "the UI thread woke that often in 2 s";
  ASSERT_TRUE(click_tray("shown=1")) << "the window didn't come back";
}

// Started in the background, as at login, the program has no window until the first show. Its
// loop sleeps meanwhile (it once woke every millisecond), and a second start still shows the
// window at once.
struct WindowedAppInTheBackground : WindowedApp {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--background"};
  }
};

TEST_F(WindowedAppInTheBackground, TheLoopSleepsUntilASecondStartShowsTheWindow) {
  ASSERT_TRUE(poll_until([&] { return socket_peer(home.state / "control.sock").has_value(); }, 60s))
      << "the daemon never started";
  std::this_thread::sleep_for(1s);
  const long before = voluntary_switches(child);
  std::this_thread::sleep_for(2s);
  EXPECT_LT(voluntary_switches(child) - before, 100) << "the UI thread woke that often in 2 s";
  ASSERT_TRUE(ask_to_show(home.state).ok());
  const std::string shown = probe.wait_for(
      [](const std::string& l) { return has(l, "shown=1") && has_key(l, "unpaired"); });
  EXPECT_FALSE(shown.empty()) << "the second start didn't show the window";
}

// The same program with its Wayland requests logged.
struct WaylandAppTraced : WaylandAppOnItsBus {
  void before_child() override {
    home.program_log = home.tmp / "program.log";
    WaylandAppOnItsBus::before_child();
  }
  void child_setup() const override {
    WaylandAppOnItsBus::child_setup();
    setenv("WAYLAND_DEBUG", "client", 1);
  }
  // The sync requests the program has sent on any connection: each is an object on the
  // compositor's side, and one the program never destroys is never given back.
  size_t syncs() const {
    std::ifstream in(home.program_log);
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += has(l, "-> wl_display@1.sync(");
    return n;
  }
};

// The pointer goes on and off the More button twenty times: the hover fill animates each time and
// its frames are painted off the UI thread, which then wakes it. Those wakes once sent a sync each
// that SDL never destroyed.
TEST_F(WaylandAppTraced, WakesOfTheLoopAsThePointerMovesSendNoSyncs) {
  wait_shown();
  if (HasFatalFailure()) return;
  const std::string line = probe.lines.back();
  const std::optional<std::pair<int, int>> more = centre(line, "menu-button");
  ASSERT_TRUE(more) << line;
  ASSERT_TRUE(weston.point_in({more->first, more->second + 60}));
  const auto hover_is = [](int v) {
    return [v](const std::string& l) { return number(l, "hover") == v; };
  };
  const size_t before = syncs();
  for (int i = 0; i < 20; ++i) {
    const size_t from = probe.lines.size();
    xdotool("mousemove_relative -- 0 -60");
    ASSERT_FALSE(probe.wait_after(from, hover_is(100)).empty())
        << "pass " << i << ": the hover fill never came on";
    const size_t on = probe.lines.size();
    xdotool("mousemove_relative -- 0 60");
    ASSERT_FALSE(probe.wait_after(on, hover_is(0)).empty())
        << "pass " << i << ": the hover fill never went";
  }
  EXPECT_LE(syncs() - before, 1u) << "syncs while the pointer moved";
}

// The program without a window, quit by a signal while its daemon answers the stop as the
// case says: the program ends, and so does the daemon it started, well before the ten seconds
// the stop was once given.
struct QuitCase {
  const char* name;
  int signal;
  const char* faults;  // the stand-in's fault table, or none
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class WindowlessQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(WindowlessQuit, TheSignalEndsTheProgramAndTheDaemonItStarted) {
  const QuitCase& c = GetParam();
  AppHome home;
  const fs::path log = home.tmp / "err.txt";
  const pid_t pid = start_program(home, std::nullopt, log, c.faults);
  const std::optional<pid_t> daemon = started_daemon(home, log);
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, c.signal);
  const std::optional<int> status = wait_child(pid);
  const auto took = std::chrono::steady_clock::now() - sent;
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the program didn't end on the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  // Two seconds for a stop that never answers, then the group's end; the rest is slack for a
  // loaded machine.
  EXPECT_LT(took, 7s) << "the quit waited on the daemon";
  if (daemon) {
    EXPECT_TRUE(vantorell_test::process_gone_within(*daemon, 3s)) << "the daemon runs on";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, WindowlessQuit,
    ::testing::Values(QuitCase{"Hangup", SIGHUP, nullptr},
                      QuitCase{"StopClosedSilently", SIGTERM, R"({"fake.stop":["close-silent"]})"},
                      QuitCase{"StopNeverAnswered", SIGTERM, R"({"fake.stop":["never-reply"]})"}),
    [](const ::testing::TestParamInfo<QuitCase>& i) { return std::string(i.param.name); });

// What stands at daemon.log before the program starts its daemon: the daemon starts anyway,
// its output goes to a fresh regular file, and one line says where the odd one went.
enum class OddLog { Fifo, Link };
void PrintTo(OddLog kind, std::ostream* os) { *os << (kind == OddLog::Fifo ? "a FIFO" : "a link"); }

class WindowedAppOddLog : public WindowedApp, public ::testing::WithParamInterface<OddLog> {
 protected:
  fs::path elsewhere;

  void SetUp() override {
    fs::create_directories(home.state);
    fs::permissions(home.state, fs::perms::owner_all);
    const fs::path log = home.state / "daemon.log";
    elsewhere = home.tmp / "elsewhere.txt";
    std::ofstream(elsewhere) << "untouched\n";
    if (GetParam() == OddLog::Fifo)
      ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    else
      fs::create_symlink(elsewhere, log);
    home.program_log = home.tmp / "program.txt";
    WindowedApp::SetUp();
  }
};

TEST_P(WindowedAppOddLog, TheDaemonStartsWithAFreshLog) {
  const std::string unpaired =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && has_key(l, "unpaired"); });
  ASSERT_FALSE(unpaired.empty()) << "the card never showed the unpaired computer; last: "
                                 << (probe.lines.empty() ? "" : probe.lines.back()) << vantorell_test::read_file(home.program_log);
  const fs::path log = home.state / "daemon.log";
  EXPECT_EQ(fs::symlink_status(log).type(), fs::file_type::regular);
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(vantorell_test::read_file(elsewhere), "untouched\n") << "the link was followed";
  size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(home.state))
    if (entry.path().filename().string().rfind("daemon.log.moved-", 0) == 0) {
      ++aside;
      EXPECT_EQ(entry.symlink_status().type(), GetParam() == OddLog::Fifo ? fs::file_type::fifo : fs::file_type::symlink);
    }
  EXPECT_EQ(aside, 1u);
  const std::string written = vantorell_test::read_file(home.program_log);
  const std::string line = "vantorell-connect: " + log.string() + " was " +
                           (GetParam() == OddLog::Fifo ? "a FIFO" : "a link") + ", not a file; moved it to ";
  EXPECT_NE(written.find(line), std::string::npos) << written;
  EXPECT_EQ(written.find(line), written.rfind(line)) << "said more than once: " << written;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowedAppOddLog, ::testing::Values(OddLog::Fifo, OddLog::Link),
                         [](const ::testing::TestParamInfo<OddLog>& i) {
                           return std::string(i.param == OddLog::Fifo ? "Fifo" : "Link");
                         });

// The demo's window, with its sessions and cards.
struct WindowedDemoApp : WindowedApp {
  std::vector<std::string> program_args() const override { return {"vantorell-connect", "--demo"}; }
};

std::optional<std::array<int, 4>> list_box(const std::string& line) {
  const size_t at = line.find(" list=");
  std::array<int, 4> b{};
  if (at == std::string::npos || std::sscanf(line.c_str() + at + 6, "%d,%d,%d,%d", &b[0], &b[1], &b[2], &b[3]) != 4)
    return std::nullopt;
  return b;
}

// The demo's coding agents tab, opened once the window shows its lists: `box` is the list's,
// once it runs past its end.
void open_agents_list(WindowedApp& app, std::array<int, 4>& box) {
  const std::string shown = app.probe.wait_for([](const std::string& l) {
    return has(l, "shown=1") && list_box(l) && centre(l, "tab-agents");
  });
  ASSERT_FALSE(shown.empty()) << "the demo shows no lists; last: "
                              << (app.probe.lines.empty() ? "" : app.probe.lines.back());
  app.click(*centre(shown, "tab-agents"));
  const std::string agents = app.probe.wait_for([](const std::string& l) {
    return has(l, " list-offset=0") && !has(l, " list-max=0") && !has(l, " list-max=-1");
  });
  ASSERT_FALSE(agents.empty()) << "the coding agents never ran past the list; last: " << app.probe.lines.back();
  box = *list_box(agents);
}

// The demo's five sessions fit the window; its coding agents run past the list's end.
TEST_F(WindowedDemoApp, AWheelTurnOverTheCodingAgentsListMovesItsRows) {
  if (!zarn::program_available("ffmpeg")) GTEST_SKIP() << "needs ffmpeg (scripts/packages.txt)";
  std::array<int, 4> b{};
  ASSERT_NO_FATAL_FAILURE(open_agents_list(*this, b));
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  // Let the tab's change settle before the picture is taken.
  std::this_thread::sleep_for(1500ms);
  const std::string before = grab(w, b[0], b[1], b[2] - b[0], b[3] - b[1]);
  ASSERT_EQ(before.size(), size_t(3 * (b[2] - b[0]) * (b[3] - b[1]))) << "no picture of the window";
  const size_t from = probe.lines.size();
  xdotool("mousemove --window " + w + " " + std::to_string((b[0] + b[2]) / 2) + " " + std::to_string((b[1] + b[3]) / 2) +
          " click 5");
  const std::string moved = probe.wait_after(from, [](const std::string& l) {
    return has(l, " list-offset=") && !has(l, " list-offset=0") && !has(l, " list-offset=-1");
  });
  ASSERT_FALSE(moved.empty()) << "the wheel did not scroll the list; last: " << probe.lines.back();
  std::string after;
  size_t differ = 0;
  // The window draws the new offset at its next frame.
  poll_until([&] {
    after = grab(w, b[0], b[1], b[2] - b[0], b[3] - b[1]);
    differ = 0;
    for (size_t i = 0; i < std::min(after.size(), before.size()); ++i) differ += after[i] != before[i];
    return differ > 1000;
  });
  EXPECT_GT(differ, 1000u) << "the rows were not drawn where the wheel moved them";
}

// The demo's window with --scroll-bars always: the coding agents' list shows its bar at rest.
struct WindowedDemoAppBarsAlways : WindowedApp {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--scroll-bars", "always"};
  }
};

TEST_F(WindowedDemoAppBarsAlways, TheCodingAgentsListShowsItsBarWithoutScrolling) {
  if (!zarn::program_available("ffmpeg")) GTEST_SKIP() << "needs ffmpeg (scripts/packages.txt)";
  std::array<int, 4> b{};
  ASSERT_NO_FATAL_FAILURE(open_agents_list(*this, b));
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  // Past the bar's own fade-in after the tab's change; the pointer stays off the list.
  std::this_thread::sleep_for(1500ms);
  const int strip = 12, h = (b[3] - b[1]) / 2;
  const std::string edge = grab(w, b[2] - strip, b[1], strip, h);
  ASSERT_EQ(edge.size(), size_t(3 * strip * h)) << "no picture of the window";
  // The rows leave that strip to the list's dark background (about 25); the thumb is light.
  EXPECT_GT(brightest(edge, strip, 0, strip), 70) << "no scroll bar at the list's edge";
}

// A KDE desktop whose animations are switched off: the window's motion follows it from the start.
struct WindowedAppOnAStillDesktop : WindowedApp {
  void child_setup() const override {
    const fs::path config = home.tmp / "home" / ".config";
    fs::create_directories(config);
    std::ofstream(config / "kdeglobals") << "[KDE]\nAnimationDurationFactor=0\n";
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    unsetenv("XDG_CONFIG_HOME");
  }
};

TEST_F(WindowedAppOnAStillDesktop, TheWindowStartsItsTransitionsWithoutAnimating) {
  const std::string shown = probe.wait_for([](const std::string& l) { return has(l, "shown=1"); });
  ASSERT_FALSE(shown.empty()) << "the window never showed";
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, " reduced-motion"); }).empty())
      << "the desktop's wish for no animations did not reach the window; last: " << probe.lines.back();
}

TEST_F(WindowedApp, OnAnAnimatingDesktopTheWindowAnimates) {
  const std::string shown = probe.wait_for([](const std::string& l) { return has(l, "shown=1"); });
  ASSERT_FALSE(shown.empty()) << "the window never showed";
  EXPECT_FALSE(has(shown, " reduced-motion")) << shown;
}

// The demo as the program itself, started by a launcher that asks for the launch-ready file: the
// file appears once the window is on the screen, and goes when a termination ends the run.
TEST(WindowedDemo, TheLaunchReadyFileComesWithTheWindowAndGoesWithTheProgram) {
  zarn::PrivateXServer x;
  if (!zarn::program_available("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/packages.txt)";
  ASSERT_TRUE(x.start());
  AppHome home;
  const fs::path ready = home.tmp / "ready" / "sub";
  pid_t pid = fork();
  if (pid == 0) {
    home.enter(x.display);
    setenv("ZARN_READY_DIR", ready.c_str(), 1);
    execl(VANTORELL_CONNECT, VANTORELL_CONNECT, "--demo", nullptr);
    _exit(127);
  }
  const fs::path file = ready / ("vantorell-connect." + std::to_string(pid));
  EXPECT_TRUE(poll_until([&] { return fs::exists(file); }, 60s)) << "no ready file";
  const std::string line = vantorell_test::read_file(file);
  EXPECT_EQ(line.rfind("{\"pid\":" + std::to_string(pid) + ",\"bundle_id\":\"vantorell-connect\",\"ready_ms\":", 0), 0u)
      << line;
  EXPECT_NE(line.find(",\"zarn\":\"0.0.1\"}\n"), std::string::npos) << line;
  EXPECT_EQ(fs::status(ready).permissions() & fs::perms::all, fs::perms::owner_all);
  kill(pid, SIGTERM);
  const std::optional<int> status = wait_child(pid);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the demo didn't end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_FALSE(fs::exists(file)) << "the ready file outlived the program";
}

// The demo with its playground open, as `--demo --playground` starts it.
struct WindowedPlayground : WindowedApp {
  std::vector<std::string> program_args() const override { return {"vantorell-connect", "--demo", "--playground"}; }

  bool running() { return waitpid(child, nullptr, WNOHANG) == 0; }
  // The next probe line, after `from`, that shows the playground part.
  std::string wait_pg(size_t from, const std::string& part) {
    return probe.wait_after(from, [&](const std::string& l) { return has(l, " pg=" + part); });
  }
};

// Escape in the list goes back to the application; on the stage it gives the keys back to the
// list; the side column's slot holds the keys until Escape or Tab.
TEST_F(WindowedPlayground, EscapeGoesBackFromTheListAndReturnsToTheListFromTheStageOrTheSlot) {
  ASSERT_FALSE(wait_pg(0, "2:0:0:0").empty()) << "the playground opens at the first scene, on its own state";
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  size_t from = probe.lines.size();
  key("Down");
  ASSERT_FALSE(wait_pg(from, "2:0:0:1").empty()) << "Down selects the next scene";
  from = probe.lines.size();
  key("Escape");
  const std::string closed = wait_pg(from, "0:0:0:");
  ASSERT_FALSE(closed.empty()) << "Escape in the list closes the playground";
  EXPECT_TRUE(has_key(closed, "headline") || has_key(closed, "unpaired") || has_key(closed, "machine")) << closed;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(running()) << "the program goes on after Escape";
}

struct WindowedGalleryStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Basics/Buttons"};
  }
};

TEST_F(WindowedGalleryStory, EscapeOnTheStageOrTheSlotGivesTheKeysBackToTheList) {
  ASSERT_FALSE(wait_pg(0, "1:0:0:29").empty()) << "the playground opens at the story";
  xdotool("windowfocus --sync " + window_id());
  size_t from = probe.lines.size();
  key("shift+Tab");
  ASSERT_FALSE(wait_pg(from, "1:1:0:29").empty()) << "Shift+Tab: the keys go to the stage";
  from = probe.lines.size();
  key("Escape");
  ASSERT_FALSE(wait_pg(from, "1:0:0:29").empty()) << "Escape on the stage: back to the list";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(running());

  from = probe.lines.size();
  key("Tab");
  const std::string slot = wait_pg(from, "1:2:1:29");
  ASSERT_FALSE(slot.empty()) << "Tab: the side column's slot takes the keys; last: " << probe.lines.back();
  EXPECT_TRUE(has(slot, "focus=playground-slot-29")) << slot;
  from = probe.lines.size();
  key("Down");
  std::this_thread::sleep_for(300ms);
  from = probe.lines.size();
  key("Escape");
  const std::string list = wait_pg(from, "1:0:0:29");
  ASSERT_FALSE(list.empty()) << "Escape on the slot: the keys go back to the list";
  EXPECT_FALSE(has(list, " focus=")) << list;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(running());
}

// The gallery's link story in the window: the menu key on the focused link opens that link's
// menu at the link.
struct WindowedLinkStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Input/Link menu"};
  }
};

TEST_F(WindowedLinkStory, TheMenuKeyOnAFocusedLinkOpensThatLinksMenu) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "link-text").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its text";
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  // Between the two links: the press focuses the text and opens nothing.
  click(*centre(shown, "link-text"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "focus=link-text"); }).empty())
      << probe.lines.back();
  // Out of the text and back: its last link has the focus.
  key("Tab");
  key("shift+Tab");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "focus=link-text+ring"); }).empty())
      << probe.lines.back();
  key("Menu");
  const std::string menu = probe.wait_for([](const std::string& l) { return has(l, "Last: menu of link 2 at "); });
  EXPECT_FALSE(menu.empty()) << probe.lines.back();
  EXPECT_FALSE(has(probe.lines.back(), "opened link")) << "the key opened no link";
}

// The gallery's window input story: Control+V with nothing focused brings the desktop's
// clipboard to the story's own paste handler, text or a file list, and the story's root hears
// the window's focus.
struct WindowedWindowInputStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Input/Window input"};
  }
};

TEST_F(WindowedWindowInputStory, ControlVWithNothingFocusedPastesIntoTheWindowsHandler) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "Pasted: nothing"); }).empty())
      << "the story never showed";
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "Window focused: yes"); }).empty())
      << probe.lines.back();
  (void)zarn::run_on_display(x.display, "sh -c \"printf 'from xclip' | xclip -selection clipboard -i >/dev/null\"");
  key("ctrl+v");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "Pasted: from xclip"); }).empty())
      << "the paste didn't arrive; last: " << probe.lines.back();
  // Files a file manager copied: a list of file URIs, the first with an escaped space; another
  // host's file is no file of ours.
  (void)zarn::run_on_display(x.display, "sh -c \"printf 'file:///tmp/one%%20two.txt\\r\\n# a comment\\r\\n"
                                        "file://elsewhere/tmp/far.txt\\r\\nfile://localhost/tmp/three.txt\\r\\n' | "
                                        "xclip -selection clipboard -t text/uri-list -i >/dev/null\"");
  key("ctrl+v");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "Pasted: 2 files: one two.txt three.txt"); }).empty())
      << "the files didn't arrive; last: " << probe.lines.back();
}

// The gallery's sliding rows in the window, the cursor as the X server shows it: while the rows
// slide under the resting pointer the cursor stays the pointing hand of the row it rested on,
// never the crosshair of the row passing beneath; once they rest it is the text row's.
struct WindowedSlidingRows : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Input/Sliding rows"};
  }

  // The cursor once it has stayed the same for half a second.
  std::optional<uint64_t> resting_cursor(XCursorWatch& cursor) {
    std::optional<uint64_t> last = cursor.serial();
    auto since = std::chrono::steady_clock::now();
    const auto limit = since + 20s;
    while (std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(20ms);
      const std::optional<uint64_t> now = cursor.serial();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= 500ms) {
        return last;
      }
    }
    return std::nullopt;
  }
};

TEST_F(WindowedSlidingRows, TheCursorHoldsWhileTheRowsSlideUnderAStillPointer) {
  XCursorWatch cursor(x.display);
  ASSERT_TRUE(cursor.serial()) << "the test's X server has no cursor extension";
  const std::string shown = probe.wait_for([](const std::string& l) {
    return centre(l, "slide-toggle").has_value() && centre(l, "slide-hand").has_value();
  });
  ASSERT_FALSE(shown.empty()) << "the story never showed its rows";
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  const std::pair<int, int> hand_before = *centre(shown, "slide-hand");
  // Down by two rows; the button keeps the focus for the key that slides them back.
  click(*centre(shown, "slide-toggle"));
  const std::string down = probe.wait_for([&](const std::string& l) {
    const auto at = centre(l, "slide-hand");
    return at && at->second >= hand_before.second + 99 && has(l, "focus=slide-toggle");
  });
  ASSERT_FALSE(down.empty()) << "the rows didn't go down; last: " << probe.lines.back();
  const std::pair<int, int> hand = *centre(down, "slide-hand");
  const std::pair<int, int> cross = *centre(down, "slide-cross");

  // The cursor of each row at rest: the crosshair's, then the hand's, where the pointer stays.
  xdotool("mousemove --window " + w + " " + std::to_string(cross.first) + " " + std::to_string(cross.second));
  const std::optional<uint64_t> crosshair = resting_cursor(cursor);
  xdotool("mousemove --window " + w + " " + std::to_string(hand.first) + " " + std::to_string(hand.second));
  const std::optional<uint64_t> pointing = resting_cursor(cursor);
  ASSERT_TRUE(crosshair && pointing);
  ASSERT_NE(*crosshair, *pointing) << "the rows show the same cursor";

  // Up again: the crosshair row passes under the pointer and the text row comes to rest there.
  key("space");
  std::vector<uint64_t> seen{*pointing};
  const auto limit = std::chrono::steady_clock::now() + 20s;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < limit) {
    const std::optional<uint64_t> now = cursor.serial();
    if (now && *now != seen.back()) {
      seen.push_back(*now);
      since = std::chrono::steady_clock::now();
    } else if (seen.size() > 1 && std::chrono::steady_clock::now() - since >= 1s) {
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(seen.size(), 2u) << "the cursor changed " << seen.size() - 1 << " times while the rows slid";
  EXPECT_NE(seen.back(), *crosshair) << "the passing row's cursor showed";
  EXPECT_NE(seen.back(), *pointing);
}

struct WindowedLinkedText : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Text/Linked text"};
  }
};

// Each click on a link, and each Enter on the link Tab reached, hands its target to the
// desktop's opener once, as one argument.
TEST_F(WindowedLinkedText, AClickOrTabAndEnterOnALinkOpensItsTargetOnce) {
  const std::string shown =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "link-1").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story's links never showed; last: " << (probe.lines.empty() ? "" : probe.lines.back());
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);

  click(*centre(shown, "link-0"));
  ASSERT_TRUE(poll_until([&] { return home.opened_links().size() == 1; })) << "the click opened nothing";
  EXPECT_EQ(home.opened_links()[0], "https://example.com/guide");
  click(*centre(shown, "link-1"));
  ASSERT_TRUE(poll_until([&] { return home.opened_links().size() == 2; })) << "the second click opened nothing";
  EXPECT_EQ(home.opened_links()[1], "https://example.com/notes?from=gallery");

  // Shift+Tab gives the keys to the stage; Tab then reaches the filter, the text with its first
  // link, and its second link.
  size_t from = probe.lines.size();
  key("shift+Tab");
  key("Tab");
  key("Tab");
  ASSERT_FALSE(probe.wait_after(from, [](const std::string& l) { return has(l, "focus=linked-text+ring"); }).empty())
      << "Tab never reached the text; last: " << probe.lines.back();
  key("Return");
  ASSERT_TRUE(poll_until([&] { return home.opened_links().size() == 3; })) << "Enter opened nothing";
  EXPECT_EQ(home.opened_links()[2], "https://example.com/guide");
  key("Tab");
  key("Return");
  ASSERT_TRUE(poll_until([&] { return home.opened_links().size() == 4; })) << "Tab and Enter opened nothing";
  EXPECT_EQ(home.opened_links()[3], "https://example.com/notes?from=gallery");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(home.opened_links().size(), 4u) << "each link opens once";
  EXPECT_TRUE(running());
}

// The playground's own chord, Ctrl+Shift+P, closes it onto the application with the closed bar
// and opens it again at the story it showed.
TEST_F(WindowedGalleryStory, ControlShiftPClosesAndOpensThePlayground) {
  ASSERT_FALSE(wait_pg(0, "1:0:0:29").empty()) << "the playground opens at the story";
  xdotool("windowfocus --sync " + window_id());
  size_t from = probe.lines.size();
  key("ctrl+shift+p");
  ASSERT_FALSE(wait_pg(from, "0:").empty()) << "Ctrl+Shift+P closes the playground";
  from = probe.lines.size();
  key("ctrl+shift+p");
  EXPECT_FALSE(wait_pg(from, "1:0:0:29").empty()) << "and opens it again at the story";
  EXPECT_TRUE(running());
}

// The gallery's drop zone under a drag from the test's own XDND source: it lights while the
// text file hovers it and lists the file once it is dropped.
struct WindowedDropZoneStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Drag and drop/Drop zone"};
  }
};

TEST_F(WindowedDropZoneStory, AFileDraggedFromAnotherProgramLightsTheZoneAndIsListedWhenDropped) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "drop-zone").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its zone";
  const auto [zx, zy] = *centre(shown, "drop-zone");
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  zarn::test::XdndSource source(uint32_t(std::stoul(w)), x.display.c_str());
  source.uris = "file:///home/ana/notes.txt\r\n";
  size_t from = probe.lines.size();
  source.enter();
  source.position(int16_t(zx), int16_t(zy));
  std::string lit;
  ASSERT_TRUE(source.serve_until([&] {
    probe.take_waiting(0);
    for (size_t i = from; i < probe.lines.size(); ++i)
      if (has(probe.lines[i], "text:drop-words=Release to drop|")) return true;
    return false;
  })) << "the zone never lit; last: " << probe.lines.back();
  from = probe.lines.size();
  source.drop();
  EXPECT_TRUE(source.serve_until([&] {
    probe.take_waiting(0);
    for (size_t i = from; i < probe.lines.size(); ++i)
      if (has(probe.lines[i], "text:dropped-1=notes.txt|")) return true;
    return false;
  })) << "the drop listed nothing; last: " << probe.lines.back();
  EXPECT_TRUE(running());
}

// The gallery's drag-out item: dragged out of the window, the desktop's drag starts with the
// item's picture beside the pointer; a window of the test's own that takes dropped text gets the
// item's text, and the item hears that it was copied.
struct WindowedDragOutStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Drag and drop/Drag out"};
  }
};

TEST_F(WindowedDragOutStory, DraggingTheItemIntoAnotherProgramHandsItsTextOver) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "drag-item").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its item";
  const auto [ix, iy] = *centre(shown, "drag-item");
  const std::string w = window_id();
  // Right of the application's window (760 wide, centred on the 1280 screen).
  zarn::test::XdndTarget target(x.display.c_str(), 1040, 300, 220, 300);
  xdotool("mousemove --window " + w + " " + std::to_string(ix) + " " + std::to_string(iy) + " mousedown 1");
  xdotool("mousemove_relative 20 0");
  xdotool("mousemove_relative 20 0");
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:drag-started=Drags started: 1|"); }).empty())
      << probe.lines.back();
  std::this_thread::sleep_for(300ms);
  xdotool("mousemove 1140 420");
  xdotool("mousemove 1150 430");
  ASSERT_TRUE(target.serve_until([&] { return target.entered && target.positions > 0; }))
      << "the drag never reached the other window";
  const std::string picture = xdotool("search --onlyvisible --name '^Drag image$'");
  EXPECT_FALSE(picture.empty()) << "no picture follows the pointer";
  if (!picture.empty()) {
    const std::string g = xdotool("getwindowgeometry " + picture.substr(0, picture.find('\n')));
    EXPECT_NE(g.find("Position: 1162,442"), std::string::npos) << "the picture sits beside the pointer: " << g;
  }
  xdotool("mouseup 1");
  ASSERT_TRUE(target.serve_until([&] { return !target.dropped.empty(); })) << "nothing was dropped";
  EXPECT_EQ(target.dropped, "Release notes: the drop zone takes text files.");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:drag-ended=Last drag: copied|"); }).empty())
      << probe.lines.back();
  EXPECT_TRUE(running());
}

// Whether X window `upper` stacks above `lower` among the root's children (xwininfo lists them
// top first).
bool stacks_above(const std::string& display, const std::string& upper, const std::string& lower) {
  const std::string list = zarn::run_on_display(display, "xwininfo -root -children");
  auto at = [&](const std::string& id) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx ", std::stoul(id));
    return list.find(hex);
  };
  return at(upper) != std::string::npos && at(lower) != std::string::npos && at(upper) < at(lower);
}

// The gallery's global shortcut: registered from the story, Ctrl+Alt+K pressed while another
// program's window has the focus reaches it and brings our window forward.
struct WindowedShortcutStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Shortcuts/Global shortcut"};
  }
};

TEST_F(WindowedShortcutStory, ControlAltKPressedInAnotherWindowCountsOnePressAndShowsOurs) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "shortcut-register").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button";
  click(*centre(shown, "shortcut-register"));
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:shortcut-status=Registered|"); }).empty())
      << probe.lines.back();
  // Another program's window takes the focus.
  xcb_connection_t* other = xcb_connect(x.display.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t win = xcb_generate_id(other);
  // Over ours, as a window that took the focus is.
  xcb_create_window(other, XCB_COPY_FROM_PARENT, win, screen->root, 200, 200, 900, 660, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(other, win);
  xcb_flush(other);
  std::this_thread::sleep_for(200ms);
  xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, win, XCB_CURRENT_TIME);
  xcb_flush(other);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(poll_until([&] { return stacks_above(x.display, std::to_string(win), window_id()); }))
      << "the other window never covered ours";
  xdotool("key ctrl+alt+k");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:shortcut-presses=Pressed 1 time|"); }).empty())
      << probe.lines.back();
  EXPECT_TRUE(poll_until([&] { return stacks_above(x.display, window_id(), std::to_string(win)); }))
      << "our window didn't come forward";
  xcb_disconnect(other);
  EXPECT_TRUE(running());
}

// The desktop portal's global shortcuts on a private bus, as the published interface answers,
// except that the answer to a binding waits until the test gives it: the user is still deciding.
class HeldShortcutsPortal {
 public:
  using Dict = std::map<std::string, sdbus::Variant>;
  using Entry = sdbus::Struct<std::string, Dict>;
  static constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

  explicit HeldShortcutsPortal(const zarn::testing::PrivateBus& bus) : portal_(bus, true) {
    sdbus::IObject& o = portal_.object();
    o.registerProperty("version").onInterface(kShortcuts).withGetter([] { return uint32_t{1}; });
    o.registerMethod("CreateSession").onInterface(kShortcuts).implementedAs([this, &o](Dict options) {
      const std::string path = request_path(o, options);
      session_ = "/org/freedesktop/portal/desktop/session/" + path.substr(path.rfind("request/") + 8);
      respond(path, 0, Dict{{"session_handle", sdbus::Variant(session_)}});
      return sdbus::ObjectPath(path);
    });
    o.registerMethod("BindShortcuts").onInterface(kShortcuts).implementedAs(
        [this, &o](sdbus::ObjectPath, std::vector<Entry> shortcuts, std::string, Dict options) {
          const std::string path = request_path(o, options);
          std::lock_guard lock(mutex_);
          held_ = Held{path, std::move(shortcuts)};
          return sdbus::ObjectPath(path);
        });
    o.registerSignal("Activated").onInterface(kShortcuts).withParameters<sdbus::ObjectPath, std::string, uint64_t, Dict>();
    portal_.serve();
  }

  bool asked() {
    std::lock_guard lock(mutex_);
    return held_.has_value();
  }
  // Accepts the held binding; the id the program gave its shortcut.
  std::string accept() {
    std::lock_guard lock(mutex_);
    const std::string id = std::get<0>(held_->shortcuts.at(0));
    respond(held_->path, 0, Dict{{"shortcuts", sdbus::Variant(held_->shortcuts)}});
    return id;
  }
  void activate(const std::string& id) {
    portal_.object()
        .emitSignal("Activated")
        .onInterface(kShortcuts)
        .withArguments(sdbus::ObjectPath(session_), id, uint64_t{0}, Dict{});
  }

 private:
  struct Held {
    std::string path;
    std::vector<Entry> shortcuts;
  };
  static std::string request_path(sdbus::IObject& o, Dict& options) {
    return *zarn::portal_request_path(o.getCurrentlyProcessedMessage()->getSender(),
                                      options["handle_token"].get<std::string>());
  }
  void respond(const std::string& path, uint32_t code, Dict results) {
    auto request = sdbus::createObject(portal_.connection(), path);
    request->registerSignal("Response").onInterface("org.freedesktop.portal.Request").withParameters<uint32_t, Dict>();
    request->finishRegistration();
    request->emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(code, results);
  }
  zarn::testing::FakePortal portal_;
  std::mutex mutex_;
  std::optional<Held> held_;
  std::string session_;
};

// The same story on Wayland, where the shortcut is bound through the portal: while the desktop
// asks the user the window goes on and says it is waiting; the answer, when it comes, reaches the
// story, and so does a press of the bound shortcut.
struct WaylandShortcutStory : WindowedPlayground {
  std::optional<zarn::testing::PrivateBus> bus;
  std::optional<HeldShortcutsPortal> portal;
  NestedWeston weston;

  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Shortcuts/Global shortcut"};
  }
  void before_child() override {
    if (!zarn::program_available("weston")) GTEST_SKIP() << "needs weston (scripts/packages.txt)";
    bus.emplace();  // the program's session bus: the child inherits it
    portal.emplace(*bus);
    ASSERT_TRUE(weston.start(x.display)) << "weston didn't start";
  }
  void child_setup() const override { weston.enter(); }
  void point_in_weston(const std::pair<int, int>& at) { ASSERT_TRUE(weston.point_in(at)) << "no weston window"; }
};

TEST_F(WaylandShortcutStory, TheWindowGoesOnWhileThePortalAsksAndShowsItsAnswerWhenItComes) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "shortcut-register").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button on Wayland";
  point_in_weston(*centre(shown, "shortcut-register"));
  // The button may show before weston puts our surface on its output, where a press would go to
  // no one: the press waits until the button answers the pointer.
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return number(l, "hover") == 100; }).empty())
      << "the button never answered weston's pointer; last: " << probe.lines.back();
  xdotool("click 1");
  const bool shown_waiting =
      !probe.wait_for([](const std::string& l) { return has(l, "text:shortcut-status=Waiting for the desktop|"); }).empty();
  EXPECT_TRUE(shown_waiting) << "the window didn't show the wait; last: " << probe.lines.back();
  ASSERT_TRUE(poll_until([&] { return portal->asked(); })) << "the portal was never asked";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(has(probe.lines.back(), "text:shortcut-status=Waiting for the desktop|")) << "no answer yet";
  const std::string id = portal->accept();
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:shortcut-status=Registered|"); }).empty())
      << "the answer never reached the story; last: " << probe.lines.back();
  portal->activate(id);
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:shortcut-presses=Pressed 1 time|"); }).empty())
      << probe.lines.back();
  EXPECT_TRUE(running());
}

// The gallery's overlay: shown from the story, the framework puts it at the top centre of the
// monitor under the pointer.
struct WindowedOverlayStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Overlay"};
  }
  // Presses the story's show button and answers the overlay's window, or "" when none showed.
  std::string show_overlay(const std::string& frame) {
    click(*centre(frame, "overlay-show"));
    std::string overlay;
    poll_until([&] { return !(overlay = mapped_window("Gallery overlay")).empty(); });
    return overlay;
  }
};

TEST_F(WindowedOverlayStory, TheOverlayOpensAtTheTopCentreOfThePointersMonitor) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "overlay-show").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button";
  const std::string overlay = show_overlay(shown);
  ASSERT_FALSE(overlay.empty()) << "no overlay window showed";
  // The screen is 1280 wide and the overlay 360: centred, on the top edge.
  std::pair<int, int> at;
  EXPECT_TRUE(poll_until([&] { return (at = window_position(overlay)) == std::pair<int, int>{460, 0}; }))
      << "the overlay is at " << at.first << "," << at.second;
  EXPECT_TRUE(running());
}

// Asked from the story, the framework places the shown overlay anew: anchored to the bottom end
// corner of the same monitor with its margins, at its own size.
TEST_F(WindowedOverlayStory, TheStoryMovesTheOverlayToTheMonitorsCorner) {
  const std::string shown = probe.wait_for([](const std::string& l) {
    return centre(l, "overlay-show").has_value() && centre(l, "overlay-corner").has_value();
  });
  ASSERT_FALSE(shown.empty()) << "the story never showed its buttons";
  const std::string overlay = show_overlay(shown);
  ASSERT_FALSE(overlay.empty()) << "no overlay window showed";
  ASSERT_TRUE(poll_until([&] { return window_position(overlay) == std::pair<int, int>{460, 0}; }));
  click(*centre(shown, "overlay-corner"));
  // The 1280 × 1024 screen less the overlay's 360 × 64 and the margins of 24.
  std::pair<int, int> at;
  EXPECT_TRUE(poll_until([&] { return (at = window_position(overlay)) == std::pair<int, int>{896, 936}; }))
      << "the overlay is at " << at.first << "," << at.second;
  EXPECT_TRUE(running());
}

// The gallery's click-through badge: laid over a button of the first window, a click there
// presses the button below it.
struct WindowedBadgeStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Click-through badge"};
  }
};

TEST_F(WindowedBadgeStory, AClickOnTheBadgePressesWhatLiesBelowIt) {
  const std::string shown =
      probe.wait_for([](const std::string& l) { return centre(l, "badge-show") && centre(l, "badge-under"); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its buttons";
  const std::string first = window_id();
  click(*centre(shown, "badge-show"));
  std::string badge;
  ASSERT_TRUE(poll_until([&] { return !(badge = mapped_window("Gallery badge")).empty(); }))
      << "no badge showed";
  ASSERT_TRUE(poll_until([&] { return window_position(badge) == std::pair<int, int>{520, 0}; }))
      << "the badge is not at the top centre";
  // The badge's middle over the button's.
  const std::pair<int, int> w = window_position(first), b = *centre(shown, "badge-under");
  const int px = w.first + b.first, py = w.second + b.second;
  xdotool("windowmove " + badge + " " + std::to_string(px - 120) + " " + std::to_string(py - 20));
  ASSERT_TRUE(poll_until([&] { return window_position(badge) == std::pair<int, int>{px - 120, py - 20}; }));
  ASSERT_TRUE(poll_until([&] { return stacks_above(x.display, badge, first); })) << "the badge is not on top";
  xdotool("mousemove " + std::to_string(px) + " " + std::to_string(py) + " click 1");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:badge-presses=Pressed 1 time|"); }).empty())
      << probe.lines.back();
  EXPECT_TRUE(running());
}

// The gallery's window-handle story: once the story's window is made, its callbacks hand the
// story the window's handle, which names the window's X11 id and hides it.
struct WindowedHandleStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Window handle"};
  }
  std::string other_window() { return mapped_window("Gallery handle window"); }
};

TEST_F(WindowedHandleStory, TheMadeWindowsHandleNamesItAndHidesIt) {
  const std::string shown = probe.wait_for([](const std::string& l) {
    return centre(l, "handle-show") && centre(l, "handle-hide") && has(l, "text:handle-made=Not made yet|");
  });
  ASSERT_FALSE(shown.empty()) << "the story never showed its buttons";
  click(*centre(shown, "handle-show"));
  std::string other;
  ASSERT_TRUE(poll_until([&] { return !(other = other_window()).empty(); })) << "the story's window never showed";
  // Out of the way of the first window's buttons.
  xdotool("windowmove " + other + " 900 700");
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(other));
  const std::string named = probe.wait_for([&](const std::string& l) {
    return has(l, "text:handle-made=Made 1 time, attached 1 time|") &&
           has(l, std::string("text:handle-native=Native window ") + hex + "|");
  });
  EXPECT_FALSE(named.empty()) << "wanted " << hex << "; last: " << probe.lines.back();
  click(*centre(shown, "handle-hide"));
  EXPECT_TRUE(poll_until([&] { return other_window().empty(); })) << "the handle's hide left the window up";
  // Shown again on X11 it is the same window: nothing was made anew.
  click(*centre(shown, "handle-show"));
  ASSERT_TRUE(poll_until([&] { return other_window() == other; })) << "the same window didn't come back";
  EXPECT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:handle-made=Made 1 time, attached 1 time|"); })
                   .empty());
  EXPECT_TRUE(running());
}

// The gallery's transparent window draws its card: with an alpha visual where the GPU presents
// with alpha, opaque where its frames are painted on the CPU (as under this test's X server).
struct WindowedClearStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Transparent window"};
  }
};

TEST_F(WindowedClearStory, TheTransparentWindowDrawsItsCard) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "clear-show").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button";
  const std::string first = window_id();
  click(*centre(shown, "clear-show"));
  std::string clear;
  ASSERT_TRUE(poll_until([&] {
    return !(clear = mapped_window("Gallery transparent window")).empty();
  }))
      << "the transparent window never showed";
  // On the bare screen, away from the first window.
  xdotool("windowmove " + clear + " 980 850");
  auto depth = [&](const std::string& id) {
    const std::string info = zarn::run_on_display(x.display, "xwininfo -id " + id);
    const size_t at = info.find("Depth: ");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 7);
  };
  const int d = depth(clear);
  EXPECT_TRUE(d == 32 || d == 24) << d;
  EXPECT_EQ(depth(first), 24) << "a window that doesn't ask stays opaque";
  // Its line of text, light on the card, across the card's middle.
  EXPECT_TRUE(poll_until([&] { return brightest(grab(clear, 0, 52, 280, 16), 280, 0, 280) > 150; }))
      << "the window shows no card";
  EXPECT_TRUE(running());
}

// The gallery's second window: opened from the story above the first, its "Focus the first"
// raises the application's window again (without a window manager the focus itself can't move).
struct WindowedSecondWindowStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Second window"};
  }
};

TEST_F(WindowedSecondWindowStory, TheSecondWindowOpensAboveTheFirstAndRaisesIt) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "second-open").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button";
  const std::string first = window_id();
  click(*centre(shown, "second-open"));
  std::string second;
  ASSERT_TRUE(poll_until([&] {
    return !(second = mapped_window("Gallery second window")).empty();
  }))
      << "no second window showed";
  auto above = [&](const std::string& upper, const std::string& lower) { return stacks_above(x.display, upper, lower); };
  ASSERT_TRUE(poll_until([&] { return above(second, first); })) << "the second window opened below the first";
  // Its one button, below its line of text.
  xdotool("mousemove --window " + second + " 160 60 click 1");
  EXPECT_TRUE(poll_until([&] { return above(first, second); })) << "Focus the first left the first window below";
  EXPECT_TRUE(running());
}

// The gallery's selection story in a window tall enough for rows 10 to 60 at once.
struct WindowedSelectionStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Lists/Selection"};
  }
};

// A drag from row 10 to row 60, the wheel to the list's end and back, then Control+C: the
// desktop's clipboard holds the 51 rows and the listener's line counts them.
TEST_F(WindowedSelectionStory, ADraggedSelectionSurvivesTheWheelAndControlCCopiesItsRows) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  // At the screen's top, so that the pointer reaches the window's lowest rows.
  xdotool("windowmove " + w + " 0 0");
  xdotool("windowsize " + w + " 760 1000");
  auto shows_both = [](const std::string& l) { return centre(l, "sel-row-10") && centre(l, "sel-row-60"); };
  const std::string ready = probe.wait_for(shows_both);
  ASSERT_FALSE(ready.empty()) << "rows 10 and 60 never showed together";
  const auto from = *centre(ready, "sel-row-10"), to = *centre(ready, "sel-row-60");
  const auto list = *centre(ready, "sel-viewport");
  xdotool("windowfocus --sync " + w);
  auto move = [&](int x, int y) { xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y)); };
  move(from.first, from.second);
  xdotool("mousedown 1");
  for (int step = 1; step <= 8; ++step) {
    move(from.first + (to.first - from.first) * step / 8, from.second + (to.second - from.second) * step / 8);
    std::this_thread::sleep_for(40ms);
  }
  xdotool("mouseup 1");
  const std::string selected = "text:sel-count=51 rows selected|";
  ASSERT_FALSE(probe.wait_for([&](const std::string& l) { return has(l, selected); }).empty())
      << "the listener's line never counted the rows: " << (probe.lines.empty() ? "" : probe.lines.back()) << " from "
      << from.first << "," << from.second << " to " << to.first << "," << to.second << " in " << window_size(w);

  // To the end, where rows 10 to 60 are no longer built, and back to the top.
  move(list.first, list.second);
  size_t mark = probe.lines.size();
  xdotool("click --repeat 40 --delay 15 5");
  ASSERT_FALSE(probe.wait_after(mark, [](const std::string& l) { return !centre(l, "sel-row-10"); }).empty())
      << "the wheel never took the list away from row 10";
  mark = probe.lines.size();
  xdotool("click --repeat 40 --delay 15 4");
  const std::string back =
      probe.wait_after(mark, [&](const std::string& l) { return shows_both(l) && has(l, selected); });
  ASSERT_FALSE(back.empty()) << "back at the top, the listener's line doesn't count the 51 rows: "
                             << (probe.lines.empty() ? "" : probe.lines.back());

  xdotool("key ctrl+c");
  std::string want;
  for (int n = 10; n <= 60; ++n) want += "Row " + std::to_string(n) + (n < 60 ? "\n" : "");
  std::string pasted;
  EXPECT_TRUE(poll_until([&] {
    pasted = zarn::run_on_display(x.display, "xclip -o -selection clipboard 2>/dev/null");
    while (!pasted.empty() && pasted.back() == '\n') pasted.pop_back();
    return pasted == want;
  })) << "the clipboard holds '" << pasted << "'";
}

// The button held over row 30 while the wheel scrolls the list beneath the resting pointer: the
// selection grows to the rows that come under it, with no move of the pointer.
TEST_F(WindowedSelectionStory, AHeldDragGrowsWithTheRowsTheWheelBringsUnderThePointer) {
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  xdotool("windowmove " + w + " 0 0");
  xdotool("windowsize " + w + " 760 1000");
  const std::string ready =
      probe.wait_for([](const std::string& l) { return centre(l, "sel-row-10") && centre(l, "sel-row-60"); });
  ASSERT_FALSE(ready.empty()) << "rows 10 and 60 never showed together";
  // Row 30 lies two fifths of the way from row 10 to row 60.
  const auto from = *centre(ready, "sel-row-10"), sixty = *centre(ready, "sel-row-60");
  const std::pair<int, int> to{from.first, from.second + (sixty.second - from.second) * 20 / 50};
  xdotool("windowfocus --sync " + w);
  auto move = [&](int x, int y) { xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y)); };
  move(from.first, from.second);
  xdotool("mousedown 1");
  for (int step = 1; step <= 6; ++step) {
    move(from.first, from.second + (to.second - from.second) * step / 6);
    std::this_thread::sleep_for(40ms);
  }
  auto count = [](const std::string& l) {
    const size_t at = l.find("text:sel-count=");
    return at == std::string::npos ? 0 : std::atoi(l.c_str() + at + 15);
  };
  // About rows 10 to 30, as near as the pointer's last step lands.
  const std::string dragged = probe.wait_for([&](const std::string& l) { return count(l) >= 19; });
  ASSERT_FALSE(dragged.empty()) << "the drag never counted rows 10 to 30: "
                                << (probe.lines.empty() ? "" : probe.lines.back());
  std::this_thread::sleep_for(300ms);
  const int held = count(probe.lines.back());
  ASSERT_LE(held, 22) << probe.lines.back();
  const size_t mark = probe.lines.size();
  xdotool("click --repeat 3 --delay 40 5");
  const std::string grown = probe.wait_after(mark, [&](const std::string& l) { return count(l) > held; });
  xdotool("mouseup 1");
  ASSERT_FALSE(grown.empty()) << "the selection stayed with the rows the pointer left: "
                              << (probe.lines.empty() ? "" : probe.lines.back());
  EXPECT_TRUE(running());
}

// The gallery's sensitive copy on the desktop's clipboard: the token is there, marked for
// clipboard managers to leave out, until its time is up; something copied first ends it Done and
// stays; a termination while it is held takes it off.
struct WindowedSensitiveCopy : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Clipboard/Sensitive copy"};
  }
  std::string clipboard(const std::string& target = "") {
    return zarn::run_on_display(x.display, "xclip -selection clipboard -o" + (target.empty() ? "" : " -t " + target));
  }
  std::string shown() {
    return probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "copy-token").has_value(); });
  }
  bool status_is(const std::string& s, std::chrono::seconds limit = 60s) {
    return !probe.wait_for([&](const std::string& l) { return has(l, "text:copy-status=Status: " + s + "|"); }, limit)
                .empty();
  }
};

constexpr const char* kToken = "vz-demo-7Q4F-93XB-K2M8";

TEST_F(WindowedSensitiveCopy, TheTokenIsThereUntilItsTimeIsUpThenTheClipboardIsEmptyAndTheStatusCleared) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line = shown();
  ASSERT_FALSE(line.empty()) << "the story never showed";
  xdotool("windowfocus --sync " + window_id());
  click(*centre(line, "copy-token"));
  ASSERT_TRUE(status_is("Armed")) << probe.lines.back();
  EXPECT_EQ(clipboard(), kToken);
  EXPECT_NE(clipboard("TARGETS").find("x-kde-passwordManagerHint"), std::string::npos) << clipboard("TARGETS");
  EXPECT_EQ(clipboard("x-kde-passwordManagerHint"), "secret");
  ASSERT_TRUE(status_is("Cleared")) << probe.lines.back();
  EXPECT_EQ(clipboard(), "");
  EXPECT_TRUE(running());
}

TEST_F(WindowedSensitiveCopy, SomethingElseCopiedFirstEndsItDoneAndTheClipboardIsLeftAlone) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line = shown();
  ASSERT_FALSE(line.empty()) << "the story never showed";
  xdotool("windowfocus --sync " + window_id());
  click(*centre(line, "copy-token"));
  ASSERT_TRUE(status_is("Armed")) << probe.lines.back();
  // Another program's copy: the worker sees within a second that the token is gone.
  (void)zarn::run_on_display(x.display, "sh -c \"printf 'from xclip' | xclip -selection clipboard -i >/dev/null\"");
  ASSERT_TRUE(status_is("Done")) << probe.lines.back();
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(clipboard(), "from xclip") << "the token's time left the other copy alone";
}

// With the pointer off the buttons nothing else makes the window draw: the copy's news alone
// wakes it, and the status line follows the copy to its end.
TEST_F(WindowedSensitiveCopy, TheStatusLineFollowsTheCopyWithNothingElseGoingOn) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  for (const bool other : {false, true}) {
    const std::string line = shown();
    ASSERT_FALSE(line.empty()) << "the story never showed";
    const std::string w = window_id();
    xdotool("windowfocus --sync " + w);
    const size_t from = probe.lines.size();
    auto status_after = [&](const std::string& s) {
      return !probe.wait_after(from, [&](const std::string& l) { return has(l, "text:copy-status=Status: " + s + "|"); },
                               20s).empty();
    };
    click(*centre(line, "copy-token"));
    xdotool("mousemove --window " + w + " 640 440");
    ASSERT_TRUE(status_after("Armed")) << probe.lines.back();
    if (other)
      (void)zarn::run_on_display(x.display, "sh -c \"printf 'from xclip' | xclip -selection clipboard -i >/dev/null\"");
    EXPECT_TRUE(status_after(other ? "Done" : "Cleared")) << probe.lines.back();
    EXPECT_EQ(clipboard(), other ? "from xclip" : "");
  }
}

struct WindowedSensitiveCopyLong : WindowedSensitiveCopy {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Clipboard/Sensitive copy", "--variant", "2"};
  }
};

TEST_F(WindowedSensitiveCopyLong, TakingTheTokenOffBeforeItsTimeEmptiesTheClipboard) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line = shown();
  ASSERT_FALSE(line.empty()) << "the story never showed";
  xdotool("windowfocus --sync " + window_id());
  click(*centre(line, "copy-token"));
  ASSERT_TRUE(status_is("Armed")) << probe.lines.back();
  EXPECT_EQ(clipboard(), kToken);
  ASSERT_TRUE(centre(line, "copy-end"));
  click(*centre(line, "copy-end"));
  // Well before the token's own 30 s are up.
  ASSERT_TRUE(status_is("Cleared", 20s)) << probe.lines.back();
  EXPECT_EQ(clipboard(), "");
  EXPECT_TRUE(running());
}

TEST_F(WindowedSensitiveCopyLong, ATerminationWhileTheTokenIsHeldTakesItOffTheClipboard) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line = shown();
  ASSERT_FALSE(line.empty()) << "the story never showed";
  xdotool("windowfocus --sync " + window_id());
  click(*centre(line, "copy-token"));
  ASSERT_TRUE(status_is("Armed")) << probe.lines.back();
  EXPECT_EQ(clipboard(), kToken);
  kill(child, SIGTERM);
  const std::optional<int> status = wait_child(child);
  ASSERT_TRUE(status) << "the program didn't end on SIGTERM";
  child = -1;
  EXPECT_EQ(clipboard(), "") << "the token outlived the program";
}

// The same story on Wayland: a weston of the test's own, nested in its X server, with its kiosk
// shell (the window fills its output at 0,0, so the probe's points are weston's window's). wl-copy and
// wl-paste stand for other programs.
struct WaylandSensitiveCopy : WindowedSensitiveCopy {
  NestedWeston weston;

  void before_child() override {
    if (!zarn::program_available("weston") || !zarn::program_available("wl-paste"))
      GTEST_SKIP() << "needs weston and wl-clipboard (scripts/packages.txt)";
    ASSERT_TRUE(weston.start(x.display, "clip", 760, 520)) << "weston didn't start";
  }
  void child_setup() const override { weston.enter(); }
  std::string wayland(const std::string& command) {
    return zarn::run_on_display(x.display, "env XDG_RUNTIME_DIR=" + weston.dir.string() +
                                               " WAYLAND_DISPLAY=" + weston.socket + " timeout 20 " + command);
  }
  std::string pasted(const std::string& args = "") { return wayland("wl-paste -n " + args + " 2>/dev/null"); }
  // The press waits until the button answers the pointer: the window may show before weston
  // puts it on its output, and a press then goes to no one. Weston may also place the pointer
  // elsewhere than the X server does (see `point_in`); then it comes in again from outside.
  bool press_token(const std::pair<int, int>& at) {
    for (int i = 0; i < 6; ++i) {
      const size_t from = probe.lines.size();
      if (i % 2 == 0) {
        for (int d : {4, 2, 0}) {
          xdotool("mousemove " + std::to_string(at.first - d) + " " + std::to_string(at.second - d));
          std::this_thread::sleep_for(150ms);
        }
      } else if (!weston.point_in(at)) {
        return false;
      }
      if (!probe.wait_after(from, [](const std::string& l) { return number(l, "hover") == 100; }, 8s).empty()) {
        xdotool("click 1");
        return true;
      }
    }
    return false;
  }
  bool copy_token(const std::string& line) {
    const size_t from = probe.lines.size();
    for (int i = 0; i < 3; ++i) {
      if (!press_token(*centre(line, "copy-token"))) continue;
      if (!probe.wait_after(from, [](const std::string& l) { return has(l, "text:copy-status=Status: Armed|"); }, 12s)
               .empty())
        return true;
    }
    return false;
  }
};

TEST_F(WaylandSensitiveCopy, TheTokenReachesOtherProgramsAndLeavesOnTimeAnotherCopyEndsItAndPastesIn) {
  const std::string line = shown();
  ASSERT_FALSE(line.empty()) << "the story never showed";
  ASSERT_TRUE(copy_token(line)) << probe.lines.back();
  EXPECT_EQ(pasted(), kToken);
  EXPECT_NE(pasted("-l").find("x-kde-passwordManagerHint"), std::string::npos) << pasted("-l");
  ASSERT_TRUE(status_is("Cleared")) << probe.lines.back();
  // Weston keeps the first flavour of every copy once its owner lets go: that is the hint.
  EXPECT_EQ(pasted("-t text/plain"), "");

  // Copied again, then another program copies before its time is up.
  ASSERT_TRUE(copy_token(line)) << probe.lines.back();
  (void)wayland("wl-copy 'from wl-copy'");
  ASSERT_TRUE(status_is("Done")) << probe.lines.back();
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(pasted(), "from wl-copy") << "the token's time left the other copy alone";
  const std::string again = shown();
  ASSERT_TRUE(centre(again, "copy-paste-field")) << again;
  bool came = false;
  for (int i = 0; i < 5 && !came; ++i) {
    const auto [fx, fy] = *centre(again, "copy-paste-field");
    for (int d : {4, 2, 0}) {
      xdotool("mousemove " + std::to_string(fx - d) + " " + std::to_string(fy - d));
      std::this_thread::sleep_for(150ms);
    }
    xdotool("click 1");
    std::this_thread::sleep_for(300ms);
    xdotool("key ctrl+v");
    came = !probe.wait_for([](const std::string& l) { return has(l, "pasted=from wl-copy"); }, 12s).empty();
  }
  EXPECT_TRUE(came) << probe.lines.back();
  EXPECT_TRUE(running());
}

// The gallery's picture story: its copy is a PNG other programs read, and a PNG another program
// copied comes in with Control+V.
struct WindowedPicture : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Clipboard/Picture"};
  }
};

TEST_F(WindowedPicture, TheCopiedPictureIsAPngOnTheClipboardAndAPastedOneShowsItsSize) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "copy-picture").has_value(); });
  ASSERT_FALSE(line.empty()) << "the story never showed";
  xdotool("windowfocus --sync " + window_id());
  click(*centre(line, "copy-picture"));
  const fs::path png = home.tmp / "copied.png";
  std::string targets;
  ASSERT_TRUE(poll_until([&] {
    targets = zarn::run_on_display(x.display, "xclip -selection clipboard -t TARGETS -o");
    return targets.find("image/png") != std::string::npos;
  })) << targets;
  (void)zarn::run_on_display(x.display, "sh -c \"xclip -selection clipboard -t image/png -o > '" + png.string() + "'\"");
  const std::optional<vantorell_test::Picture> copied = vantorell_test::read_png(png);
  ASSERT_TRUE(copied) << "xclip gave no PNG";
  EXPECT_EQ(copied->width, 96u);
  EXPECT_EQ(copied->height, 64u);

  // Another program's picture, pasted with nothing focused.
  const fs::path other = home.tmp / "other.png";
  ASSERT_TRUE(zarn::png_write_file(other, zarn::RgbaPicture{5, 4, std::vector<uint8_t>(5 * 4 * 4, 90)}));
  (void)zarn::run_on_display(x.display, "sh -c \"xclip -selection clipboard -t image/png -i '" + other.string() +
                                            "' >/dev/null\"");
  key("Escape");  // the keys leave the button for the stage
  key("ctrl+v");
  EXPECT_FALSE(probe.wait_for([](const std::string& l) {
                      return has(l, "text:pasted-picture-size=Pasted a picture of 5 × 4|");
                    }).empty())
      << probe.lines.back();
}

// The gallery's rich field on the desktop: Control+B bolds the selected word; a copy carries
// HTML with the marks and the pill, and pasting it back brings them; foreign HTML keeps its
// italic and loses its script.
struct WindowedRichField : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Text/Rich field"};
  }
  // "bold,italic,pills" as the probe reports them.
  std::string wait_rich(size_t from, const std::string& counts) {
    return probe.wait_after(from, [&](const std::string& l) { return has(l, " rich=" + counts + " "); });
  }
};

TEST_F(WindowedRichField, ControlBBoldsAWordAndItsHtmlCopyPastesBackWithItsMarks) {
  if (!zarn::program_available("xclip")) GTEST_SKIP() << "needs xclip (scripts/packages.txt)";
  const std::string line =
      probe.wait_for([](const std::string& l) { return has(l, "shown=1") && centre(l, "rich-field").has_value(); });
  ASSERT_FALSE(line.empty()) << "the story never showed";
  ASSERT_TRUE(has(line, " rich=1,1,1 ")) << "bold 2.4, italic Friday, the pill Ana: " << line;
  const std::string w = window_id();
  xdotool("windowfocus --sync " + w);
  // A double click on the field's first word, "Ship", selects it.
  const std::optional<std::array<int, 4>> box = box_of(line, "rich-field");
  ASSERT_TRUE(box) << line;
  xdotool("mousemove --window " + w + " " + std::to_string((*box)[0] + 8) + " " + std::to_string((*box)[1] + 8) +
          " click --repeat 2 --delay 80 1");
  size_t from = probe.lines.size();
  key("ctrl+b");
  ASSERT_FALSE(wait_rich(from, "2,1,1").empty()) << "Control+B bolded nothing; last: " << probe.lines.back();

  key("ctrl+a");
  key("ctrl+c");
  std::string html;
  ASSERT_TRUE(poll_until([&] {
    html = zarn::run_on_display(x.display, "xclip -selection clipboard -t text/html -o");
    return html.find("<strong>") != std::string::npos;
  })) << html;
  EXPECT_NE(html.find("<span data-pill="), std::string::npos) << html;
  EXPECT_NE(html.find("https://example.com/docs"), std::string::npos) << html;

  from = probe.lines.size();
  key("BackSpace");
  ASSERT_FALSE(probe.wait_after(from, [](const std::string& l) { return has(l, " rich-text=|"); }).empty())
      << probe.lines.back();
  from = probe.lines.size();
  key("ctrl+v");
  const std::string back = wait_rich(from, "2,1,1");
  ASSERT_FALSE(back.empty()) << "the paste lost its marks; last: " << probe.lines.back();
  EXPECT_TRUE(has(back, " rich-text=Ship 2.4 on Friday")) << back;

  // Another program's HTML: its italic stays, its script goes.
  (void)zarn::run_on_display(
      x.display, "sh -c \"printf '<p><i>slanted</i> words<script>alert(1)</script></p>' | xclip -selection clipboard "
                 "-t text/html -i >/dev/null\"");
  key("ctrl+a");
  from = probe.lines.size();
  key("ctrl+v");
  const std::string foreign = wait_rich(from, "0,1,0");
  ASSERT_FALSE(foreign.empty()) << "the foreign paste; last: " << probe.lines.back();
  EXPECT_TRUE(has(foreign, " rich-text=slanted words|")) << foreign;
}

// The gallery's frame observer in its own window: the count it shows grows with the frames the
// window presents.
struct WindowedFrameObserver : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Tooling/Frame observer"};
  }
};

// "text:observer-count=12 frames presented, ..." → 12.
std::optional<long> frames_counted(const std::string& l) {
  const std::string tag = "text:observer-count=";
  const size_t at = l.find(tag);
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(l.c_str() + at + tag.size(), nullptr, 10);
}

TEST_F(WindowedFrameObserver, TheStorysObserverCountsTheFramesItsWindowPresents) {
  const std::string shown = probe.wait_for([](const std::string& l) { return centre(l, "observer-read").has_value(); });
  ASSERT_FALSE(shown.empty()) << "the story never showed its button";
  xdotool("windowfocus --sync " + window_id());
  const std::pair<int, int> read = *centre(shown, "observer-read");
  click(read);
  const std::string first = probe.wait_for([](const std::string& l) { return frames_counted(l).value_or(0) >= 1; });
  ASSERT_FALSE(first.empty()) << "no frame counted; last: " << probe.lines.back();
  const long before = *frames_counted(first);
  click(read);
  const std::string later =
      probe.wait_for([&](const std::string& l) { return frames_counted(l).value_or(0) > before; });
  EXPECT_FALSE(later.empty()) << "the count stayed at " << before << "; last: " << probe.lines.back();
}

// The gallery's window that counts how often it stopped being seen: taken off the screen and
// put back, it hears each once.
struct WindowedSeenStory : WindowedPlayground {
  std::vector<std::string> program_args() const override {
    return {"vantorell-connect", "--demo", "--playground", "Zarn/Windows/Seen and hidden"};
  }
};

TEST_F(WindowedSeenStory, AWindowTakenOffTheScreenAndPutBackHearsEachOnce) {
  ASSERT_FALSE(probe.wait_for([](const std::string& l) { return has(l, "text:seen-counts=Seen 1 time, hidden 0 times|"); })
                   .empty())
      << "the shown window was not heard of; last: " << (probe.lines.empty() ? "" : probe.lines.back());
  const std::string w = window_id();
  ASSERT_FALSE(w.empty());
  for (const char* want : {"Seen 2 times, hidden 1 time|", "Seen 3 times, hidden 2 times|"}) {
    xdotool("windowunmap --sync " + w);
    xdotool("windowmap --sync " + w);
    EXPECT_FALSE(probe.wait_for([&](const std::string& l) { return has(l, std::string("text:seen-counts=") + want); })
                     .empty())
        << want << "; last: " << probe.lines.back();
  }
}

}  // namespace
}  // namespace vantorell::app_window_test
