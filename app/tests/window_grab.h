#pragma once
// Grabs a program's window on a test X server, as the screen shows it.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/tests/png_read.h"
#include "zarn/tests/private_x_server.h"

namespace vantorell_test {

// A windowed run of the program the test started: ended, and waited for, as the test ends.
struct WindowProcess {
  pid_t pid = -1;
  WindowProcess() = default;
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;
  ~WindowProcess() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Grabs the visible window of process `pid` into `grab` every 200 ms, once it is mapped at
// `width` x `height`, until `settled(this grab, the grab before)` holds or 60 s pass. Answers the
// last grab, none when no grab was taken.
inline std::optional<Picture> grab_window_until(
    const std::string& display, pid_t pid, int width, int height, const std::filesystem::path& grab,
    const std::function<bool(const Picture& got, const std::optional<Picture>& last)>& settled) {
  std::optional<Picture> got, last;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string id = zarn::run_on_display(display, "xdotool search --onlyvisible --pid " + std::to_string(pid));
    if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    if (id.empty()) continue;
    std::istringstream geometry(zarn::run_on_display(display, "xdotool getwindowgeometry --shell " + id));
    std::map<std::string, int> g;
    for (std::string l; std::getline(geometry, l);)
      if (const size_t eq = l.find('='); eq != std::string::npos) g[l.substr(0, eq)] = std::atoi(l.c_str() + eq + 1);
    if (g["WIDTH"] != width || g["HEIGHT"] != height) continue;
    std::filesystem::remove(grab);
    zarn::run_on_display(display, "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size " +
                                      std::to_string(width) + "x" + std::to_string(height) + " -i " + display + "+" +
                                      std::to_string(g["X"]) + "," + std::to_string(g["Y"]) + " -frames:v 1 '" +
                                      grab.string() + "'");
    got = read_png(grab);
    if (!got || got->width != uint32_t(width) || got->height != uint32_t(height)) continue;
    if (settled(*got, last)) return got;
    last = got;
  }
  return got;
}

}  // namespace vantorell_test
