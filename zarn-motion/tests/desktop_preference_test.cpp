#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "zarn-motion/src/desktop_preference.h"

namespace zarn::motion::desktop_preference_test {
namespace {

namespace fs = std::filesystem;

struct Desktop {
  std::string current;  // XDG_CURRENT_DESKTOP; empty = unset
  std::string kdeglobals;  // empty = no file
  int gnome_animations = -1;  // -1: no keyfile entry, else the enable-animations value
  bool config_home = true;  // false: only HOME is set
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// GLib keeps its settings backend and directories for the life of a process, so every answer
// is taken in a fresh child process with its own environment.
int answer_in_child(const Desktop& d) {
  const fs::path root = fs::path(TEST_BINARY_DIR) / ("desktop-pref-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::hash<std::string>{}(d.current + d.kdeglobals)));
  fs::remove_all(root);
  const fs::path config = d.config_home ? root / "xdg" : root / "home" / ".config";
  if (!d.kdeglobals.empty()) write(config / "kdeglobals", d.kdeglobals);
  if (d.gnome_animations >= 0) {
    write(config / "glib-2.0" / "settings" / "keyfile",
          std::string("[org/gnome/desktop/interface]\nenable-animations=") +
              (d.gnome_animations ? "true" : "false") + "\n");
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("HOME", (root / "home").c_str(), 1);
    if (d.config_home) {
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    if (d.current.empty()) {
      ::unsetenv("XDG_CURRENT_DESKTOP");
    } else {
      ::setenv("XDG_CURRENT_DESKTOP", d.current.c_str(), 1);
    }
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    const bool first = desktop_animation_settings();
    const bool second = desktop_animation_settings();
    ::_exit(first == second ? (first ? 1 : 0) : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::remove_all(root);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopPreference, Gnome) {
  EXPECT_EQ(answer_in_child({"ubuntu:GNOME", "", 0}), 1);
  EXPECT_EQ(answer_in_child({"ubuntu:GNOME", "", 1}), 0);
  EXPECT_EQ(answer_in_child({"", "", -1}), 0);  // the schema's default: animations on
}

TEST(DesktopPreference, KdeFileDecidesFirst) {
  struct Case {
    std::string desktop, file;
    int gnome;
    int want;
  };
  const Case cases[] = {
      {"KDE", "[KDE]\nAnimationDurationFactor=0\n", 1, 1},
      {"KDE", "[General]\n  AnimationDurationFactor = -0.0 \r\n", 1, 1},
      {"kde", "AnimationDurationFactor=0.25\n", 0, 0},
      {"X:KdE", "AnimationDurationFactor=fast\nAnimationDurationFactor=0\n", 1, 1},
      {"KDE", "animationdurationfactor=0\n", 0, 1},    // no match: GNOME decides (off)
      {"KDE", "Other=1\n", 1, 0},                       // no key: GNOME decides (on)
      {"KDE6", "AnimationDurationFactor=0\n", 1, 0},    // not KDE: the file is not read
      {"GNOME", "AnimationDurationFactor=0\n", 1, 0},
      {"KDE", "AnimationDurationFactor=0\n\xff\n", 1, 0},  // not UTF-8: falls through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_in_child({c.desktop, c.file, c.gnome}), c.want) << c.desktop << " " << c.file;
  }
}

TEST(DesktopPreference, KdeWithoutFileFallsBack) {
  EXPECT_EQ(answer_in_child({"KDE", "", 0}), 1);
  // Without XDG_CONFIG_HOME the file is looked for under HOME/.config.
  Desktop home{"KDE", "AnimationDurationFactor=0\n", 1, false};
  EXPECT_EQ(answer_in_child(home), 1);
}

TEST(DesktopPreference, LibraryOpensOnce) {
  void* a = gio_library_open();
  EXPECT_EQ(a, gio_library_open());
}

}  // namespace
}  // namespace zarn::motion::desktop_preference_test
