#pragma once
// --video: the run's frames streamed as raw RGBA into an ffmpeg child, which encodes them by the
// output's extension (.mp4 H.264, .mov ProRes 4444 with alpha, .webm VP9). The "zarn-video"
// thread of the recorder feeds it; the run only waits when ffmpeg falls behind.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/result.h"
#include "zarn/src/tooling/record.h"

namespace zarn {

enum class VideoCodec : uint8_t { H264, ProRes, Vp9 };

// By the file name's extension, letters in any case; anything else is
// "--video <path>: use a .mp4, .mov or .webm file".
Result<VideoCodec> video_codec_for(const std::string& path);

// ffmpeg's arguments for frames of width × height at fps into path. A relative path goes with
// "./" in front, so that ffmpeg reads it neither as an option nor as a protocol ("a:b.mp4").
std::vector<std::string> ffmpeg_arguments(const std::string& path, VideoCodec codec, uint32_t width,
                                          uint32_t height, double fps);

// Picks the codec, makes the output's folder, starts ffmpeg (found on PATH, its errors on ours)
// and the "zarn-video" thread, and puts the writer in the recorder.
Status spawn_video_writer(FrameRecorder& recorder, const std::string& path, double fps);

// The thread's body: every frame whole to ffmpeg's input, then its end of input and its exit.
Status video_writer_main(BoundedReceiver<FrameBytes>& frames, PipedChild child, const std::string& path);

// A write to a pipe whose reader ended fails with EPIPE instead of ending the process, so an
// ffmpeg that stopped early is reported. Tooling runs set this up before anything else.
void ignore_broken_pipes();

}  // namespace zarn
