// The microphone recorder's state machine on the scripted microphone: starts, pauses and stops on
// the frame clock, the requests it refuses, answers of an earlier start, the level meter, the
// microphone going away, and the platform without a microphone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "zarn/src/recorder/recorder.h"
#include "zarn/src/video/player.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::recorder_test {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

uint32_t data_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  if (b.size() < 44) return 0;
  return uint32_t(b[40]) | uint32_t(b[41]) << 8 | uint32_t(b[42]) << 16 | uint32_t(b[43]) << 24;
}

// A test with the thread's scripted microphone set, and the frame clock at 0.
struct Mic {
  explicit Mic(std::optional<ScriptedMicrophone> config = ScriptedMicrophone{}) {
    thread_scripted_microphone() = std::move(config);
    video_media_clock_set(0);
  }
  ~Mic() { thread_scripted_microphone().reset(); }
  TempDir dir;
  std::string path(const char* name) const { return (dir.path / name).string(); }
};

// The frame turns of `seconds` on the frame clock: the clock set, then the pump.
void frames_to(double seconds) {
  video_media_clock_set(seconds);
  recorder_pump();
}

TEST(Recorder, StopAndCancelOnlyActOnARecording) {
  Mic mic;
  std::shared_ptr<Recorder> r = recorder_new();
  EXPECT_EQ(recorder_stop(r).error(), "not recording");
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Idle);
  EXPECT_EQ(r->revision, 0u) << "nothing changed";

  // Between the start and the backend's answers (only a real backend ever leaves it there).
  r->state = recorder_state::Starting{7};
  r->generation = 7;
  EXPECT_EQ(recorder_stop(r).error(), "stopped before recording started");
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Idle);

  // An answer for an earlier start is ignored.
  r->state = recorder_state::Starting{8};
  r->generation = 8;
  (void)recorder_step(r, recorder_command::PermissionAnswer{7, std::string("denied")});
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Starting);
  (void)recorder_step(r, recorder_command::Opened{7, OpenedSource{}, std::nullopt});
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Starting) << "opened for generation 7";
  recorder_cancel(r);
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Idle);
}

TEST(Recorder, APausedStretchIsLeftOutOfTheRecording) {
  Mic mic;
  std::shared_ptr<Recorder> r = recorder_new();
  int changes = 0;
  r->change_callback = std::make_shared<const std::function<void()>>([&changes] { ++changes; });
  recorder_start(r, mic.path("a.wav"), true);
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Recording);
  EXPECT_TRUE(r->active);
  EXPECT_EQ(data_bytes(mic.path("a.wav")), 0u) << "the file is there, empty, from the start";
  frames_to(0.5);
  EXPECT_EQ(changes, 1) << "reported at the pump after it started";
  frames_to(1.0);
  recorder_pause(r);
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Paused);
  frames_to(5.0);
  recorder_resume(r);
  frames_to(5.5);
  Result<Recording> done = recorder_stop(r);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, (Recording{mic.path("a.wav"), 1.5}));
  EXPECT_EQ(data_bytes(mic.path("a.wav")), 72000u * 2);
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Finished);
  EXPECT_FALSE(r->active);
  EXPECT_EQ(recorder_stop(r).error(), "not recording");

  // A new start begins a new generation, from nothing.
  const uint32_t generation = r->generation;
  recorder_start(r, mic.path("b.wav"), true);
  EXPECT_EQ(r->generation, generation + 1);
  EXPECT_EQ(r->elapsed, 0);
}

TEST(Recorder, ACancelledRecordingLeavesNoFile) {
  Mic mic;
  std::shared_ptr<Recorder> r = recorder_new();
  recorder_start(r, mic.path("c.wav"), true);
  frames_to(0.2);
  ASSERT_TRUE(fs::exists(mic.path("c.wav")));
  recorder_cancel(r);
  EXPECT_FALSE(fs::exists(mic.path("c.wav")));
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Idle);
}

TEST(Recorder, WithoutAFrameClockTimeStandsStill) {
  TempDir dir;
  const std::string path = (dir.path / "still.wav").string();
  Result<Recording> done = error("not run");
  // A thread of its own has no frame clock, unlike the test's.
  std::thread([&] {
    thread_scripted_microphone() = ScriptedMicrophone{};
    std::shared_ptr<Recorder> r = recorder_new();
    recorder_start(r, path, true);
    recorder_pump();
    done = recorder_stop(r);
  }).join();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->duration, 0);
  EXPECT_EQ(data_bytes(path), 0u);
}

TEST(Recorder, TheMicrophoneGoingAwayEndsTheRecordingWithWhatItHad) {
  ScriptedMicrophone config;
  config.lost_after = 2.0;
  Mic mic(config);
  std::shared_ptr<Recorder> r = recorder_new();
  std::vector<RecorderStatus> seen;
  std::weak_ptr<Recorder> weak = r;
  r->change_callback = std::make_shared<const std::function<void()>>([&seen, weak] {
    seen.push_back(recorder_status(*weak.lock()));
  });
  recorder_start(r, mic.path("lost.wav"), true);
  frames_to(1.0);
  frames_to(2.5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back(), (RecorderStatus{RecorderStatusKind::Interrupted, "the microphone went away"}));
  EXPECT_EQ(data_bytes(mic.path("lost.wav")), 96000u * 2);
  Result<Recording> done = recorder_stop(r);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->duration, 2.0);
  EXPECT_EQ(recorder_status(*r).kind, RecorderStatusKind::Finished);
}

TEST(Recorder, TheMeterFollowsTheInputAndRestsWhenPaused) {
  ScriptedMicrophone tone;
  tone.source = mic_source::Tone{1000, 1};
  Mic mic(tone);
  std::shared_ptr<Recorder> r = recorder_new();
  LiveReadCache cache;
  auto level = [&] {
    std::optional<LivePayload> p = live_value_get(*r->level_value, cache);
    return p ? *std::static_pointer_cast<const float>(p->ref) : -1.0f;
  };
  recorder_start(r, mic.path("m.wav"), true);
  EXPECT_EQ(level(), 0.0f) << "reset at the start";
  frames_to(0.5);
  // A full-scale sine: its mean square is 1/2 (-3 dB), its peak 0 dB.
  EXPECT_NEAR(r->levels.average_db, -3.0103, 0.01);
  EXPECT_NEAR(r->levels.peak_db, 0, 0.01);
  EXPECT_NEAR(level(), (-3.0103 + 60) / 60, 0.001);
  recorder_pause(r);
  EXPECT_EQ(r->levels, Levels{});
  EXPECT_EQ(level(), 0.0f);

  // The held peak falls 20 dB a second once the input goes quiet.
  OpenedSource quiet_after{WavSamples{}, 100};
  auto list = std::make_shared<std::vector<float>>(200, 0.0f);
  (*list)[0] = 1;
  quiet_after.source = WavSamples{list, 100};
  MeterState m;
  Levels l = meter_run(m, quiet_after, 0.011);
  EXPECT_EQ(l.peak_db, 0);
  l = meter_run(m, quiet_after, 1.01);
  EXPECT_NEAR(l.peak_db, -20, 1e-3);
  EXPECT_EQ(meter_run(m, OpenedSource{mic_source::Silence{}, 48000}, 0).average_db, l.average_db)
      << "no whole window: nothing new";
}

TEST(Recorder, StartsFailWithoutAMicrophoneOrWithoutPermission) {
  Mic none(std::nullopt);
  std::shared_ptr<Recorder> r = recorder_new();
  recorder_start(r, none.path("n.wav"), true);
  EXPECT_EQ(recorder_status(*r), (RecorderStatus{RecorderStatusKind::Failed, "recording isn't supported on this platform"}));
  EXPECT_EQ(recorder_stop(r).error(), "recording isn't supported on this platform");
  EXPECT_FALSE(fs::exists(none.path("n.wav")));

  // A recorder's own microphone stands in for the thread's.
  ScriptedMicrophone denied;
  denied.permission = MicPermission::Ask;
  denied.answer = MicPermission::Denied;
  std::shared_ptr<Recorder> own = recorder_new(denied);
  recorder_start(own, none.path("d.wav"), false);
  EXPECT_EQ(recorder_status(*own).message, std::string(kMicDeniedText));
  EXPECT_EQ(own->scripted->permission, MicPermission::Denied) << "the ask was answered once";
  own->scripted->permission = MicPermission::Granted;
  recorder_start(own, none.path("d.wav"), false);
  EXPECT_EQ(recorder_status(*own).kind, RecorderStatusKind::Recording) << "a new start after a failure";
  EXPECT_TRUE(recorder_stop(own).ok());
}

TEST(Recorder, ANewRuntimeCarriesARecordingOnFromItsClockAtZero) {
  Mic mic;
  std::shared_ptr<Recorder> r = recorder_new();
  frames_to(3.0);
  recorder_start(r, mic.path("re.wav"), true);
  frames_to(4.0);
  recorder_rebase_clock();
  frames_to(0.5);  // the new runtime's frame clock starts again
  Result<Recording> done = recorder_stop(r);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->duration, 1.5);
}

}  // namespace
}  // namespace zarn::recorder_test
