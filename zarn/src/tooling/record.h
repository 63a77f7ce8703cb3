#pragma once
// The frame writers of a run: a pool of PNG writer threads fed through a bounded queue, and one
// video writer thread, so that encoding and file output never run on the frame loop. The run's
// thread is the only sender; a send waits while the queue is full. Writers end when their queue
// closes, or at their first failure; the join reports one failure for all of them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zarn-base/src/bounded_channel.h"
#include "zarn-base/src/result.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

inline constexpr size_t kPngQueueRoom = 6;
inline constexpr size_t kVideoQueueRoom = 3;
inline constexpr uint32_t kMaxPngWriters = 4;

struct PngFrame {
  std::string path;
  FrameBytes pixels;  // width × height × 4 bytes of the recorder's size
};

// A writer thread and the failure it ended with; read only after the join.
struct WriterThread {
  std::thread thread;
  std::shared_ptr<std::optional<std::string>> failure =
      std::make_shared<std::optional<std::string>>();
};

struct PngWriters {
  BoundedSender<PngFrame> sender;
  std::vector<WriterThread> threads;  // in start order
};

struct VideoWriter {
  BoundedSender<FrameBytes> sender;
  WriterThread thread;  // "zarn-video"
  std::string path;
};

// What feeds the frames of a video writer to the encoder: takes frames until the channel ends,
// then finishes the output; a failure ends it early with its text.
using VideoWriterBody = std::function<Status(BoundedReceiver<FrameBytes>&)>;

struct FrameRecorder {
  FrameRecorder(uint32_t width, uint32_t height) : width(width), height(height) {}
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;
  // Joins what is left and prints a writer failure as "zarn: …", so none is lost.
  ~FrameRecorder();

  std::optional<VideoWriter> video;
  std::optional<PngWriters> png;  // started by the first PNG frame
  uint32_t width;
  uint32_t height;
};

// Runs the body on a new thread (named, unless name is null); a body that throws ends with
// `panicked` as its failure. A thread the system cannot start is fatal here, and the system's
// text from the try.
WriterThread writer_thread_start(std::function<Status()> body, std::string panicked,
                                 const char* name);
Result<WriterThread> writer_thread_try_start(std::function<Status()> body, std::string panicked,
                                             const char* name);

// min(parallelism, 4), and 2 when the system cannot tell.
uint32_t png_writer_count(std::optional<uint32_t> parallelism);

// Starts the video writer thread with the body that feeds the encoder; a writer the recorder
// already has is closed and left to finish on its own.
Status video_writer_start(FrameRecorder& recorder, std::string path, VideoWriterBody body);

// Starts the PNG pool on first use, then queues the frame. When every writer has ended, joins
// them all and returns their failure, or "PNG writers disconnected".
Status send_frame_to_png_writers(FrameRecorder& recorder, std::string path, FrameBytes pixels);
// Without a video writer the frame is dropped. When the writer has ended, joins all writers and
// returns their failure, or "video writer disconnected".
Status send_frame_to_video_writer(FrameRecorder& recorder, FrameBytes pixels);

// Closes both queues, lets the writers finish what is queued and joins them (PNG writers in
// start order, then the video writer). The failure of the last failing PNG writer wins, then
// the video writer's; otherwise the video's path, or nothing without a video writer.
Result<std::optional<std::string>> join_frame_writers(FrameRecorder& recorder);

// join_frame_writers, printing a failure as "zarn: …" and discarding the path.
void frame_recorder_finish(FrameRecorder& recorder);

// The body of a PNG writer thread: writes every frame it takes at width × height; ends at the
// channel's end, or at the first failure with "<path>: <cause>".
Status png_writer_main(BoundedReceiver<PngFrame>& frames, uint32_t width, uint32_t height);

}  // namespace zarn
