/*
 * Lays out temporary font trees and fake fc-list and fc-match scripts, then checks which font
 * files discovery reports, under which keys and in which order, and which monospace font is
 * matched. Fake programs are reached through PATH, which belongs to the whole process, so the
 * sandbox saves it, tests overwrite it, and the sandbox's destructor puts it back. Tests that
 * share a process must therefore run one after another. The last two tests use the machine's real
 * fonts and programs and depend on that restoring.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "zarn/src/text/font_discovery.h"

namespace zarn::text_discovery_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A temporary directory with helpers to lay out font trees and fake programs.
struct Sandbox {
  fs::path root;
  std::string saved_path;
  Sandbox() {
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that
    // outlives the call.
    std::string tmpl = (fs::temp_directory_path() / "zarn-fonts-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    // Copied into a string at once, because a later setenv may invalidate the pointer getenv
    // returned.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  ~Sandbox() {
    setenv("PATH", saved_path.c_str(), 1);
    // remove_all deletes symbolic links without following them, so a sandbox holding a directory
    // cycle is still removed in finite time.
    fs::remove_all(root);
  }
  fs::path file(const std::string& rel) {
    fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  // A program on PATH that prints `out` and exits with `status` (optionally sleeping first).
  void program(const std::string& name, const std::string& out, int status = 0, const char* sleep = nullptr) {
    // The text goes between single quotes in the script, so it may hold newlines but no single
    // quote. printf '%s' adds no newline of its own, which lets the parsing cases control the
    // exact ending.
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    fs::path p = bin / name;
    std::ofstream f(p);
    f << "#!/bin/sh\n";
    if (sleep) f << "sleep " << sleep << "\n";
    f << "printf '%s' '" << out << "'\nexit " << status << "\n";
    // The script must be complete on disk and no longer open for writing before it is run; Linux
    // refuses to execute a file that a process still has open for writing.
    f.close();
    fs::permissions(p, fs::perms::owner_all);
    // This replaces PATH, so a test that wants another value has to set it after calling
    // program().
    only_sandbox_path();
  }
  // The sandbox's bin comes first so that its fakes hide the installed programs; the system
  // directories stay behind it for commands the scripts call, such as sleep.
  void only_sandbox_path() { setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1); }
};

TEST(FontDiscovery, StartDirectories) {
  struct Case {
    FontDirsEnv env;
    std::vector<std::string> dirs;
  };
  // Unset and empty differ. An unset third value falls back to the two /usr directories, while an
  // empty one adds none. An empty second value still replaces /h/.local/share and yields the
  // relative "fonts". In "/a::/b" the empty piece is skipped, and a list with the byte 0xff, which
  // is never valid UTF-8, counts as unset.
  const Case cases[] = {
      {{"/h", std::nullopt, std::nullopt},
       {"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}},
      {{"/h", "/data", "/a::/b"}, {"/data/fonts", "/h/.fonts", "/a/fonts", "/b/fonts"}},
      {{std::nullopt, std::nullopt, ""}, {}},
      {{std::nullopt, "", "/x"}, {"fonts", "/x/fonts"}},
      {{"/h", std::nullopt, "/s\xff"}, {"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}},
  };
  for (const Case& c : cases) EXPECT_EQ(font_start_dirs(c.env), c.dirs);
}

TEST(FontDiscovery, FileKeys) {
  struct Case {
    const char* path;
    std::optional<std::string> key;
  };
  // The key is the last path component in lower case, without its spaces and the dot before the
  // extension; hyphens and underscores stay. Lowering reaches beyond ASCII, as É shows, and a
  // trailing "/." is ignored. Other extensions give no key.
  const Case cases[] = {
      {"/usr/share/fonts/DejaVu Sans Mono.ttf", "dejavusansmonottf"},
      {"/f/NotoSans-Regular.TTF", "notosans-regularttf"},
      {"/f/a_b.otc", "a_botc"},
      {"/f/x.woff", std::nullopt},
      {"/f/x.pfb", std::nullopt},
      {"/f/.ttf", "ttf"},
      {"/f/abc.ttf/.", "abcttf"},
      {"/f/..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/f/ÉCOLE.OTF", "écoleotf"},
  };
  for (const Case& c : cases) EXPECT_EQ(font_file_key(c.path), c.key) << c.path;
}

TEST(FontDiscovery, PathIdentityAndOrder) {
  EXPECT_EQ(path_identity("/a//b/./c/"), path_identity("/a/b/c"));
  // ".." is kept, not folded away: if /a/b is a symbolic link, /a/b/../c can be a different file
  // from /a/c.
  EXPECT_NE(path_identity("/a/b/../c"), path_identity("/a/c"));
  EXPECT_TRUE(path_less("/a/b", "/a/b/c"));
  EXPECT_TRUE(path_less("/a/b/z", "/a/bb"));  // component by component, not byte by byte
}

TEST(FontDiscovery, WalksTreesOnceAndAddsFcList) {
  Sandbox sb;
  sb.file("home/.fonts/User.ttf");
  sb.file("sys/fonts/truetype/A.ttf");
  sb.file("sys/fonts/truetype/readme.txt");
  sb.file("sys/fonts/opentype/B.otf");
  sb.file("other/C.ttc");
  fs::create_directory_symlink(sb.root / "sys/fonts/truetype", sb.root / "sys/fonts/link");
  // One path the walk also finds, one that only fc-list knows, and one whose extension is not a
  // font's and so must be dropped.
  const std::string listed = (sb.root / "sys/fonts/truetype/A.ttf").string() + "\n" + (sb.root / "other/C.ttc").string() +
                             "\n" + (sb.root / "other/notes.txt").string() + "\n";
  sb.program("fc-list", listed);

  // The trailing slash must not make the walk's path to A.ttf count as different from the one
  // fc-list prints.
  FontDirsEnv env{(sb.root / "home").string(), std::nullopt, (sb.root / "sys").string() + "/"};
  auto files = discover_font_files(env, 2000ms);
  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  // A.ttf from the walk and again through the link's other path; fc-list's copy of the
  // walk's path is not repeated; C comes only through fc-list.
  size_t a_paths = 0;
  std::set<std::string> ids;
  for (const auto& f : files) {
    ids.insert(path_identity(f.path));
    if (f.key == "attf") ++a_paths;
  }
  EXPECT_EQ(ids.size(), files.size()) << "no path is listed twice";
  EXPECT_EQ(a_paths, 2u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "userttf"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "botf"), keys.end());
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.back().key, "cttc") << "fc-list entries come after the walk";
  // The user directory is read last.
  size_t user = 0, sys = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].key == "userttf") user = i;
    if (files[i].key == "botf") sys = i;
  }
  // font_start_dirs names the home directories ahead of the system ones, yet their files come out
  // after them here.
  EXPECT_GT(user, sys);
}

TEST(FontDiscovery, DirectoryCycleEndsTheWalk) {
  Sandbox sb;
  sb.file("sys/fonts/A.ttf");
  // The link leads back to the directory that holds it, so up, up/up and so on are new paths to
  // the same place, and comparing paths alone would never end the walk.
  fs::create_directory_symlink(sb.root / "sys/fonts", sb.root / "sys/fonts/up");
  // No bin directory was made, so fc-list is not found and the count below comes from the walk
  // alone.
  setenv("PATH", (sb.root / "bin").string().c_str(), 1);
  FontDirsEnv env{std::nullopt, std::nullopt, (sb.root / "sys").string()};
  auto files = discover_font_files(env, 2000ms);
  // Every directory read holds one A.ttf under its own path; the walk ends (the system's
  // link limit or the 4,097-directory bound, whichever comes first).
  EXPECT_GE(files.size(), 2u);
  EXPECT_LE(files.size(), 4097u);
}

TEST(FontDiscovery, FcListFailuresAreNotFatal) {
  Sandbox sb;
  sb.file("sys/fonts/A.ttf");
  FontDirsEnv env{std::nullopt, std::nullopt, (sb.root / "sys").string()};
  sb.only_sandbox_path();
  setenv("PATH", (sb.root / "bin").string().c_str(), 1);  // no fc-list at all
  EXPECT_EQ(discover_font_files(env, 2000ms).size(), 1u);

  sb.program("fc-list", (sb.root / "x/Z.ttf").string() + "\n", 1);  // failing: output not used
  EXPECT_EQ(discover_font_files(env, 2000ms).size(), 1u);

  sb.program("fc-list", (sb.root / "x/Z.ttf").string() + "\n", 0, "5");  // hung: killed at the limit
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(discover_font_files(env, 300ms).size(), 1u);
  // Finishing under 3 s shows that the script's 5 s sleep was not waited out. That sleep is a
  // child of the shell and shares its standard output, so ending the shell alone would not close
  // the output.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

// Writes an executable shell script.
void script(const fs::path& p, const std::string& body) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

TEST(FontDiscovery, ProgramsComeOnlyFromAbsolutePathEntries) {
  Sandbox sb;
  sb.file("sys/fonts/A.ttf");
  // Shows that a planted copy ran even if its output was then thrown away.
  const fs::path marker = sb.root / "planted-ran";
  const std::string planted_font = (sb.root / "planted/Planted.ttf").string();
  // Copies in the working directory and in a directory below it: an empty, "." or relative
  // PATH entry would run them.
  for (const fs::path& dir : {sb.root, sb.root / "rel"}) {
    script(dir / "fc-list", "touch '" + marker.string() + "'; echo '" + planted_font + "'");
    script(dir / "fc-match", "touch '" + marker.string() + "'; printf 'Planted\\n" + planted_font + "'");
  }
  char saved_cwd[4096];
  ASSERT_TRUE(getcwd(saved_cwd, sizeof saved_cwd));
  // Empty, "." and relative PATH entries are resolved against the working directory, so the
  // planted copies can be reached only from here.
  ASSERT_EQ(chdir(sb.root.c_str()), 0);
  FontDirsEnv env{std::nullopt, std::nullopt, (sb.root / "sys").string()};
  for (const char* path : {":/usr/bin", ".:/usr/bin", "rel:/usr/bin", "/usr/bin::", "", ":", "./rel"}) {
    setenv("PATH", path, 1);
    auto files = discover_font_files(env, kFontProgramLimit);
    for (const auto& f : files) EXPECT_NE(f.path, planted_font) << path;
    auto monospace = match_monospace(kFontProgramLimit);
    // The system's own fc-match answers where /usr/bin is searched.
    EXPECT_EQ(monospace.has_value(), std::string_view(path).find("/usr/bin") != std::string_view::npos) << path;
    if (monospace) {
      EXPECT_NE(monospace->family, "Planted") << path;
    }
    EXPECT_FALSE(fs::exists(marker)) << path;
    // Clears the evidence so that each PATH value is judged by itself.
    fs::remove(marker);
  }
  // The working directory is process-wide too, and it has to be left before the sandbox deletes
  // it.
  ASSERT_EQ(chdir(saved_cwd), 0);
}

TEST(FontDiscovery, FcListThatClosesItsOutputIsStillBounded) {
  Sandbox sb;
  sb.file("sys/fonts/A.ttf");
  // Closing standard output early must not turn the wait for its exit into an unbounded one.
  script(sb.root / "bin/fc-list", "echo '" + (sb.root / "x/Z.ttf").string() + "'; exec >&-; sleep 30");
  sb.only_sandbox_path();
  FontDirsEnv env{std::nullopt, std::nullopt, (sb.root / "sys").string()};
  // The Z.ttf line and the end of the output arrive early, but the script sleeps for 30 s and has
  // not exited at 300 ms, so just the walked file remains.
  auto files = discover_font_files(env, 300ms);
  ASSERT_EQ(files.size(), 1u) << "a late fc-list's output is not used";
  EXPECT_EQ(files[0].key, "attf");
}

TEST(FontDiscovery, FindOrdersByKeyThenPath) {
  std::vector<SystemFontFile> files = {
      {"dejavusansmonottf", "/z/DejaVuSansMono.ttf"},
      {"notosansmono-boldttf", "/b/NotoSansMono-Bold.ttf"},
      {"notosansmono-regularttf", "/a/NotoSansMono-Regular.ttf"},
      {"notosansmonodejavusansmonottf", "/c/both.ttf"},
      {"otherttf", "/o.ttf"},
  };
  const std::string_view keys[] = {"notosansmono", "dejavusansmono"};
  // Files are grouped by the first searched key they match, and within a group the path decides:
  // /a's Regular precedes /b's Bold although "bold" sorts before "regular". both.ttf matches both
  // keys and is listed once, in the first group.
  EXPECT_EQ(find_font_files(files, keys),
            (std::vector<std::string>{"/a/NotoSansMono-Regular.ttf", "/b/NotoSansMono-Bold.ttf", "/c/both.ttf",
                                      "/z/DejaVuSansMono.ttf"}));
  const std::string_view empty_key[] = {""};
  // An empty key matches every file, whereas an empty list of keys matches none.
  EXPECT_EQ(find_font_files(files, empty_key).size(), files.size());
  EXPECT_TRUE(find_font_files(files, {}).empty());
}

TEST(FontDiscovery, MonospaceMatchParsing) {
  struct Case {
    std::string out;
    int status;
    std::optional<std::pair<std::string, std::string>> want;
  };
  // The first line is the family and the rest, trimmed, is the path. Emptiness is judged before
  // trimming: "Fam\n" gives no match, but "Fam\n   " gives one with an empty path. An empty family
  // or a nonzero exit status also gives none.
  const Case cases[] = {
      {"DejaVu Sans Mono\n/usr/share/fonts/m.ttf", 0, std::pair{"DejaVu Sans Mono", "/usr/share/fonts/m.ttf"}},
      {"Fam\n  /p.ttf \n", 0, std::pair{"Fam", "/p.ttf"}},
      {"Fam\n", 0, std::nullopt},
      {"Fam\n   ", 0, std::pair{"Fam", ""}},
      {"no newline", 0, std::nullopt},
      {"\n/p.ttf", 0, std::nullopt},
      {"Fam\n/p.ttf", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so PATH is back to its original value before the next sandbox saves
    // it.
    Sandbox sb;
    sb.program("fc-match", c.out, c.status);
    auto m = match_monospace(2000ms);
    ASSERT_EQ(m.has_value(), c.want.has_value()) << c.out;
    if (m) {
      EXPECT_EQ(m->family, c.want->first);
      EXPECT_EQ(m->path, c.want->second);
    }
  }
  Sandbox none;
  setenv("PATH", (none.root / "bin").string().c_str(), 1);
  EXPECT_FALSE(match_monospace(2000ms).has_value());
}

TEST(FontDiscovery, RealFcMatchFindsAFile) {
  // This machine has fontconfig and DejaVu installed.
  auto m = match_monospace(kFontProgramLimit);
  ASSERT_TRUE(m.has_value());
  EXPECT_FALSE(m->family.empty());
  EXPECT_TRUE(fs::exists(m->path));
}

// Started early on a worker, the process-wide answers are what computing them here gives, and
// a second start makes nothing new.
TEST(FontDiscovery, AnswersStartedAheadAreTheOnesComputedInPlace) {
  // No Sandbox may be alive here: a PATH that changed between this start and the computation below
  // could make the two answers differ.
  system_font_discovery_start();
  system_font_discovery_start();
  const std::vector<SystemFontFile> here = discover_font_files(font_dirs_env_from_process(), kFontProgramLimit);
  const std::vector<SystemFontFile>& ahead = discover_system_font_files();
  ASSERT_EQ(ahead.size(), here.size());
  // Compared index by index, so the order has to agree as well as the set of files.
  for (size_t i = 0; i < here.size(); ++i) EXPECT_EQ(ahead[i].path, here[i].path);
  const std::optional<MonospaceMatch> match = match_monospace(kFontProgramLimit);
  ASSERT_EQ(system_monospace_match().has_value(), match.has_value());
  if (match) {
    EXPECT_EQ(system_monospace_match()->family, match->family);
    EXPECT_EQ(system_monospace_match()->path, match->path);
  }
}

}  // namespace
}  // namespace zarn::text_discovery_test
