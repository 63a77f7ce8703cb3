#include "zarn/src/tooling/script_microphone.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"

namespace zarn {
namespace {

using nlohmann::json;

Result<MicPermission> permission_named(const json& o, const char* key, MicPermission fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  const std::string name = it->is_string() ? it->get<std::string>() : it->dump();
  if (name == "granted") return MicPermission::Granted;
  if (name == "denied") return MicPermission::Denied;
  if (name == "ask") return MicPermission::Ask;
  if (name == "restricted") return MicPermission::Restricted;
  return error("script: unknown microphone " + std::string(key) + " " + name +
               "; use granted, denied, ask or restricted");
}

Result<float> number_member(const json& o, const char* key, float fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    return error("script: microphone \"" + std::string(key) + "\" must be a number");
  return float(it->get<double>());
}

Result<MicSource> source_of(const json& o) {
  auto it = o.find("source");
  const std::string name = it == o.end() ? "voice" : it->is_string() ? it->get<std::string>() : it->dump();
  if (name == "voice") return MicSource{mic_source::Voice{}};
  if (name == "silence") return MicSource{mic_source::Silence{}};
  if (name == "tone") {
    Result<float> frequency = number_member(o, "frequency", 440);
    if (!frequency) return error(frequency.error());
    Result<float> amplitude = number_member(o, "amplitude", 1);
    if (!amplitude) return error(amplitude.error());
    return MicSource{mic_source::Tone{*frequency, *amplitude}};
  }
  if (name == "wav") {
    auto path = o.find("path");
    if (path == o.end() || !path->is_string() || path->get<std::string>().empty())
      return error("script: a \"wav\" microphone source needs a \"path\"");
    return MicSource{mic_source::WavFile{path->get<std::string>()}};
  }
  return error("script: unknown microphone source " + name + "; use voice, silence, tone or wav");
}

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

Result<std::optional<ScriptedMicrophone>> script_microphone(const json& doc) {
  if (!doc.is_object()) return std::optional<ScriptedMicrophone>{};
  auto it = doc.find("microphone");
  if (it == doc.end()) return std::optional<ScriptedMicrophone>{};
  const json& o = *it;
  if (!o.is_object()) return error("script: \"microphone\" must be an object");
  ScriptedMicrophone mic;
  Result<MicSource> source = source_of(o);
  if (!source) return error(source.error());
  mic.source = std::move(*source);
  if (auto lost = o.find("lost_after"); lost != o.end()) {
    if (!lost->is_number() || !(lost->get<double>() >= 0) || !std::isfinite(lost->get<double>()))
      return error("script: microphone \"lost_after\" must be a number of seconds");
    mic.lost_after = lost->get<double>();
  }
  Result<MicPermission> permission = permission_named(o, "permission", MicPermission::Granted);
  if (!permission) return error(permission.error());
  mic.permission = *permission;
  Result<MicPermission> answer = permission_named(o, "answer", MicPermission::Granted);
  if (!answer) return error(answer.error());
  mic.answer = *answer;
  return std::optional<ScriptedMicrophone>(std::move(mic));
}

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
