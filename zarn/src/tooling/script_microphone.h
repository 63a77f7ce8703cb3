#pragma once
// The microphone of a scripted run. The script's "microphone" member stands a scripted
// microphone in for one ({"source": "voice"}, "silence", {"source": "tone", "frequency": 440},
// {"source": "wav", "path": "in.wav"}, with "lost_after", "permission" and "answer"); its
// "microphone" events start a recording into a WAV file on the run's clock, and
// "microphone-pause", "-resume", "-stop" and "-cancel" steer it. Without the member there is no
// microphone, and a start says so in one line; the run goes on.
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/recorder/recorder.h"
#include "zarn/src/tooling/script.h"

namespace zarn {

// The scripted microphone the script asks for; none without a "microphone" member.
Result<std::optional<ScriptedMicrophone>> script_microphone(const nlohmann::json& doc);

// The run's recorder, made at its first request. Failures and a microphone that went away print
// "zarn: microphone: …"; a stop prints "zarn: wrote PATH (S s of audio)".
struct ScriptMicrophone {
  std::shared_ptr<Recorder> recorder;
};

void microphone_request(ScriptMicrophone& mic, const script_kind::Microphone& request);

// At the end of the run a recording still under way (or interrupted) is stopped and written.
void microphone_run_end(ScriptMicrophone& mic);

// "wrote PATH (S s of audio)", logged with the "zarn: " prefix.
std::string recording_written_text(const Recording& recording);

}  // namespace zarn
