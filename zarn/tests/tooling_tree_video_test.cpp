// The tree dump gives the media state of every element that shows a player's surface with a
// picture: its kind, state, position, duration, size, rate and flags, and a failure's message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zarn/src/app/headless.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/surface_builders.h"
#include "zarn/src/tooling/element_tree.h"
#include "zarn/src/video/player.h"
#include "zarn/tests/build_fixture.h"

namespace zarn::tooling_tree_video_test {
namespace {

using nlohmann::json;

struct Media {
  // Copies of this struct share the same surfaces, so state the test sets through its own copy is
  // what the runtime's copy shows.
  std::shared_ptr<NativeSurface> film, song, blank;
};

// Without a picture the surface still has its player but no frame was ever pushed, which is the
// case the blank element needs.
std::shared_ptr<NativeSurface> surface_with(MediaKind kind, bool picture) {
  auto s = std::make_shared<NativeSurface>();
  s->player = video_player_new(kind);
  if (picture) {
    SurfaceFrame f;
    f.width = 2;
    f.height = 2;
    // 16 bytes are 2 x 2 pixels at 4 bytes each, all at 255.
    f.plane0.assign(16, 255);
    EXPECT_TRUE(native_surface_push(*s, std::move(f), 1).ok());
  }
  return s;
}

El media_view(Media& m, Cx&) {
  // The surface pointer is taken by value and then moved on, so the view can run again with the
  // pointers in Media intact.
  auto box = [](std::shared_ptr<NativeSurface> s, const char* key) {
    return test::keyed(el_surface(test::sized(40, 30), std::move(s)), key);
  };
  return test::keyed(test::column({box(m.film, "film"), box(m.song, "song"), box(m.blank, "blank")}), "page");
}

// Returns a pointer into doc, so doc must outlive it, or null when no element has the key. The
// contains check comes first because operator[] on a const json object must not be given a missing
// key.
const json* element(const json& doc, const std::string& key) {
  for (const json& e : doc["elements"])
    if (e.contains("key") && e["key"] == key) return &e;
  return nullptr;
}

TEST(TreeVideo, AnElementShowingAPlayerGivesItsMediaState) {
  Media media{surface_with(MediaKind::Video, true), surface_with(MediaKind::Audio, true),
              surface_with(MediaKind::Audio, false)};
  {
    // The player's state is written under its lock, and the block ends so that the lock is
    // released before the runtime is built and runs its frame.
    std::lock_guard lock(media.film->player->state_lock);
    PlayerState& s = media.film->player->state;
    s.duration = 12.34567;
    s.size = std::pair<uint32_t, uint32_t>{640, 360};
    s.position = 1.23449;
    s.rate = 1.5f;
    s.looping = true;
    s.metadata = MediaMetadata{12.34567, 1.0 / 30, std::pair<uint32_t, uint32_t>{640, 360}, 0};
    s.playback = PlaybackPlaying{};
  }
  {
    std::lock_guard lock(media.song->player->state_lock);
    // This failure is set by the test itself, so the dump has to carry this exact message, unlike
    // the film's, which comes from the frame.
    media.song->player->state.playback = PlaybackFailed{"no decoder for this file"};
    media.song->player->state.muted = true;
  }
  AppSpec<Media> spec;
  spec.title = "Media";
  spec.window_size = {200, 200};
  // The lambda captures a copy of media, so the local one stays usable and still points to the
  // same players.
  spec.initial_state = [media] { return media; };
  spec.view = media_view;
  AppSpec<Media> built = app_spec_build(std::move(spec));
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(built, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  const json doc = write_tree_json(*t->runtime, 0);

  const json* film = element(doc, "film");
  ASSERT_TRUE(film);
  ASSERT_TRUE(film->contains("video")) << film->dump();
  const json& v = (*film)["video"];
  EXPECT_EQ(v["kind"], "video");
  // This build plays no media: the paint's support check fails the video, which keeps its facts.
  EXPECT_EQ(v["state"], "failed");
  EXPECT_EQ(v["error"], kVideoUnsupported);
  // Durations are rounded to three decimals: 12.34567 becomes 12.346.
  EXPECT_EQ(v["duration"], 12.346);
  EXPECT_EQ(v["size"], json::array({640, 360}));
  // Only the type of the position is checked, not its value.
  EXPECT_TRUE(v["time"].is_number());
  // 1.5 is exact in both float and double, so plain equality holds here.
  EXPECT_EQ(v["rate"], 1.5);
  EXPECT_EQ(v["looping"], true);
  EXPECT_EQ(v["muted"], false);

  const json* song = element(doc, "song");
  ASSERT_TRUE(song && song->contains("video"));
  EXPECT_EQ((*song)["video"]["kind"], "audio");
  EXPECT_EQ((*song)["video"]["state"], "failed");
  EXPECT_EQ((*song)["video"]["error"], "no decoder for this file");
  // The song was given no size or duration, and the dump writes null for these instead of leaving
  // the keys out.
  EXPECT_EQ((*song)["video"]["size"], nullptr);
  EXPECT_EQ((*song)["video"]["duration"], nullptr);

  const json* blank = element(doc, "blank");
  ASSERT_TRUE(blank);
  // The element itself is listed, as the assert above shows, but a player without a picture adds
  // no "video" entry.
  EXPECT_FALSE(blank->contains("video")) << "an audio player whose surface has no picture";
}

}  // namespace
}  // namespace zarn::tooling_tree_video_test
