// The application's preferences file as the playground keeps its panel widths in it: where it
// lives, what a malformed file becomes, and what a save writes and leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zarn/src/playground/prefs.h"

namespace zarn::playground_prefs_test {
namespace {

namespace fs = std::filesystem;

// Checks how an application name becomes a preferences path, and how the load and save hooks treat
// the file found there. Tests that touch the path build a DirEnv first, which clears the variables
// listed here and then sets the case's own, so the result depends on nothing from the surrounding
// shell. The file tests point ZARN_PREFS_DIR at a fresh folder, put raw bytes there or let a save
// do it, and compare the file byte for byte.
const char* const kVars[] = {"ZARN_PREFS_DIR", "ZARN_DIRS_ROOT", "HOME",          "XDG_STATE_HOME",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR"};

// The directory variables of one case; the rest unset, all restored afterwards.
struct DirEnv {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  explicit DirEnv(const std::vector<std::pair<const char*, const char*>>& set) {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // empty optional keeps "was unset" apart from "was set to an empty text", so the destructor
      // can restore either.
      saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
    for (auto [k, v] : set) setenv(k, v, 1);
  }
  ~DirEnv() {
    for (auto& [k, v] : saved) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
  }
};

// The process id keeps test processes running side by side apart. Removing the folder first
// matters when one process asks for the same name again, as the malformed-file loop does: a
// leftover .1.bad would shift the numbering.
fs::path fresh_dir(const std::string& name) {
  fs::path d = fs::path(::testing::TempDir()) / ("prefs-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // next load sees all the bytes.
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(PlaygroundPrefs, TheFolderIsTheApplicationsNameMadeSafe) {
  // Spaces and dots at the ends are trimmed, and each forbidden character or tab becomes one
  // underscore: the seven after the q give seven. A name with nothing left, such as "...", falls
  // back to "app".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" My App. ", "My App"}, {"a/b:c", "a_b_c"}, {"...", "app"}, {"tab\there", "tab_here"},
      {"Zadevid ✓", "Zadevid ✓"}, {"", "app"}, {"q?\"*<>|\\", "q_______"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(app_name_folder(name), folder) << name;
}

TEST(PlaygroundPrefs, TheFileLivesWhereTheEnvironmentSays) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::optional<std::string> path;
  };
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME, while a relative ZARN_PREFS_DIR is
  // taken as it stands. Without HOME, XDG_CONFIG_HOME alone gives no path; it counts once the
  // state, data and cache variables are set too.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{"HOME", "/h"}}, "/h/.config/My App/prefs.json"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}}, "/h/.config/My App/prefs.json"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, "/c/My App/prefs.json"},
      {{{"XDG_CONFIG_HOME", "/c"}}, std::nullopt},
      {{{"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}},
       "/c/My App/prefs.json"},
      {{{"ZARN_PREFS_DIR", "rel"}, {"HOME", "/h"}}, "rel/My App/prefs.json"},
      {{{"ZARN_DIRS_ROOT", "/r"}}, "/r/config/My App/prefs.json"},
  };
  for (const Case& c : cases) {
    DirEnv env(c.env);
    auto p = prefs_file_path(" My App. ");
    EXPECT_EQ(p ? std::optional(p->string()) : std::nullopt, c.path) << (c.path ? *c.path : "none");
  }
}

TEST(PlaygroundPrefs, WidthsRoundTripAndOtherMembersSurvive) {
  const fs::path dir = fresh_dir("round");
  DirEnv env(std::vector<std::pair<const char*, const char*>>{{"ZARN_PREFS_DIR", dir.c_str()}});
  const fs::path file = dir / "Demo" / "prefs.json";
  auto [load, save] = playground_prefs_hooks("Demo");
  EXPECT_EQ(load(), std::pair(200.0f, 264.0f)) << "no file: the defaults";

  // 200.4 is near enough to the default 200 to count as unchanged, so not even a file appears.
  save(200.4f, 264);
  EXPECT_FALSE(fs::exists(file)) << "widths at their defaults write nothing";

  save(240, 264);
  EXPECT_EQ(read(file), "{\n  \"playground_sidebar_w\": 240.0\n}");
  write(file, R"({"theme": "dark", "playground_side_w": 300, "playground_sidebar_w": 240.0})");
  EXPECT_EQ(load(), std::pair(240.0f, 300.0f)) << "an integer loads as a width";

  // 264.2 counts as the default 264, so the stored 300 has to be removed, or it would load again.
  // 213.33333 is not rounded: the float is written out at double precision.
  save(213.33333f, 264.2f);
  EXPECT_EQ(read(file), "{\n  \"playground_sidebar_w\": 213.3333282470703,\n  \"theme\": \"dark\"\n}");

  write(file, R"({"playground_sidebar_w": "300"})");
  EXPECT_EQ(load().first, 200.0f) << "a text is no width";
}

TEST(PlaygroundPrefs, AMalformedFileIsMovedAsideAndTheDefaultsHold) {
  // In turn: valid JSON that is no object, an object cut short, an empty file, and two documents
  // in one file.
  for (const std::string bytes : {"[1, 2]", "{\"playground_sidebar_w\": 3", "", "{} {}"}) {
    const fs::path dir = fresh_dir("bad");
    DirEnv env(std::vector<std::pair<const char*, const char*>>{{"ZARN_PREFS_DIR", dir.c_str()}});
    const fs::path file = dir / "Demo" / "prefs.json";
    write(file, bytes);
    auto [load, save] = playground_prefs_hooks("Demo");
    EXPECT_EQ(load(), std::pair(200.0f, 264.0f)) << bytes;
    // The load itself moves the file away; no save has run yet.
    EXPECT_FALSE(fs::exists(file)) << bytes;
    EXPECT_EQ(read(fs::path(file.string() + ".1.bad")), bytes);
    save(300, 264);
    EXPECT_EQ(read(file), "{\n  \"playground_sidebar_w\": 300.0\n}") << "the next save replaces it";
  }
}

TEST(PlaygroundPrefs, EveryMalformedFileIsKeptUnderTheNextNumberWithOneLogLine) {
  const fs::path dir = fresh_dir("bad-numbers");
  DirEnv env(std::vector<std::pair<const char*, const char*>>{{"ZARN_PREFS_DIR", dir.c_str()}});
  const fs::path file = dir / "Demo" / "prefs.json";
  for (const std::string bytes : {"[1]", "[2]"}) {
    // The folder is shared by both rounds, and the load in the first has moved the file away, so
    // this write creates it anew and the second copy must take number 2.
    write(file, bytes);
    ::testing::internal::CaptureStderr();
    (void)prefs_document_load("Demo");
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    // rfind with position 0 can match only at the very start, so this tests the prefix of the
    // line.
    EXPECT_EQ(logged.rfind("zarn: the preferences in " + file.string(), 0), 0u) << logged;
  }
  EXPECT_EQ(read(fs::path(file.string() + ".1.bad")), "[1]");
  EXPECT_EQ(read(fs::path(file.string() + ".2.bad")), "[2]");
}

}  // namespace
}  // namespace zarn::playground_prefs_test
