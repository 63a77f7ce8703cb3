#pragma once
// The microphone recorder: start recording into a WAV file, pause, resume, stop and get the
// recording, or cancel and leave nothing behind, with the input level metered for a live meter.
// Its logic is one state machine fed by commands (the requests, the backend's answers, a tick
// from every frame turn) under the recorder's mutex, on the UI thread. The only backend is the
// scripted microphone: without one every start fails with "recording isn't supported on this
// platform". On the frame clock a recording follows the runtime's time, which is virtual in
// headless runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "zarn-base/src/result.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/recorder/fake.h"
#include "zarn/src/recorder/meter.h"

namespace zarn {

inline constexpr std::string_view kNoMicrophoneText = "recording isn't supported on this platform";

namespace recorder_state {
struct Idle {};
struct Starting {
  uint32_t generation = 0;
};
// A recording under way: the source, the running timer and the meter.
struct Live {
  OpenedSource source;
  std::optional<double> lost_after;
  std::optional<double> stretch_start;  // clock time this stretch began; none: the timer stands
  double before = 0;                    // seconds recorded before this stretch
  uint32_t generation = 0;
  MeterState meter;
};
struct Recording {
  Live live;
};
struct Paused {
  Live live;
};
struct Interrupted {
  std::string message;
  zarn::Recording recording;  // what was saved when the microphone went away
};
struct Finished {
  zarn::Recording recording;
};
struct Failed {
  std::string message;
};
}  // namespace recorder_state
using RecorderState =
    std::variant<recorder_state::Idle, recorder_state::Starting, recorder_state::Recording, recorder_state::Paused,
                 recorder_state::Interrupted, recorder_state::Finished, recorder_state::Failed>;

namespace recorder_command {
struct Start {
  std::string path;
  bool use_frame_clock = false;
};
struct PermissionAnswer {
  uint32_t generation = 0;
  std::optional<std::string> message;
};
struct Opened {
  uint32_t generation = 0;
  Result<OpenedSource> source;
  std::optional<double> lost_after;  // the configuration's, when it opened
};
struct Tick {};
struct Pause {};
struct Resume {};
struct Stop {};
struct Cancel {};
}  // namespace recorder_command
using RecorderCommand =
    std::variant<recorder_command::Start, recorder_command::PermissionAnswer, recorder_command::Opened,
                 recorder_command::Tick, recorder_command::Pause, recorder_command::Resume, recorder_command::Stop,
                 recorder_command::Cancel>;

enum class RecorderStatusKind : uint8_t { Idle, Starting, Recording, Paused, Interrupted, Finished, Failed };

// What a recorder shows: its kind, with the message of an interrupted or failed one.
struct RecorderStatus {
  RecorderStatusKind kind = RecorderStatusKind::Idle;
  std::string message;
  bool operator==(const RecorderStatus&) const = default;
};

struct Recorder {
  std::mutex lock;  // guards everything below
  RecorderState state;
  std::string path;
  uint32_t generation = 0;
  double elapsed = 0;  // seconds recorded
  bool use_frame_clock = false;
  Levels levels;
  bool active = false;  // recording or paused
  uint64_t revision = 0;
  uint64_t reported_revision = 0;
  std::shared_ptr<const std::function<void()>> change_callback;
  std::shared_ptr<LiveValue> level_value = std::make_shared<LiveValue>();  // the normalized level
  std::optional<ScriptedMicrophone> scripted;  // none: the thread's applies
};

std::shared_ptr<Recorder> recorder_new(std::optional<ScriptedMicrophone> scripted = std::nullopt);

// Runs the command and the commands its side steps lead to; a stop answers the recording or
// why there is none.
std::optional<Result<Recording>> recorder_step(const std::shared_ptr<Recorder>& recorder, RecorderCommand command);

void recorder_start(const std::shared_ptr<Recorder>& recorder, std::string path, bool use_frame_clock);
void recorder_pause(const std::shared_ptr<Recorder>& recorder);
void recorder_resume(const std::shared_ptr<Recorder>& recorder);
Result<Recording> recorder_stop(const std::shared_ptr<Recorder>& recorder);
void recorder_cancel(const std::shared_ptr<Recorder>& recorder);

RecorderStatus recorder_status(Recorder& recorder);
// Calls the change callback when the status changed since it was last reported.
void recorder_report(Recorder& recorder);

// Once per frame turn: ticks every recorder of the thread that records on the frame clock and
// reports its changes; drops the ones nobody holds any more.
void recorder_pump();
// When a runtime is made (its frame clock starts again at 0): a recording under way goes on
// from what it has, on the new clock.
void recorder_rebase_clock();

}  // namespace zarn
