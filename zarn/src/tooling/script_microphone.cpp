/*
 * Turns the script's "microphone" member into a ScriptedMicrophone. script_microphone checks the
 * document's shape, then has the helpers read the source, the permissions and the tone's numbers.
 * A missing member takes its default, while a present but unusable one stops the reading at the
 * first error. Unknown members are ignored.
 */
#include "zarn/src/tooling/script_microphone.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace zarn {
namespace {

using nlohmann::json;

// A value that is not a string is dumped as JSON text, so 3 or true matches no name and shows up
// as written in the error.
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
  // is_number comes first because get<double> throws on a string or an object.
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    return error("script: microphone \"" + std::string(key) + "\" must be a number");
  return float(it->get<double>());
}

// Without "source" the microphone is a voice. "frequency" and "amplitude" are looked at only for a
// tone and "path" only for a wav, so on other sources they go unchecked.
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
    // Only the path's form is checked; the file is not opened here.
    if (path == o.end() || !path->is_string() || path->get<std::string>().empty())
      return error("script: a \"wav\" microphone source needs a \"path\"");
    return MicSource{mic_source::WavFile{path->get<std::string>()}};
  }
  return error("script: unknown microphone source " + name + "; use voice, silence, tone or wav");
}

}  // namespace

Result<std::optional<ScriptedMicrophone>> script_microphone(const json& doc) {
  // A document that is not an object counts as one without a microphone, not as an error.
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
    // Written as !(x >= 0) so that NaN is refused along with negative numbers; 0 is accepted.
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

}  // namespace zarn
