#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zarn-base/src/atomic_file.h"
#include "zarn-base/tests/temp_dir.h"

namespace zarn::atomic_file_test {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path partial_of(const fs::path& p) {
  fs::path partial = p;
  partial += ".partial-" + std::to_string(getpid());
  return partial;
}

bool only_entry(const fs::path& dir, const std::string& name) {
  int n = 0;
  bool found = false;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++n;
    found |= e.path().filename() == name;
  }
  return n == 1 && found;
}

TEST(WriteFileAtomic, WritesAndReplacesWholeFiles) {
  TempDir tmp;
  const fs::path file = tmp.path / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, "{\"a\":1}\n").ok());
  EXPECT_EQ(read_file(file), "{\"a\":1}\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A reader of the old file keeps the old bytes: the new ones arrive as another file.
  std::ifstream old_reader(file, std::ios::binary);
  ASSERT_TRUE(write_file_atomic(file, "").ok());
  EXPECT_EQ(read_file(file), "");
  std::stringstream old_bytes;
  old_bytes << old_reader.rdbuf();
  EXPECT_EQ(old_bytes.str(), "{\"a\":1}\n");
  ASSERT_TRUE(write_file_atomic(file, std::string(100000, 'x')).ok());
  EXPECT_EQ(read_file(file).size(), 100000u);
  EXPECT_TRUE(only_entry(tmp.path, "settings.json")) << "no partial file is left behind";
}

// A write that cannot finish leaves the target as it was and no partial file.
TEST(WriteFileAtomic, FailuresLoseNothing) {
  TempDir tmp;
  EXPECT_FALSE(write_file_atomic(tmp.path / "missing" / "f", "x").ok());

  // The target is a directory: the rename fails and the directory stays.
  const fs::path dir = tmp.path / "taken";
  fs::create_directories(dir / "inside");
  Status over_dir = write_file_atomic(dir, "x");
  ASSERT_FALSE(over_dir.ok());
  EXPECT_EQ(over_dir.error().rfind("couldn't replace " + dir.string(), 0), 0u) << over_dir.error();
  EXPECT_TRUE(fs::is_directory(dir / "inside"));
  EXPECT_FALSE(fs::exists(partial_of(dir)));

  // A link planted at the partial name is not followed: its target keeps its bytes.
  const fs::path victim = tmp.path / "victim", file = tmp.path / "f";
  { std::ofstream(victim) << "keep"; }
  { std::ofstream(file) << "old"; }
  fs::create_symlink(victim, partial_of(file));
  Status planted = write_file_atomic(file, "new");
  ASSERT_FALSE(planted.ok());
  EXPECT_EQ(planted.error().rfind("couldn't create", 0), 0u) << planted.error();
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(file), "old");
}

// Writers killed between their create and their rename leave partial files; the next write of
// the same target removes those whose writer is gone and nothing else.
TEST(WriteFileAtomic, TheNextWriteRemovesPartialsOfKilledWriters) {
  TempDir tmp;
  const fs::path file = tmp.path / "settings.json";
  std::vector<pid_t> gone;
  for (int i = 0; i < 5; ++i) {
    pid_t child = fork();
    if (child == 0) {
      // Stops where a kill -9 would leave it: after the create, before the rename.
      const fs::path partial = partial_of(file);
      std::ofstream(partial) << "half";
      _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    gone.push_back(child);
  }
  // A writer still at work, another target's partial and names that only look alike stay.
  pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(alive, 0);
  const std::vector<std::string> kept = {
      "settings.json.partial-" + std::to_string(alive), "installed.json.partial-" + std::to_string(gone[0]),
      "settings.json.partial-" + std::to_string(gone[0]) + "x", "settings.json.partial-", "settings.json.partial--1"};
  for (const std::string& name : kept) std::ofstream(tmp.path / name) << "keep";
  for (pid_t pid : gone) ASSERT_TRUE(fs::exists(tmp.path / ("settings.json.partial-" + std::to_string(pid))));

  ASSERT_TRUE(write_file_atomic(file, "{}").ok());
  EXPECT_EQ(read_file(file), "{}");
  for (pid_t pid : gone)
    EXPECT_FALSE(fs::exists(tmp.path / ("settings.json.partial-" + std::to_string(pid)))) << pid;
  for (const std::string& name : kept) EXPECT_EQ(read_file(tmp.path / name), "keep") << name;
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
}

}  // namespace
}  // namespace zarn::atomic_file_test
