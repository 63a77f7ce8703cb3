#pragma once
// The media state of one video or audio element and the reducer that moves it: the playback
// commands this system issues (0-7) and the interface a playback back end feeds it through
// (8-19). Each command returns the events its caller acts on.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zarn {

struct MediaMetadata {
  double duration = 0;
  // Seconds a frame.
  double frame_interval = 0;
  std::optional<std::pair<uint32_t, uint32_t>> video_size;
  // The back end's own value, kept as it came.
  float value = 0;
};

struct PlaybackAnchor {
  double time = 0;  // monotonic seconds
  double position = 0;
};

struct PlaybackReady {};
struct PlaybackPlaying {
  std::optional<PlaybackAnchor> anchor;
};
struct PlaybackEnded {};
struct PlaybackFailed {
  std::string message;
  bool reported = false;
};
using Playback = std::variant<PlaybackReady, PlaybackPlaying, PlaybackEnded, PlaybackFailed>;

// What a back end's load remembers: an instant, the output level and the muted flag it set.
struct LoadMemory {
  double instant = 0;
  float level = 1.0f;
  bool flag = false;
};

struct RememberedSeek {
  double target = 0;
  // Absent for a seek marked same-frame, and for the seek of a looping restart.
  std::optional<double> instant;
  bool same_frame = false;
};

struct PlayerState {
  std::optional<double> pending_seek;
  std::optional<double> duration;
  std::optional<MediaMetadata> metadata;
  Playback playback = PlaybackReady{};
  double position = 0;
  std::optional<uint64_t> shown_frame;
  uint64_t frame_changes = 0;
  uint64_t generation = 0;
  std::optional<std::pair<uint32_t, uint32_t>> size;
  float rate = 1.0f;
  bool looping = false;
  bool muted = false;
  float level = 1.0f;
  // The back end's load: 5 while starting, 0, 1 and 6 while running, 2 idle, 3 requested,
  // 4 stopped.
  uint8_t load_state = 2;
  LoadMemory starting;
  LoadMemory running;
  std::optional<RememberedSeek> seek;
  std::optional<float> last_speed;
  std::optional<double> last_frame_time;
  uint32_t request_number = 0;
  std::optional<double> last_requested;
  bool no_seek = false;
};

struct PlayerEvent {
  uint8_t code = 0;
  uint32_t number = 0;
  double value = 0;
  friend bool operator==(const PlayerEvent&, const PlayerEvent&) = default;
};

enum : uint8_t {
  kEventError = 0,
  kEventRequest = 1,
  kEventAnswered = 2,
  kEventContinue = 3,
  kEventStopped = 4,
  kEventReady = 5,
  kEventNeedsMetadata = 6,
  kEventMuted = 7,
  kEventLevel = 8,
  kEventSeek = 9,
  kEventSpeed = 10,
  kEventRestart = 11,
};

struct CmdPlay {};
struct CmdPause {};
struct CmdSeek { double seconds = 0; };
struct CmdSetRate { float rate = 1; };
struct CmdLoaded { std::variant<MediaMetadata, std::string> result; };
struct CmdFail { std::string text; };
struct CmdTick { double now = 0; };
struct CmdTakeError {};
struct CmdRequestAtPosition {};
struct CmdRequestStart {};
struct CmdAnswer { uint32_t number = 0; std::variant<MediaMetadata, std::string> result; };
struct CmdContinue {};
struct CmdStartLoad { double instant = 0; };
struct CheckReady {};
struct CmdCheck { double instant = 0; std::optional<std::variant<CheckReady, std::string>> result; };
struct CmdOutputSync { double instant = 0; };
struct CmdFrameShown { double time = 0; };
struct CmdTimeReport { double time = 0; std::optional<double> frame_time; bool flag = false; };
struct CmdExpireSeek { double instant = 0; };
struct CmdStop {};
struct CmdSuspend {};

// The variant's index is the command's kind byte.
using PlayerCommand = std::variant<CmdPlay, CmdPause, CmdSeek, CmdSetRate, CmdLoaded, CmdFail, CmdTick, CmdTakeError,
                                   CmdRequestAtPosition, CmdRequestStart, CmdAnswer, CmdContinue, CmdStartLoad,
                                   CmdCheck, CmdOutputSync, CmdFrameShown, CmdTimeReport, CmdExpireSeek, CmdStop,
                                   CmdSuspend>;

std::vector<PlayerEvent> video_state_apply(PlayerState& state, const PlayerCommand& command);

// Fails the playback with the message, unless it failed already (the first message stays).
void player_set_error(PlayerState& state, std::string message);

bool player_failed(const PlayerState& state);
bool player_playing(const PlayerState& state);

// The frame shown at a position: clamp(floor(position / interval + 1e-6), 0, count - 1) with
// count = max(round(duration / interval), 1); not-a-number gives 0.
uint64_t video_frame_index(const MediaMetadata& metadata, double position);

}  // namespace zarn
