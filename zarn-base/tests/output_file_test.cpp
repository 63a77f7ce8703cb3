/*
 * Runs the output file against the real file system: bytes written in pieces must be on disk, in
 * order, after a flush or a finish, and a failure must read as the path followed by the system's
 * message. The write calls are not checked one by one, so a failed write is read from the status
 * that finish returns.
 */
#include "zarn-base/src/output_file.h"
#include "zarn-base/tests/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zarn::output_file_test {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

std::string at(const TempDir& tmp, const std::string& rel) { return (tmp / rel).string(); }

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputFile, BufferedWritesReachTheFileInOrder) {
  TempDir tmp;
  const std::string path = at(tmp, "a/b/out.txt");
  Result<OutputFile> f = OutputFile::create_in_folders(path);
  ASSERT_TRUE(f.ok()) << f.error();
  std::string want;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    f->write(line);
    want += line;
  }
  // One 20,000-byte write follows 28,890 bytes of short lines, so a large piece must not get ahead
  // of anything still waiting.
  f->write(std::string(20000, 'z'));
  want += std::string(20000, 'z');
  ASSERT_TRUE(f->flush().ok());
  EXPECT_EQ(read_file(path), want) << "flushed";
  f->write("tail");
  ASSERT_TRUE(f->finish().ok());
  EXPECT_EQ(read_file(path), want + "tail");
  // A write after the finish is ignored, and a second finish still reports success.
  f->write("dropped");
  EXPECT_TRUE(f->finish().ok());
  EXPECT_EQ(read_file(path), want + "tail");
  // Created or truncated.
  { Result<OutputFile> again = OutputFile::create(path); }
  EXPECT_EQ(read_file(path), "");
}

TEST(OutputFile, FailuresNameThePath) {
  TempDir tmp;
  std::ofstream(at(tmp, "file")) << "x";
  // Plain create makes no folders, so the missing parent gives error 2. Below, "file" is a regular
  // file used as a folder, which gives error 20 instead.
  EXPECT_EQ(OutputFile::create(at(tmp, "none/x")).error(),
            at(tmp, "none/x") + ": No such file or directory (os error 2)");
  EXPECT_EQ(OutputFile::create_in_folders(at(tmp, "file/x")).error(),
            at(tmp, "file/x") + ": Not a directory (os error 20)");
  EXPECT_EQ(create_folders(at(tmp, "file/sub")).error(),
            at(tmp, "file/sub") + ": Not a directory (os error 20)");
  EXPECT_EQ(create_folders(at(tmp, "file")).error(),
            at(tmp, "file") + ": Not a directory (os error 20)");
  // The length is given because a bare literal would stop at the NUL and leave just "x".
  const std::string nul("x\0y", 3);
  EXPECT_EQ(OutputFile::create(nul).error(), nul + ": file name contained an unexpected NUL byte");
  EXPECT_TRUE(create_folders(at(tmp, "made/deep/er/")).ok());
  EXPECT_TRUE(fs::is_directory(at(tmp, "made/deep/er")));
  // A bare name has no folder part, so there is nothing to make and that counts as success.
  EXPECT_TRUE(create_parent_folders("no-folder.txt").ok());
}

TEST(OutputFile, AFullDeviceIsReportedAtTheFinish) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Result<OutputFile> f = OutputFile::create("/dev/full");
  ASSERT_TRUE(f.ok());
  // Opening /dev/full works and only writing to it fails, so the error has to survive until
  // finish.
  f->write("a short line\n");
  const Status done = f->finish();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "/dev/full: No space left on device (os error 28)");
}

}  // namespace
}  // namespace zarn::output_file_test
