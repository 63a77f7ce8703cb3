// The desktop's wish for no animations: KDE's factor in kdeglobals on a KDE desktop, with
// GSettings (here without any schema, so animations on) as the fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "zarn-motion/src/desktop_preference.h"

namespace zarn::desktop_animations_test {
namespace {

namespace fs = std::filesystem;

// Sets a variable for the scope and puts back what was there.
struct EnvSet {
  // Without a value here the variable was absent before, and the destructor removes it again
  // instead of leaving it set to an empty string.
  std::string name;
  std::optional<std::string> was;
  EnvSet(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    // The old value is copied into a string before the environment changes, because a pointer from
    // getenv may go stale once setenv or unsetenv runs.
    if (const char* v = std::getenv(name.c_str())) was = v;
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ~EnvSet() {
    if (was)
      setenv(name.c_str(), was->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(DesktopAnimations, KdesFactorDecidesOnAKdeDesktopAndEverythingElseFallsBack) {
  // The process id in the name keeps two test programs running at once out of each other's
  // directories.
  const fs::path root = fs::temp_directory_path() / ("zarn-anim-" + std::to_string(getpid()));
  fs::create_directories(root / "config");
  fs::create_directories(root / "home" / ".config");
  fs::create_directories(root / "data");
  // No schemas anywhere: the GSettings step answers animations on.
  EnvSet data("XDG_DATA_DIRS", (root / "data").string()), schemas("GSETTINGS_SCHEMA_DIR", std::nullopt),
      backend("GSETTINGS_BACKEND", "memory");
  struct Case {
    const char* what;
    const char* desktop;
    const char* kdeglobals;  // null: no file
    // True puts the file under HOME/.config and unsets XDG_CONFIG_HOME; false puts it in the
    // directory that XDG_CONFIG_HOME names.
    bool via_home;
    // The expected answer, where true means that animations are off.
    bool off;
  } cases[] = {
      {"factor 0", "KDE", "[KDE]\nAnimationDurationFactor=0\n", false, true},
      {"factor 0.0 in another section", "KDE", "[General]\n  AnimationDurationFactor = 0.0 \r\n", false, true},
      {"factor 0.25", "KDE", "[KDE]\nAnimationDurationFactor=0.25\n", false, false},
      {"an unparsable line is skipped", "KDE", "AnimationDurationFactor=slow\nAnimationDurationFactor=0\n", false, true},
      {"lower case key", "KDE", "animationdurationfactor=0\n", false, false},
      {"kde among others, any case", "ubuntu:kDe", "AnimationDurationFactor=0\n", false, true},
      {"KDE5 is not KDE", "KDE5", "AnimationDurationFactor=0\n", false, false},
      {"GNOME never reads kdeglobals", "ubuntu:GNOME", "AnimationDurationFactor=0\n", false, false},
      {"no kdeglobals", "KDE", nullptr, false, false},
      {"under HOME without XDG_CONFIG_HOME", "KDE", "AnimationDurationFactor=0\n", true, true},
  };
  for (const Case& c : cases) {
    const fs::path dir = c.via_home ? root / "home" / ".config" : root / "config";
    // Both places are cleared first, so a file from an earlier case can't answer for this one. The
    // case without a file relies on it.
    fs::remove(root / "config" / "kdeglobals");
    fs::remove(root / "home" / ".config" / "kdeglobals");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the settings are read.
    if (c.kdeglobals) std::ofstream(dir / "kdeglobals") << c.kdeglobals;
    // These three live for one pass of the loop, so each case starts from the variables as they
    // were before it.
    EnvSet desktop("XDG_CURRENT_DESKTOP", c.desktop), home("HOME", (root / "home").string()),
        config("XDG_CONFIG_HOME", c.via_home ? std::nullopt : std::optional((root / "config").string()));
    EXPECT_EQ(motion::desktop_animation_settings(), c.off) << c.what;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zarn::desktop_animations_test
