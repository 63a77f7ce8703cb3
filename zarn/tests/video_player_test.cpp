/*
 * Exercises the player's state machine and the functions that drive whole players. The first group
 * applies commands to a plain PlayerState through video_state_apply, with no lock or surface, and
 * checks the fields that change and the events each call returns. The second group makes players
 * with video_player_new, mostly held by a surface, and advances them through video_paint or
 * videos_poll at clock values the tests pick. State lives on between calls, so the order of
 * commands is part of what each test checks. A test that applies commands to a whole player's
 * state takes its state_lock first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/native_surface/surface.h"
#include "zarn/src/video/player.h"

namespace zarn::video_player_test {
namespace {

// The default interval of 0.04 s stands for 25 frames a second, and the fixed 640 by 360 is the
// size the load checks look for.
MediaMetadata meta(double duration, double interval = 0.04) { return {duration, interval, std::pair{640u, 360u}, 0}; }

// Loads through the command instead of setting fields, so whatever a load changes is in place.
// Tests that count generations therefore take their base value afterwards and compare against it.
PlayerState with_metadata(double duration) {
  PlayerState s;
  video_state_apply(s, CmdLoaded{meta(duration)});
  return s;
}

TEST(VideoState, PlaybackCommands) {
  PlayerState s;
  video_state_apply(s, CmdPlay{});
  EXPECT_TRUE(player_playing(s));
  video_state_apply(s, CmdPause{});
  // A pause lands in PlaybackReady, the same alternative that a seek from the end gives in the
  // next test.
  EXPECT_TRUE(std::holds_alternative<PlaybackReady>(s.playback));
  // Seeks are clamped to 0 and to a known duration.
  const struct {
    // An empty duration means that no metadata is loaded, so only the lower bound applies. NaN and
    // infinity still become 0, because neither can be held as a time.
    std::optional<double> duration;
    double to, position;
  } seeks[] = {{{}, -3, 0}, {10.0, 12, 10}, {{}, NAN, 0}, {{}, INFINITY, 0}, {10.0, 2.5, 2.5}};
  for (const auto& c : seeks) {
    PlayerState t = c.duration ? with_metadata(*c.duration) : PlayerState{};
    video_state_apply(t, CmdSeek{c.to});
    EXPECT_EQ(t.position, c.position) << c.to;
    // The pending seek holds the clamped time too, not the requested one: a seek to 12 in a 10 s
    // video leaves 10 in both fields.
    EXPECT_EQ(t.pending_seek, c.position) << c.to;
  }
  // Metadata clamps what came before it and raises the generation.
  PlayerState m;
  // With no duration known yet, 30 is accepted as it is; the load of an 8 s video then pulls both
  // the position and the pending seek down to 8.
  video_state_apply(m, CmdSeek{30});
  // Taken after the seek, so that the difference checked below belongs to the load alone.
  const uint64_t g = m.generation;
  video_state_apply(m, CmdLoaded{meta(8)});
  EXPECT_EQ(m.position, 8);
  EXPECT_EQ(m.pending_seek, 8);
  EXPECT_EQ(m.generation, g + 1);
  EXPECT_EQ(m.size, (std::pair{640u, 360u}));
}

TEST(VideoState, TicksAdvanceLoopAndEnd) {
  PlayerState s = with_metadata(10);
  video_state_apply(s, CmdSeek{1.0});
  video_state_apply(s, CmdSetRate{2});
  video_state_apply(s, CmdPlay{});
  // The first tick after play only sets the clock's anchor, so the position stays at 1.0. The next
  // one is 0.5 s later, and at rate 2 that adds 1.0.
  video_state_apply(s, CmdTick{100.0});
  EXPECT_EQ(s.position, 1.0);
  video_state_apply(s, CmdTick{100.5});
  EXPECT_EQ(s.position, 2.0);
  // A clock that runs back re-anchors where the position is.
  video_state_apply(s, CmdTick{99.0});
  EXPECT_EQ(s.position, 2.0);
  // Measured from the new anchor of 99.0: 0.25 s at rate 2 adds 0.5. Had the anchor stayed at
  // 100.5, this tick too would count as running back.
  video_state_apply(s, CmdTick{99.25});
  EXPECT_EQ(s.position, 2.5);

  PlayerState loop = with_metadata(4);
  loop.looping = true;
  video_state_apply(loop, CmdPlay{});
  video_state_apply(loop, CmdTick{0});
  // One tick may span several loops: 9.5 s in a 4 s video is two whole rounds and 1.5 s more, and
  // playback goes on.
  video_state_apply(loop, CmdTick{9.5});
  EXPECT_DOUBLE_EQ(loop.position, 1.5);
  EXPECT_TRUE(player_playing(loop));

  PlayerState end = with_metadata(4);
  video_state_apply(end, CmdPlay{});
  video_state_apply(end, CmdTick{0});
  const uint64_t g = end.generation;
  // The same 9.5 s without looping stops at the duration, and the change to ended raises the
  // generation once.
  video_state_apply(end, CmdTick{9.5});
  EXPECT_EQ(end.position, 4);
  EXPECT_TRUE(std::holds_alternative<PlaybackEnded>(end.playback));
  EXPECT_EQ(end.generation, g + 1);
  // Play from the end starts over; Seek leaves the end for ready.
  video_state_apply(end, CmdPlay{});
  EXPECT_EQ(end.position, 0);
  EXPECT_TRUE(player_playing(end));
  PlayerState seek_end = with_metadata(4);
  // Set directly, so the position is still 0 here; only the change of playback state is under
  // test.
  seek_end.playback = PlaybackEnded{};
  video_state_apply(seek_end, CmdSeek{1});
  EXPECT_TRUE(std::holds_alternative<PlaybackReady>(seek_end.playback));
  // Without metadata a tick does nothing.
  PlayerState none;
  video_state_apply(none, CmdPlay{});
  video_state_apply(none, CmdTick{5});
  EXPECT_EQ(none.position, 0);
}

TEST(VideoState, FailuresKeepTheFirstMessageAndReportOnce) {
  PlayerState s;
  video_state_apply(s, CmdFail{"first"});
  const uint64_t g = s.generation;
  video_state_apply(s, CmdFail{"second"});
  // CmdLoaded carries either metadata or an error text. This one is an error, and it must not
  // replace the first message or raise the generation.
  video_state_apply(s, CmdLoaded{std::string("third")});
  EXPECT_EQ(std::get<PlaybackFailed>(s.playback).message, "first");
  EXPECT_EQ(s.generation, g);
  // Taking the error uses up the report, not the failure: the second take returns nothing, yet the
  // play that follows still leaves the player failed.
  EXPECT_EQ(video_state_apply(s, CmdTakeError{}), (std::vector<PlayerEvent>{{kEventError, 0, 0}}));
  EXPECT_TRUE(video_state_apply(s, CmdTakeError{}).empty());
  video_state_apply(s, CmdPlay{});
  EXPECT_TRUE(player_failed(s));
}

// The back-end interface: each row applies its commands to a fresh state and checks the
// events and load state that result.
TEST(VideoState, BackEndCommandTable) {
  // The setup runs once on a fresh state, then the commands run in order on that same state. The
  // events are those of all commands joined in order, while load_state is compared only after the
  // last one.
  struct Row {
    const char* name;
    std::function<void(PlayerState&)> setup;
    std::vector<PlayerCommand> commands;
    std::vector<PlayerEvent> events;
    uint8_t load_state;
  };
  // An expected event lists its kind, a number and a value, so {kEventRequest, 1, 3} is request
  // number 1 for 3 s. An answer counts only if it carries the current number, which is why answer
  // 0 after request 1 has no effect. The load rows turn on 30 s: started at 50, a check at 79 is
  // 29 s in and keeps loading, one at 80.5 is 30.5 s in and stops. An output sync sends only
  // differences: in the pending seek row the second sync adds no event.
  const std::vector<Row> rows = {
      {"request at the position", [](PlayerState& s) { s.position = 3; }, {CmdRequestAtPosition{}},
       {{kEventRequest, 1, 3}}, 3},
      {"the same time twice keeps its number", [](PlayerState& s) { s.position = 3; },
       {CmdRequestAtPosition{}, CmdSuspend{}, CmdRequestAtPosition{}}, {{kEventRequest, 1, 3}}, 3},
      {"no request with the no-seek flag", [](PlayerState& s) { s.no_seek = true; }, {CmdRequestAtPosition{}}, {}, 2},
      {"request the start", [](PlayerState&) {}, {CmdRequestStart{}}, {{kEventRequest, 1, 0}}, 3},
      {"start with no-seek stops", [](PlayerState& s) { s.no_seek = true; }, {CmdRequestStart{}},
       {{kEventRequest, 0, 0}}, 4},
      {"a matching answer", [](PlayerState&) {}, {CmdRequestStart{}, CmdAnswer{1, meta(5)}},
       {{kEventRequest, 1, 0}, {kEventAnswered, 1, 0}}, 3},
      {"a stale answer's error is dropped", [](PlayerState&) {}, {CmdRequestStart{}, CmdAnswer{0, std::string("old")}},
       {{kEventRequest, 1, 0}}, 3},
      {"continue while playing", [](PlayerState& s) { s.playback = PlaybackPlaying{}; s.position = 2; },
       {CmdContinue{}}, {{kEventContinue, 0, 2}}, 2},
      {"continue paused takes the pending seek", [](PlayerState& s) { s.pending_seek = 7; s.load_state = 4; },
       {CmdContinue{}}, {{kEventRequest, 1, 7}}, 3},
      {"start a load", [](PlayerState& s) { s.position = 2; }, {CmdStartLoad{50}}, {}, 5},
      {"ready", [](PlayerState&) {}, {CmdStartLoad{50}, CmdCheck{51, CheckReady{}}},
       {{kEventReady, 0, 0}, {kEventNeedsMetadata, 0, 0}}, 0},
      {"timed out", [](PlayerState&) {}, {CmdStartLoad{50}, CmdCheck{80.5, std::nullopt}}, {{kEventStopped, 0, 0}}, 4},
      {"not timed out yet", [](PlayerState&) {}, {CmdStartLoad{50}, CmdCheck{79, std::nullopt}}, {}, 5},
      {"output follows muted, level and speed", [](PlayerState& s) { s.muted = true; s.level = 0.5f; },
       {CmdStartLoad{0}, CmdCheck{1, CheckReady{}}, CmdOutputSync{2}},
       {{kEventReady, 0, 0}, {kEventNeedsMetadata, 0, 0}, {kEventMuted, 0, 1}, {kEventLevel, 0, 0.5}, {kEventSpeed, 0, 0}},
       0},
      {"a pending seek goes out", [](PlayerState& s) { s.pending_seek = 4; },
       {CmdStartLoad{0}, CmdCheck{1, CheckReady{}}, CmdOutputSync{2}, CmdOutputSync{3}},
       {{kEventReady, 0, 0}, {kEventNeedsMetadata, 0, 0}, {kEventSeek, 0, 4}, {kEventSpeed, 0, 0}}, 0},
      {"stop", [](PlayerState&) {}, {CmdStartLoad{0}, CmdStop{}}, {{kEventStopped, 0, 0}}, 4},
      {"suspend a shown frame", [](PlayerState&) {}, {CmdStartLoad{0}, CmdCheck{1, CheckReady{}}, CmdFrameShown{0.5}, CmdSuspend{}},
       {{kEventReady, 0, 0}, {kEventNeedsMetadata, 0, 0}}, 4},
  };
  for (const Row& r : rows) {
    PlayerState s;
    r.setup(s);
    std::vector<PlayerEvent> events;
    for (const PlayerCommand& c : r.commands) {
      for (const PlayerEvent& e : video_state_apply(s, c)) events.push_back(e);
    }
    EXPECT_EQ(events, r.events) << r.name;
    EXPECT_EQ(s.load_state, r.load_state) << r.name;
  }
  // The table doesn't look at the playback state, so the two ways a load check can fail have their
  // messages tested here: an error from the check itself, and 31 s without an answer.
  PlayerState failed;
  video_state_apply(failed, CmdStartLoad{0});
  video_state_apply(failed, CmdCheck{1, std::string("no codec")});
  EXPECT_EQ(std::get<PlaybackFailed>(failed.playback).message, "no codec");
  PlayerState timeout;
  video_state_apply(timeout, CmdStartLoad{0});
  video_state_apply(timeout, CmdCheck{31, std::nullopt});
  EXPECT_EQ(std::get<PlaybackFailed>(timeout.playback).message, "timed out loading after 30 s");
}

TEST(VideoState, TimeReportsAndSeeks) {
  // A 10 s video whose load has started and been found ready, both at clock 0. It isn't playing,
  // so a report at the end only clamps the position unless the test applies CmdPlay first.
  auto running = [] {
    PlayerState s = with_metadata(10);
    video_state_apply(s, CmdStartLoad{0});
    video_state_apply(s, CmdCheck{0, CheckReady{}});
    return s;
  };
  PlayerState s = running();
  video_state_apply(s, CmdTimeReport{3.5, std::nullopt, false});
  EXPECT_EQ(s.position, 3.5);
  video_state_apply(s, CmdTimeReport{12, std::nullopt, false});
  EXPECT_EQ(s.position, 10);
  // A seek holds the position until a report near its target.
  PlayerState k = running();
  video_state_apply(k, CmdSeek{6});
  // The sync hands the pending seek to the output. The report of 2 s that follows is then taken as
  // coming from before the jump and ignored, while 6.1 is near enough to 6 to end the hold, and
  // the reported time itself becomes the position.
  video_state_apply(k, CmdOutputSync{1});
  video_state_apply(k, CmdTimeReport{2, std::nullopt, false});
  EXPECT_EQ(k.position, 6);
  video_state_apply(k, CmdTimeReport{6.1, std::nullopt, false});
  EXPECT_EQ(k.position, 6.1);
  // A seek left unanswered for more than 2 s is forgotten.
  PlayerState e = running();
  video_state_apply(e, CmdSeek{6});
  video_state_apply(e, CmdOutputSync{1});
  // The seek went out at clock 1, so at 3.5 it is 2.5 s old and past the limit. The report of 2 s,
  // ignored in the case above, is now believed.
  video_state_apply(e, CmdExpireSeek{3.5});
  video_state_apply(e, CmdTimeReport{2, std::nullopt, false});
  EXPECT_EQ(e.position, 2);
  // Reaching the end while playing: looping restarts, otherwise it ends.
  PlayerState l = running();
  l.looping = true;
  video_state_apply(l, CmdPlay{});
  const uint64_t g = l.generation;
  EXPECT_EQ(video_state_apply(l, CmdTimeReport{10, std::nullopt, false}), (std::vector<PlayerEvent>{{kEventRestart, 0, 1}}));
  EXPECT_EQ(l.position, 0);
  EXPECT_EQ(l.generation, g + 1);
  PlayerState n = running();
  video_state_apply(n, CmdPlay{});
  // 9.9995 s, reported with these arguments, counts as the end of the 10 s video, and the position
  // becomes exactly 10 instead of the reported time.
  video_state_apply(n, CmdTimeReport{9.9995, 9.96, true});
  EXPECT_TRUE(std::holds_alternative<PlaybackEnded>(n.playback));
  EXPECT_EQ(n.position, 10);
}

// Surfaces stay in a static vector until the program exits, so the returned reference remains
// valid. Each sits behind its own pointer because growth of the vector would otherwise move them.
// Their players live on as well and still exist when a later test calls videos_poll.
NativeSurface& video_surface(MediaKind kind) {
  static std::vector<std::unique_ptr<NativeSurface>> keep;
  keep.push_back(std::make_unique<NativeSurface>());
  keep.back()->player = video_player_new(kind);
  return *keep.back();
}

TEST(VideoPlayer, AVideoPaintedFailsAndShowsThePlaceholder) {
  NativeSurface& s = video_surface(MediaKind::Video);
  int wakes = 0;
  auto window = std::make_shared<const std::function<void()>>([&] { ++wakes; });
  VideoPaint p = video_paint(s, 1.0, window);
  EXPECT_EQ(p.marker, -1);
  EXPECT_FALSE(p.playing);
  MediaTraceState t = video_trace_state(*s.player);
  EXPECT_EQ(t.state, "failed");
  EXPECT_EQ(t.message, "video playback isn't supported on this platform yet");
  ASSERT_TRUE(s.current);
  EXPECT_EQ(s.current->width, 32u);
  EXPECT_EQ(s.current->height, 18u);
  EXPECT_EQ(s.current->value, UINT64_MAX);
  EXPECT_EQ(std::vector<uint8_t>(s.current->plane0.begin(), s.current->plane0.begin() + 4), (std::vector<uint8_t>{70, 70, 70, 255}));
  EXPECT_EQ(wakes, 1);
  // The placeholder goes in once per failure; painting again changes nothing.
  const auto first = s.current;
  // The generation is the same as after the first paint, so the window isn't woken a second time.
  VideoPaint again = video_paint(s, 2.0, window);
  EXPECT_EQ(s.current, first);
  EXPECT_EQ(again.generation, p.generation);
  EXPECT_EQ(wakes, 1);
}

TEST(VideoPlayer, AVideoWithMetadataFailsAtItsFirstFrame) {
  NativeSurface& s = video_surface(MediaKind::Video);
  {
    // The guard ends with this block, before video_paint runs on the same player.
    std::lock_guard g(s.player->state_lock);
    video_state_apply(s.player->state, CmdLoaded{meta(2)});
    video_state_apply(s.player->state, CmdPlay{});
  }
  // A null window callback is accepted: there is nobody to wake, but the player still fails and
  // the surface still gets its picture.
  video_paint(s, 5.0, nullptr);
  EXPECT_EQ(video_trace_state(*s.player).state, "failed");
  EXPECT_EQ(s.player->state.frame_changes, 1u);
  ASSERT_TRUE(s.current);
}

TEST(VideoPlayer, AudioFailsWithoutAPlaceholder) {
  NativeSurface& s = video_surface(MediaKind::Audio);
  VideoPaint p = video_paint(s, 1.0, nullptr);
  EXPECT_EQ(p.marker, -1);
  EXPECT_EQ(video_trace_state(*s.player).message, "audio playback isn't supported on this platform yet");
  EXPECT_FALSE(s.current);
  // An audio player that is only polled fails once it plays.
  Arc<VideoPlayer> polled = video_player_new(MediaKind::Audio);
  // Nothing has asked this player to play yet, so the poll leaves it loading. After CmdPlay the
  // poll at 2.0 fails it, and the media clock then reads the time of that last poll.
  videos_poll(1.0);
  EXPECT_EQ(video_trace_state(*polled).state, "loading");
  {
    std::lock_guard g(polled->state_lock);
    video_state_apply(polled->state, CmdPlay{});
  }
  videos_poll(2.0);
  EXPECT_EQ(video_trace_state(*polled).state, "failed");
  EXPECT_EQ(video_media_clock(), 2.0);
}

TEST(VideoPlayer, InstantsDoNotAdvanceAVideo) {
  NativeSurface& s = video_surface(MediaKind::Video);
  // Passing a steady_clock instant picks another overload than a time in seconds. A fresh video
  // painted with seconds fails at once, as in the first player test, but here it stays at loading.
  VideoPaint p = video_paint(s, std::chrono::steady_clock::now(), nullptr);
  EXPECT_EQ(p.marker, -1);
  EXPECT_EQ(video_trace_state(*s.player).state, "loading");
  NativeSurface plain;
  // A surface without a player gives -2, which callers can tell from the -1 of a player with no
  // frame to show.
  EXPECT_EQ(video_paint(plain, 1.0, nullptr).marker, -2);
}

TEST(VideoPlayer, WakerOncePerGeneration) {
  FrameWaker w;
  int calls = 0;
  frame_waker_wake(w, 1);
  frame_waker_set(w, [&] { ++calls; });
  frame_waker_wake(w, 1);
  frame_waker_wake(w, 1);
  frame_waker_wake(w, 2);
  // Four wakes make two calls: generation 1 gets through once, although it was first woken before
  // a callback was set, and generation 2 once.
  EXPECT_EQ(calls, 2);
}

TEST(VideoPlayer, FrameKey) {
  NativeSurface plain;
  EXPECT_EQ(video_frame_key(12345, plain), 12345u);
  NativeSurface& s = video_surface(MediaKind::Video);
  const uint64_t id = native_surface_identity(s);
  const uint64_t before = video_frame_key(7, s);
  // This spells out the mix of the surface's identity into the base key 7; unsigned arithmetic
  // wraps, so overflow is harmless. The formula holds only until the first paint, since a change
  // of generation alters the key.
  EXPECT_EQ(before, 7 + std::rotl(std::rotl(id, 32) * 0x9E3779B97F4A7C15ull, 31));
  video_paint(s, 1.0, nullptr);
  EXPECT_NE(video_frame_key(7, s), before) << "a new generation changes the key";
}

TEST(VideoPlayer, FrameIndex) {
  // The index is the number of whole intervals passed: 0.5 / 0.04 is 12.5, hence 12. The next case
  // falls exactly on a boundary and must give 3, not 2.
  EXPECT_EQ(video_frame_index(meta(1, 0.04), 0.5), 12u);
  EXPECT_EQ(video_frame_index(meta(1, 0.04), 0.12), 3u);
  // A 1 s video has 25 frames, so any later time stays on the last one, 24. Negative times give 0,
  // and so do a NaN duration and an interval of zero, which could not be divided by.
  EXPECT_EQ(video_frame_index(meta(1, 0.04), 5), 24u);
  EXPECT_EQ(video_frame_index(meta(1, 0.04), -1), 0u);
  EXPECT_EQ(video_frame_index(meta(NAN, 0.04), 0.5), 0u);
  EXPECT_EQ(video_frame_index(meta(0, 0), 0), 0u);
}

}  // namespace
}  // namespace zarn::video_player_test
