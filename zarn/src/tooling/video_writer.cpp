/*
 * Starts an ffmpeg child and feeds it raw frames from a bounded queue on another thread.
 * spawn_video_writer does the checks, starts the child and hands its pipe and process id to the
 * thread. video_writer_main then owns both: it writes until the queue ends or a write fails,
 * closes the pipe and waits for the exit. ignore_broken_pipes must have run before, or a write to
 * an ffmpeg that has ended would kill the process before the failure could be reported.
 */
#include "zarn/src/tooling/video_writer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/output_file.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

constexpr std::string_view kNeedsFfmpeg = "--video needs ffmpeg on PATH (Debian/Ubuntu: apt install ffmpeg)";

// Even sizes and 4:2:0 with the BT.709 matrix in TV range, as players expect of H.264 and VP9.
constexpr const char* kPadTo420 =
    "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";

std::optional<std::string> extension_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Only the last path component is searched, so the dot in "out.d/clip" does not count as an
  // extension.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!utf8_valid(ext)) return std::nullopt;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

std::vector<std::string> codec_arguments(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      // The padding filter rounds odd sides up, because 4:2:0 stores colour for blocks of two by
      // two pixels: 101x75 becomes 102x76.
      return {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-vf", kPadTo420, "-colorspace", "bt709",
              "-color_primaries", "bt709", "-color_trc", "bt709", "-movflags", "+faststart"};
    case VideoCodec::ProRes:
      // This format keeps alpha and has colour for each pixel, so odd sizes need no padding.
      return {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-vf",
              "scale=out_color_matrix=bt709:out_range=tv", "-vendor", "apl0", "-colorspace", "bt709",
              "-color_primaries", "bt709", "-color_trc", "bt709"};
    case VideoCodec::Vp9:
      return {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4",
              "-vf", kPadTo420, "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
  }
  return {};
}

// The whole buffer, retrying interrupted writes.
Status write_all(int fd, const uint8_t* at, size_t n) {
  while (n > 0) {
    // A pipe may take only part of the buffer, so the loop moves on by what was written and tries
    // the rest.
    const ssize_t w = ::write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return error(os_error_text(errno));
    if (w == 0) return error("failed to write whole buffer");
    at += w;
    n -= size_t(w);
  }
  return {};
}

}  // namespace

Result<VideoCodec> video_codec_for(const std::string& path) {
  const std::optional<std::string> ext = extension_of(path);
  // A missing extension is an empty optional, which equals none of these strings and so ends in
  // the error.
  if (ext == "mp4") return VideoCodec::H264;
  if (ext == "mov") return VideoCodec::ProRes;
  if (ext == "webm") return VideoCodec::Vp9;
  return error("--video " + path + ": use a .mp4, .mov or .webm file");
}

std::vector<std::string> ffmpeg_arguments(const std::string& path, VideoCodec codec, uint32_t width,
                                          uint32_t height, double fps) {
  // Raw video has no header, so format, size and rate must be stated before "-i". The options
  // after the input apply to the output file.
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height),
                                "-r", shortest_text(fps), "-i", "-"};
  for (std::string& a : codec_arguments(codec)) args.push_back(std::move(a));
  args.push_back(!path.empty() && path.front() == '/' ? path : "./" + path);
  return args;
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

Status spawn_video_writer(FrameRecorder& recorder, const std::string& path, double fps) {
  // The codec, the folder and the program are checked before the child starts, so these failures
  // leave no process to clean up.
  Result<VideoCodec> codec = video_codec_for(path);
  if (!codec) return error(codec.error());
  if (Status s = create_parent_folders(path); !s) return s;
  const std::optional<std::filesystem::path> ffmpeg = find_program("ffmpeg", process_search_path());
  if (!ffmpeg) return error(std::string(kNeedsFfmpeg));
  ChildCommand command{*ffmpeg, ffmpeg_arguments(path, *codec, recorder.width, recorder.height, fps), std::nullopt};
  Result<PipedChild> child = spawn_with_input(command, -1, STDERR_FILENO);
  if (!child) return error("ffmpeg: " + child.error());
  // The thread outlives this call, so the lambda holds its own copies of the child and the path.
  Status started = video_writer_start(recorder, path, [c = *child, path](BoundedReceiver<FrameBytes>& frames) {
    return video_writer_main(frames, c, path);
  });
  // Without a thread nobody else owns the child: closing the pipe ends its input, and the wait
  // collects its exit.
  if (!started) {
    ::close(child->input);
    (void)wait_child(child->pid);
  }
  return started;
}

Status video_writer_main(BoundedReceiver<FrameBytes>& frames, PipedChild child, const std::string& path) {
  std::optional<std::string> write_failure;
  while (std::optional<FrameBytes> f = frames.receive()) {
    if (Status s = write_all(child.input, f->data(), f->size()); !s) {
      write_failure = s.error();
      break;
    }
  }
  // A later send fails at once; ffmpeg sees the end of its input and finishes the file.
  frames.leave();
  ::close(child.input);
  // Waiting comes after the close, since ffmpeg reads until its input ends and would otherwise
  // never exit. It also happens after a failed write, so that the message can include the exit
  // status.
  Result<int> status = wait_child(child.pid);
  if (!status) return error("ffmpeg: " + status.error());
  if (write_failure)
    return error("ffmpeg stopped reading frames (" + *write_failure + "; " + wait_status_text(*status) +
                 "); see its message above");
  // Death by a signal counts as a failure too, not only a nonzero exit code.
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return error("ffmpeg failed writing " + path + " (" + wait_status_text(*status) + ")");
  return {};
}

}  // namespace zarn
