// What a scripted run's microphone requests do: the recorder is made at the first one, and what
// it records and how it fails is said in the log.
#include "zarn/src/tooling/script_microphone.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"

namespace zarn {
namespace {

void say(std::string_view what) { log("microphone: " + std::string(what)); }

// Prints what went wrong when it happens: a start that failed, a microphone that went away.
std::shared_ptr<Recorder> recorder_for(ScriptMicrophone& mic) {
  if (mic.recorder) return mic.recorder;
  mic.recorder = recorder_new();
  std::weak_ptr<Recorder> weak = mic.recorder;
  mic.recorder->change_callback = std::make_shared<const std::function<void()>>([weak] {
    std::shared_ptr<Recorder> r = weak.lock();
    if (!r) return;
    const RecorderStatus s = recorder_status(*r);
    if (s.kind == RecorderStatusKind::Failed || s.kind == RecorderStatusKind::Interrupted) say(s.message);
  });
  return mic.recorder;
}

void stop(const std::shared_ptr<Recorder>& r) {
  Result<Recording> done = recorder_stop(r);
  if (done) {
    log(recording_written_text(*done));
  } else if (recorder_status(*r).kind != RecorderStatusKind::Failed) {
    say(done.error());  // a failed recorder said why when it failed
  }
  recorder_report(*r);
}

}  // namespace

void microphone_request(ScriptMicrophone& mic, const script_kind::Microphone& request) {
  using script_kind::MicrophoneRequest;
  const std::shared_ptr<Recorder> r = recorder_for(mic);
  switch (request.request) {
    case MicrophoneRequest::Start:
      recorder_start(r, request.path, true);  // the run's virtual clock
      break;
    case MicrophoneRequest::Pause:
      recorder_pause(r);
      break;
    case MicrophoneRequest::Resume:
      recorder_resume(r);
      break;
    case MicrophoneRequest::Stop:
      stop(r);
      return;
    case MicrophoneRequest::Cancel:
      recorder_cancel(r);
      break;
  }
  recorder_report(*r);
}

void microphone_run_end(ScriptMicrophone& mic) {
  if (!mic.recorder) return;
  const RecorderStatusKind k = recorder_status(*mic.recorder).kind;
  if (k == RecorderStatusKind::Recording || k == RecorderStatusKind::Paused || k == RecorderStatusKind::Interrupted)
    stop(mic.recorder);
}

std::string recording_written_text(const Recording& recording) {
  return "wrote " + recording.path + " (" + shortest_text(round_scaled(recording.duration, 1000.0)) + " s of audio)";
}

}  // namespace zarn
