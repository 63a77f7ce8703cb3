// Removing folders without following links.
#include "zarn-base/src/remove_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace zarn::remove_tree_test {
namespace {

namespace fs = std::filesystem;

// A folder for one test; mkdtemp rewrites the XXXXXX in place, which is why the template is a
// writable string.
struct Tmp {
  fs::path path;
  Tmp() {
    std::string t = (fs::temp_directory_path() / "zb-remove-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Tmp() { fs::remove_all(path); }
};

// Makes the missing parent folders first, so a nested path can be given in one call.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(RemoveTree, LinksGoAsLinksAndTheirTargetsStay) {
  Tmp tmp;
  fs::path outside = tmp.path / "outside";
  touch(outside / "keep/deep");
  touch(outside / "file");
  fs::path doomed = tmp.path / "doomed";
  touch(doomed / "a/b/c");
  fs::create_directory_symlink(outside, doomed / "a/to-folder");
  fs::create_symlink(outside / "file", doomed / "a/b/to-file");
  // This link's target doesn't exist, so removal must not depend on resolving it.
  fs::create_symlink(tmp.path / "nowhere", doomed / "dangling");

  EXPECT_TRUE(remove_tree(doomed).ok());
  // symlink_status looks at the entry itself; a plain exists would follow a leftover link and
  // report a dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(doomed)));
  EXPECT_TRUE(fs::exists(outside / "keep/deep"));
  EXPECT_TRUE(fs::exists(outside / "file"));

  // A link named itself goes, not what it points at.
  fs::create_directory_symlink(outside, tmp.path / "link");
  EXPECT_TRUE(remove_tree(tmp.path / "link").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path / "link")));
  EXPECT_TRUE(fs::exists(outside / "keep/deep"));

  // A path that isn't there counts as removed, so the call succeeds.
  EXPECT_TRUE(remove_tree(tmp.path / "never-was").ok());
  touch(tmp.path / "plain");
  EXPECT_TRUE(remove_tree(tmp.path / "plain").ok());
  EXPECT_FALSE(fs::exists(tmp.path / "plain"));
}

}  // namespace
}  // namespace zarn::remove_tree_test
