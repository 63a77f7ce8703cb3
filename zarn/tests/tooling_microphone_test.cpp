// A script's microphone: the "microphone" member that stands a scripted microphone in, with its
// one-line refusals, and the microphone requests among the events.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/script_microphone.h"

namespace zarn::tooling_microphone_test {
namespace {

using nlohmann::json;

TEST(ScriptMicrophone, TheMemberConfiguresTheScriptedMicrophone) {
  // The star unwraps the Result and leaves the optional inside it. A script that is a bare array,
  // or an object without the member, therefore counts as a success that holds nothing, not as an
  // error.
  EXPECT_FALSE(*script_microphone(json::array()));
  EXPECT_FALSE(*script_microphone(json{{"events", json::array()}})) << "no member: no microphone";

  // An empty object is enough to get a microphone: the source falls back to voice, the permission
  // to granted, and no loss is scheduled.
  Result<std::optional<ScriptedMicrophone>> voice = script_microphone(json::parse(R"({"microphone": {}})"));
  ASSERT_TRUE(voice.ok() && *voice);
  EXPECT_TRUE(std::holds_alternative<mic_source::Voice>((*voice)->source));
  EXPECT_EQ((*voice)->permission, MicPermission::Granted);
  EXPECT_FALSE((*voice)->lost_after);

  // The frequency and lost_after are written as JSON integers, so number members have to accept
  // 300 and 2 as well as fractions. The permission and the answer are kept as two separate values.
  Result<std::optional<ScriptedMicrophone>> tone = script_microphone(json::parse(
      R"({"microphone": {"source": "tone", "frequency": 300, "amplitude": 0.5, "lost_after": 2,
                         "permission": "ask", "answer": "restricted"}})"));
  ASSERT_TRUE(tone.ok() && *tone) << tone.error();
  const auto* t = std::get_if<mic_source::Tone>(&(*tone)->source);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->frequency, 300);
  // An exact comparison works here because 0.5 has an exact float form.
  EXPECT_EQ(t->amplitude, 0.5f);
  EXPECT_EQ((*tone)->lost_after, 2.0);
  EXPECT_EQ((*tone)->permission, MicPermission::Ask);
  EXPECT_EQ((*tone)->answer, MicPermission::Restricted);

  Result<std::optional<ScriptedMicrophone>> wav =
      script_microphone(json::parse(R"({"microphone": {"source": "wav", "path": "in.wav"}})"));
  ASSERT_TRUE(wav.ok() && *wav);
  EXPECT_EQ(std::get<mic_source::WavFile>((*wav)->source).path, "in.wav");
}

TEST(ScriptMicrophone, AMemberItCannotUseIsRefusedInOneLine) {
  // Each document holds a single mistake, so its message can come from one check only. The last
  // one gives a number where a word belongs: the refusal has to print the 3 instead of failing on
  // its type.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"microphone": true})", "script: \"microphone\" must be an object"},
      {R"({"microphone": {"source": "radio"}})",
       "script: unknown microphone source radio; use voice, silence, tone or wav"},
      {R"({"microphone": {"source": "wav"}})", "script: a \"wav\" microphone source needs a \"path\""},
      {R"({"microphone": {"source": "tone", "frequency": "high"}})",
       "script: microphone \"frequency\" must be a number"},
      {R"({"microphone": {"lost_after": -1}})", "script: microphone \"lost_after\" must be a number of seconds"},
      {R"({"microphone": {"permission": "maybe"}})",
       "script: unknown microphone permission maybe; use granted, denied, ask or restricted"},
      {R"({"microphone": {"answer": 3}})",
       "script: unknown microphone answer 3; use granted, denied, ask or restricted"},
  };
  for (const auto& [doc, why] : cases) {
    Result<std::optional<ScriptedMicrophone>> r = script_microphone(json::parse(doc));
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(r.error(), why);
  }
}

TEST(ScriptMicrophone, RequestsAreEventsOfTheirOwnAndNotInput) {
  // The events stand out of time order on purpose: 1.5, 0.2, 0.5, 0.7, 2. The order expected below
  // holds only if parse_script sorts them by "t".
  Result<std::vector<ScriptEvent>> events = parse_script(json::parse(R"([
      {"type": "microphone-stop", "t": 1.5}, {"type": "microphone", "path": "a.wav", "t": 0.2},
      {"type": "microphone-pause", "t": 0.5}, {"type": "microphone-resume", "t": 0.7},
      {"type": "microphone-cancel", "t": 2}])"));
  ASSERT_TRUE(events.ok()) << events.error();
  using script_kind::Microphone;
  using script_kind::MicrophoneRequest;
  std::vector<MicrophoneRequest> order;
  for (const ScriptEvent& e : *events) {
    const auto* m = std::get_if<Microphone>(&e.kind);
    // A failed cast ends the test here, before the null pointer is read on the next line.
    ASSERT_TRUE(m);
    order.push_back(m->request);
    EXPECT_FALSE(script_event_is_input(e));
  }
  EXPECT_EQ(order, (std::vector<MicrophoneRequest>{MicrophoneRequest::Start, MicrophoneRequest::Pause,
                                                   MicrophoneRequest::Resume, MicrophoneRequest::Stop,
                                                   MicrophoneRequest::Cancel}));
  // The start event is second in the script but first by time, so its path is found at index 0.
  EXPECT_EQ(std::get<Microphone>((*events)[0].kind).path, "a.wav");
  EXPECT_EQ(parse_script(json::parse(R"([{"type": "microphone", "t": 0.2}])")).error(),
            "a \"microphone\" event needs a \"path\" to record to");
}

}  // namespace
}  // namespace zarn::tooling_microphone_test
