/*
 * Takes encoding and file output off the calling thread by passing frames through bounded queues
 * to writer threads. PNG frames go to a pool that is started by the first of them, video frames to
 * one thread running a body the caller supplies. Each thread leaves its error text in a shared
 * cell that is read after the join. When a send finds its queue without writers, it joins both
 * kinds to learn the cause, which also empties the recorder.
 */
#include "zarn/src/tooling/record.h"

#include <algorithm>
#include <system_error>

#include "zarn-base/src/log.h"
#include "zarn-base/src/parallelism.h"
#include "zarn-base/src/thread_name.h"
#include "zarn/src/tooling/png_file.h"

namespace zarn {
namespace {

constexpr uint32_t kPngWritersWhenUnknown = 2;

// The join comes first: it makes the thread's last write to the failure visible here, so the cell
// needs no lock.
std::optional<std::string> join(WriterThread& w) {
  if (w.thread.joinable()) w.thread.join();
  return *w.failure;
}

// All threads take from copies of one receiver, so each frame goes to whichever writer is free and
// files may be finished out of order. The size is captured by value, so the threads hold no
// reference to the recorder.
void start_png_writers(FrameRecorder& r) {
  BoundedChannel<PngFrame> ch = bounded_channel<PngFrame>(kPngQueueRoom);
  PngWriters pool{std::move(ch.sender), {}};
  const uint32_t n = png_writer_count(available_parallelism());
  for (uint32_t i = 0; i < n; ++i) {
    pool.threads.push_back(writer_thread_start(
        [frames = ch.receiver, w = r.width, h = r.height]() mutable {
          Status s = png_writer_main(frames, w, h);
          frames.leave();
          return s;
        },
        "PNG writer panicked", nullptr));
  }
  r.png = std::move(pool);
}

}  // namespace

// After an explicit join both writers are already gone from the recorder, and this does nothing
// more.
FrameRecorder::~FrameRecorder() { frame_recorder_finish(*this); }

WriterThread writer_thread_start(std::function<Status()> body, std::string panicked,
                                 const char* name) {
  Result<WriterThread> w = writer_thread_try_start(std::move(body), std::move(panicked), name);
  if (!w) fatal("failed to spawn thread");
  return std::move(*w);
}

Result<WriterThread> writer_thread_try_start(std::function<Status()> body, std::string panicked,
                                             const char* name) {
  WriterThread w;
  try {
    // The thread owns a share of the failure cell, so the WriterThread may be moved or detached
    // while it runs. `name` is captured as a bare pointer and must stay valid until the thread has
    // used it, as a string literal does.
    w.thread = std::thread(
        [failure = w.failure, body = std::move(body), panicked = std::move(panicked), name] {
          if (name) set_current_thread_name(name);
          // An exception leaving a thread's function would terminate the process, so it is turned
          // into a failure text.
          try {
            if (Status s = body(); !s) *failure = s.error();
          } catch (...) {
            *failure = panicked;
          }
        });
  } catch (const std::system_error& e) {
    return error(e.what());
  }
  return w;
}

// A count of 0 is treated as unknown: 0 gives 2 writers, 1 gives 1, and 8 is cut to 4.
uint32_t png_writer_count(std::optional<uint32_t> parallelism) {
  if (!parallelism || *parallelism == 0) return kPngWritersWhenUnknown;
  return std::min(*parallelism, kMaxPngWriters);
}

Status png_writer_main(BoundedReceiver<PngFrame>& frames, uint32_t width, uint32_t height) {
  while (std::optional<PngFrame> f = frames.receive()) {
    if (Status s = write_png_file(f->path, width, height, std::move(f->pixels)); !s) return s;
  }
  return {};
}

Status video_writer_start(FrameRecorder& r, std::string path, VideoWriterBody body) {
  BoundedChannel<FrameBytes> ch = bounded_channel<FrameBytes>(kVideoQueueRoom);
  Result<WriterThread> t = writer_thread_try_start(
      [frames = std::move(ch.receiver), body = std::move(body)]() mutable {
        Status s = body(frames);
        frames.leave();
        return s;
      },
      "video writer panicked", "zarn-video");
  // Checked before the old writer is touched, so a failed start leaves that writer in place.
  if (!t) return error(t.error());
  // A writer already there is closed and left to finish on its own.
  if (r.video) {
    r.video->sender.close();
    // Assigning over a thread that is still joinable would terminate the process, hence the detach
    // before the replacement.
    r.video->thread.thread.detach();
  }
  r.video = VideoWriter{std::move(ch.sender), std::move(*t), std::move(path)};
  return {};
}

Status send_frame_to_png_writers(FrameRecorder& r, std::string path, FrameBytes pixels) {
  if (!r.png) start_png_writers(r);
  if (r.png->sender.send(PngFrame{std::move(path), std::move(pixels)})) return {};
  // The join empties `png`, so a later frame would start a new pool.
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  if (!joined) return error(joined.error());
  return error("PNG writers disconnected");
}

Status send_frame_to_video_writer(FrameRecorder& r, FrameBytes pixels) {
  if (!r.video) return {};
  if (r.video->sender.send(std::move(pixels))) return {};
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  if (!joined) return error(joined.error());
  return error("video writer disconnected");
}

Result<std::optional<std::string>> join_frame_writers(FrameRecorder& r) {
  // The writers are moved out of the recorder first, so a second call finds nothing to join and
  // succeeds without a path.
  std::optional<PngWriters> png = std::exchange(r.png, std::nullopt);
  std::optional<VideoWriter> video = std::exchange(r.video, std::nullopt);
  // Both queues close before anything is joined: a writer may wait on either.
  if (png) png->sender.close();
  if (video) video->sender.close();
  std::optional<std::string> png_failure;
  if (png) {
    for (WriterThread& w : png->threads)
      if (std::optional<std::string> f = join(w)) png_failure = std::move(f);
  }
  std::optional<std::string> video_failure;
  // Joined even when a PNG writer failed, because a joinable thread must not be destroyed.
  if (video) video_failure = join(video->thread);
  if (png_failure) return error(std::move(*png_failure));
  if (video_failure) return error(std::move(*video_failure));
  if (video) return std::optional<std::string>(std::move(video->path));
  return std::optional<std::string>{};
}

void frame_recorder_finish(FrameRecorder& r) {
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  if (!joined) log(joined.error());
}

}  // namespace zarn
