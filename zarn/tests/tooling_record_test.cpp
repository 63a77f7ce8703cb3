// The frame writers: the PNG pool, the video writer's hand-off, which failure the join reports,
// and the frame dump's file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "zarn-base/src/parallelism.h"
#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/record.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/tooling_picture_util.h"

namespace zarn::tooling_record_test {
namespace {

namespace fs = std::filesystem;
using testing::coordinate_frame;

// Starts a thread whose body ignores every queue and ends at once, with the given error text or
// with success. The join tests use it to fix each writer's outcome in advance, so what they check
// doesn't depend on timing or on files.
WriterThread ending_with(std::optional<std::string> failure) {
  return writer_thread_start(
      [failure]() -> Status {
        if (failure) return error(*failure);
        return {};
      },
      "PNG writer panicked", nullptr);
}

// A recorder whose writers have already decided how they end.
void give_writers(FrameRecorder& r, std::vector<std::optional<std::string>> png,
                  std::optional<std::optional<std::string>> video) {
  // An empty list leaves the recorder without a pool, which is a different state from a pool whose
  // writers all succeeded.
  if (!png.empty()) {
    // Only the sender is kept. The channel's other end goes with the temporary when this statement
    // finishes, which suits threads that never receive a frame.
    PngWriters pool{bounded_channel<PngFrame>(kPngQueueRoom).sender, {}};
    for (auto& f : png) pool.threads.push_back(ending_with(f));
    r.png = std::move(pool);
  }
  // The outer optional says whether there is a video writer at all, the inner one how it ended:
  // std::nullopt is no writer, F{} a writer that succeeded, and F{"ffmpeg exited"} one that
  // failed.
  if (video) {
    WriterThread t = writer_thread_start(
        [f = *video]() -> Status {
          if (f) return error(*f);
          return {};
        },
        "video writer panicked", "zarn-video");
    // The path stored here is what a join returns when the video writer ends well.
    r.video =
        VideoWriter{bounded_channel<FrameBytes>(kVideoQueueRoom).sender, std::move(t), "out.mp4"};
  }
}

// The pool follows the machine's parallelism up to four writers, and takes two when the
// parallelism isn't known.
TEST(FrameWriters, PoolSize) {
  EXPECT_EQ(png_writer_count(1), 1u);
  EXPECT_EQ(png_writer_count(3), 3u);
  EXPECT_EQ(png_writer_count(4), 4u);
  EXPECT_EQ(png_writer_count(16), 4u);
  EXPECT_EQ(png_writer_count(std::nullopt), 2u);
}

// The join looks at PNG failures before the video's, and among several PNG failures it reports the
// one furthest along the pool. That is the order of the threads in the vector, not the order in
// which they failed.
TEST(FrameWriters, WhichFailureTheJoinReports) {
  using F = std::optional<std::string>;
  struct Case {
    const char* what;
    std::vector<F> png;
    std::optional<F> video;
    // Success carries the video's path, or an empty optional when no video was written, so a good
    // run without a video is still ok().
    Result<std::optional<std::string>> result;
  };
  // In the fourth case threads 0 and 2 fail and so does the video, yet the only text reported is
  // "c.png: later", from thread 2. The video's text comes through only in the last case, where
  // both PNG writers end well.
  Case cases[] = {
      {"no writers", {}, std::nullopt, std::optional<std::string>{}},
      {"all well, no video", {F{}, F{}}, std::nullopt, std::optional<std::string>{}},
      {"all well with a video", {F{}}, F{}, std::optional<std::string>{"out.mp4"}},
      {"the later of two PNG failures",
       {F{"a.png: first"}, F{}, F{"c.png: later"}, F{}},
       F{"video failed"},
       error("c.png: later")},
      {"a PNG failure hides the video's",
       {F{}, F{"b.png: disk full"}},
       F{"ffmpeg exited"},
       error("b.png: disk full")},
      {"the video's failure", {F{}, F{}}, F{"ffmpeg exited"}, error("ffmpeg exited")},
  };
  for (Case& c : cases) {
    FrameRecorder r(1, 1);
    give_writers(r, c.png, c.video);
    Result<std::optional<std::string>> got = join_frame_writers(r);
    // Both sides must agree on success first, since the lines below read either the value or the
    // error of both results.
    ASSERT_EQ(got.ok(), c.result.ok()) << c.what;
    if (got.ok())
      EXPECT_EQ(*got, *c.result) << c.what;
    else
      EXPECT_EQ(got.error(), c.result.error()) << c.what;
    // The join takes the writers out of the recorder whether they failed or not, so a failure is
    // reported once and the second join below has nothing left to report.
    EXPECT_FALSE(r.png || r.video) << "both are absent after a join";
    EXPECT_TRUE(join_frame_writers(r).ok()) << "a second join finds nothing";
  }
}

// An exception that leaves a writer's body must not end the process. It becomes an ordinary
// failure whose text is the one given when the thread was started, so "boom" doesn't appear in the
// result.
TEST(FrameWriters, AWriterThatThrowsHasPanicked) {
  FrameRecorder r(1, 1);
  PngWriters pool{bounded_channel<PngFrame>(kPngQueueRoom).sender, {}};
  pool.threads.push_back(ending_with(std::nullopt));
  pool.threads.push_back(writer_thread_start([]() -> Status { throw std::runtime_error("boom"); },
                                             "PNG writer panicked", nullptr));
  r.png = std::move(pool);
  Result<std::optional<std::string>> got = join_frame_writers(r);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "PNG writer panicked");
  give_writers(r, {}, std::nullopt);
  // This body throws an int, so catching only std::exception would not be enough to turn it into a
  // failure.
  r.video = VideoWriter{
      bounded_channel<FrameBytes>(1).sender,
      writer_thread_start([]() -> Status { throw 1; }, "video writer panicked", "zarn-video"), "v"};
  EXPECT_EQ(join_frame_writers(r).error(), "video writer panicked");
}

TEST(FrameWriters, DumpsAreWrittenWithTheirFoldersBeforeTheJoinReturns) {
  // Declared before the recorder and so destroyed after it, because the frame sent at the end of
  // the test may still be on its way to this folder when the recorder goes.
  testing::TempDir tmp;
  const RgbaPicture f = coordinate_frame(24, 16);
  FrameRecorder r(24, 16);
  // The pool is made by the first frame sent, so a run that writes no PNG starts no threads for
  // it.
  EXPECT_FALSE(r.png) << "no PNG, no pool";
  std::vector<std::string> paths;
  // The folders "deep/er" don't exist yet and the test doesn't create them, so the writers have
  // to, and several of them may try at the same moment.
  for (int i = 0; i < 20; ++i) {
    paths.push_back((tmp.path / "deep/er" / frame_file_name(uint64_t(i))).string());
    ASSERT_TRUE(send_frame_to_png_writers(r, paths.back(), f.rgba).ok());
  }
  ASSERT_TRUE(r.png);
  EXPECT_EQ(r.png->threads.size(), png_writer_count(available_parallelism()));
  // A successful send means only that the frame was handed over. The files can be relied on after
  // this join, which is why they are read below it and not in the loop.
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  ASSERT_TRUE(joined.ok()) << joined.error();
  EXPECT_EQ(*joined, std::nullopt);
  for (const std::string& p : paths) {
    std::optional<RgbaPicture> png = testing::read_png(p);
    ASSERT_TRUE(png) << p;
    EXPECT_EQ(png->rgba, f.rgba) << p;
    EXPECT_TRUE(testing::is_srgb_rgba8(p)) << p;
  }
  // A frame sent after a join starts a new pool.
  ASSERT_TRUE(send_frame_to_png_writers(r, paths[0], f.rgba).ok());
  EXPECT_TRUE(r.png);
}

TEST(FrameWriters, OnceEveryWriterHasFailedTheNextSendFailsWithTheirText) {
  testing::TempDir tmp;
  // An ordinary file stands where the path below needs a folder, so creating or opening anything
  // beneath it fails on every try, whatever the user's permissions.
  std::ofstream((tmp.path / "file").string()) << "x";
  const std::string bad = (tmp.path / "file/frame.png").string();
  const RgbaPicture f = coordinate_frame(4, 4);
  FrameRecorder r(4, 4);
  Status sent;
  // The count of sends shows how late the failure surfaces. The limit of 100 in the loop condition
  // ends the test if no send ever fails.
  int sends = 0;
  // Each writer dies at its first frame; the queue holds six more, then the send fails.
  while (sent.ok() && sends < 100) {
    sent = send_frame_to_png_writers(r, bad, f.rgba);
    ++sends;
  }
  ASSERT_FALSE(sent.ok());
  // Each writer can take one frame before it ends and the queue can hold kPngQueueRoom more, so at
  // most that many sends succeed and one more reports the failure. With four writers and six
  // places that is 4 + 6 + 1 = 11.
  EXPECT_LE(sends, int(kMaxPngWriters + kPngQueueRoom + 1));
  // The sender gets the writer's own message, with path and system error, and not just word that
  // the queue has closed.
  EXPECT_EQ(sent.error(), bad + ": Not a directory (os error 20)");
  EXPECT_FALSE(r.png) << "the failed send joined the writers";
}

TEST(FrameWriters, AFailureAtTheEndIsPrintedWhenTheRecorderGoes) {
  testing::TempDir tmp;
  std::ofstream((tmp.path / "file").string()) << "x";
  const std::string bad = (tmp.path / "file/s.png").string();
  // The inner braces in the child matter: std::exit doesn't destroy local objects, so the recorder
  // has to leave its scope first for its destructor to report. The pattern is anchored at both
  // ends, so the failure must be the only thing printed, and the exit status stays 0.
  EXPECT_EXIT(
      {
        {
          FrameRecorder r(2, 2);
          (void)send_frame_to_png_writers(r, bad, FrameBytes(16, 0));
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^zarn: .*file/s\\.png: Not a directory \\(os error 20\\)\n$");
}

TEST(FrameWriters, VideoFramesReachTheWriterInOrder) {
  FrameRecorder r(1, 1);
  // Callers may send every frame without asking whether a video is being made; with no writer the
  // send succeeds and the frame goes nowhere.
  EXPECT_TRUE(send_frame_to_video_writer(r, FrameBytes{1, 2, 3, 4}).ok())
      << "without a video writer: dropped";
  // Shared between the test and the writer thread without a lock. The test reads it only after the
  // join, when the thread has ended.
  auto seen = std::make_shared<std::vector<uint8_t>>();
  ASSERT_TRUE(video_writer_start(r, "v.mp4", [seen](BoundedReceiver<FrameBytes>& frames) -> Status {
                while (std::optional<FrameBytes> f = frames.receive()) seen->push_back((*f)[0]);
                // receive() gives an empty optional once the sending side is gone and the queue is
                // used up, so this return is reached only after the join has let go of the sender.
                return {};
              }).ok());
  for (uint8_t i = 0; i < 10; ++i)
    ASSERT_TRUE(send_frame_to_video_writer(r, FrameBytes{i, 0, 0, 0}).ok());
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(*joined, std::optional<std::string>("v.mp4"));
  EXPECT_EQ(*seen, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(send_frame_to_video_writer(r, FrameBytes(4)).ok()) << "after the join: dropped";
}

TEST(FrameWriters, AVideoWriterThatStopsFailsTheNextSend) {
  struct Case {
    std::optional<std::string> failure;
    std::string sent;
  };
  // The first writer ends with an error and its text is passed on. The second ends early but
  // without an error, so the send has to supply a text of its own.
  for (const Case& c : {Case{"ffmpeg stopped reading frames", "ffmpeg stopped reading frames"},
                        Case{std::nullopt, "video writer disconnected"}}) {
    FrameRecorder r(1, 1);
    ASSERT_TRUE(video_writer_start(r, "v.mp4", [f = c.failure](BoundedReceiver<FrameBytes>& frames) -> Status {
                  (void)frames.receive();
                  if (f) return error(*f);
                  return {};
                }).ok());
    Status s;
    // The first send may succeed, and a few more may land in the queue before the writer has
    // ended, so the test sends until one fails and gives up after 20.
    for (int i = 0; i < 20 && s.ok(); ++i) s = send_frame_to_video_writer(r, FrameBytes(4));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.sent);
  }
}

// The number is padded to four digits but not cut to them, so 10000 takes five. Up to 9999 the
// names also sort in frame order.
TEST(OutputDispatch, DumpNamesAndEveryOtherFrame) {
  EXPECT_EQ(frame_file_name(0), "frame_0000.png");
  EXPECT_EQ(frame_file_name(7), "frame_0007.png");
  EXPECT_EQ(frame_file_name(42), "frame_0042.png");
  EXPECT_EQ(frame_file_name(10000), "frame_10000.png");

  testing::TempDir tmp;
  FrameRecorder recorder(8, 8);
  OutputContext o;
  o.width = o.height = 8;
  o.out = (tmp.path / "dump").string();
  o.strip = (tmp.path / "strip.png").string();
  // File numbers count from this frame and not from 0, so frame 13 is written as frame_0003.png.
  o.first_dumped = 10;
  o.strip_gap = 2;
  // Frames 10 to 16, every third dumped; frame 16 is also the video and not the snapshot.
  for (uint64_t k = 10; k <= 16; ++k) {
    // True for k = 10, 13 and 16, which give the file numbers 0, 3 and 6.
    const bool dump = (k - 10) % 3 == 0;
    ASSERT_FALSE(dispatch_frame_outputs(
        o, recorder,
        CapturedFrame{k, dump, false, false, coordinate_frame(8, 8, uint8_t(k)).rgba}));
  }
  // The dumps are written by the pool's threads, so the folder is complete only after this join.
  ASSERT_TRUE(join_frame_writers(recorder).ok());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(*o.out))
    names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame_0000.png", "frame_0003.png", "frame_0006.png"}));
  // coordinate_frame puts its third argument in the blue channel, so 13 proves that the file holds
  // frame 13 and not merely that it has the right name.
  EXPECT_EQ(testing::pixel(*testing::read_png(*o.out + "/frame_0003.png"), 0, 0),
            (std::array<uint8_t, 4>{0, 0, 13, 255}));
  ASSERT_EQ(o.strip_tiles.size(), 3u);
  // Byte 2 is the blue of the tile's first pixel, so the last tile is frame 16.
  EXPECT_EQ(o.strip_tiles[2].rgba[2], 16) << "tiles in dump order";
}

TEST(OutputDispatch, ARegionOutsideTheFrameIsAUsageError) {
  FrameRecorder recorder(8, 8);
  OutputContext o;
  o.width = o.height = 8;
  o.strip = "strip.png";
  // Read as x, y, width and height, the region runs from 4 to 12 across a frame that is 8 wide.
  o.strip_rects = {{4, 4, 8, 1}};
  std::optional<OutputFailure> f =
      dispatch_frame_outputs(o, recorder, CapturedFrame{0, true, false, false, FrameBytes(256)});
  ASSERT_TRUE(f);
  // The usage flag marks a mistake in the arguments, and the exiting variant below turns it into
  // status 2 with the bare message on its line.
  EXPECT_TRUE(f->usage);
  EXPECT_EQ(f->message, "--crop outside the frame");
  EXPECT_EXIT(dispatch_frame_outputs_or_exit(o, recorder,
                                             CapturedFrame{0, true, false, false, FrameBytes(256)}),
              ::testing::ExitedWithCode(2), "^--crop outside the frame\n$");
}

}  // namespace
}  // namespace zarn::tooling_record_test
