#pragma once
// Video and audio players: the shared media state of an element, advanced with the clock,
// painted through its native surface, traced for the tree dump. This build has no media
// decoder: a player that needs media fails, and a failed video shows a grey placeholder.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/video/player_state.h"
#include "zarn/src/video/waker.h"

namespace zarn {

enum class MediaKind : uint8_t { Video = 0, Audio = 1 };

// What wakes a window that showed a player.
using WindowWake = Arc<const std::function<void()>>;

struct VideoPlayer {
  MediaKind kind = MediaKind::Video;
  // Serialises the support check and the frame logic of a paint. Order: frame, then state.
  std::mutex frame_lock;
  std::mutex state_lock;
  PlayerState state;
  std::mutex windows_lock;
  std::vector<std::weak_ptr<const std::function<void()>>> windows;
  FrameWaker waker;
  std::atomic<uint64_t> published_generation{0};
};

// A player registered on the calling (UI) thread, whose waker wakes every window that painted
// it, so a new generation always leads to a repaint.
Arc<VideoPlayer> video_player_new(MediaKind kind);

// The process-wide flag the windowed host sets (and nothing clears): while it is set the turn's
// poll leaves audio players alone.
void video_windowed_run_set();
bool video_windowed_run();

// This thread's media clock: 0 once the runtime is set up, then each turn's time.
std::optional<double> video_media_clock();
void video_media_clock_set(double seconds);

void videos_poll(double now);

// A paint's time: frame-clock seconds (the only form that advances a video) or an instant.
using VideoFrameTime = std::variant<double, std::chrono::steady_clock::time_point>;

struct VideoPaint {
  // -2: the surface has no player; -1: painted, without a deadline.
  int8_t marker = -2;
  uint64_t generation = 0;
  bool playing = false;
};

VideoPaint video_paint(NativeSurface& surface, const VideoFrameTime& time, const WindowWake& window);

uint64_t video_frame_key(uint64_t running, NativeSurface& surface);

struct MediaTraceState {
  std::optional<double> duration;
  // "loading", "ready", "playing", "ended" or "failed".
  std::string state;
  std::string message;  // the failure's, when failed
  double time = 0;
  std::optional<std::pair<uint32_t, uint32_t>> size;
  float rate = 1;
  MediaKind kind = MediaKind::Video;
  bool looping = false;
  bool muted = false;
};

MediaTraceState video_trace_state(VideoPlayer& player);

void video_check_supported(VideoPlayer& player);

void video_notify(VideoPlayer& player);

// The player's failure texts.
inline constexpr const char* kVideoUnsupported = "video playback isn't supported on this platform yet";
inline constexpr const char* kAudioUnsupported = "audio playback isn't supported on this platform yet";

}  // namespace zarn
