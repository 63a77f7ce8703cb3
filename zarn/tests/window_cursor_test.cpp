// A window's cursor against a platform that records its calls: unchanged cursors cost nothing,
// picture cursors wait for the loop's about-to-wait step and are scaled, cached and evicted,
// failures show the arrow once logged; and the cursor a real window shows for the element
// under its pointer.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <map>
#include <set>

#include "zarn/src/app/windowed_host.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/el.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/window/cursor.h"
#include "zarn/tests/display_check.h"

namespace zarn::window_cursor_test {
namespace {

// Size and hotspot of one picture handed to `platform.make`, in the pixels the platform gets.
struct Made {
  uint16_t width = 0, height = 0, hot_x = 0, hot_y = 0;
};

// Records what the cursor work asked of it.
struct FakePlatform {
  // One entry per platform call, in call order, so a test can check which calls were made and in
  // what sequence.
  std::vector<std::string> calls;  // "named W NAME", "show W ID", "make WxH at X,Y"
  // Keyed by the cursor's address. An address that was never made here reads as 0, so "show 1 0"
  // would mean a cursor from elsewhere.
  std::map<void*, int> ids;
  std::vector<Made> made;
  std::set<uint32_t> closed;
  // While set, `make` fails before it records anything: a refused attempt leaves no call, no
  // `made` entry and uses up no id.
  bool refuse = false;
  CursorPlatform platform;

  // The callbacks capture `this`, so a FakePlatform has to stay where it was built; a copy's
  // callbacks would still write into the first object.
  FakePlatform() {
    platform.alive = [this](uint32_t w) { return !closed.count(w); };
    platform.show_named = [this](uint32_t w, std::string_view name) {
      calls.push_back("named " + std::to_string(w) + " " + std::string(name));
    };
    platform.make = [this](std::span<const uint8_t> rgba, uint16_t w, uint16_t h, uint16_t x,
                           uint16_t y) -> Result<PlatformCursor> {
      if (refuse) return error("refused");
      // Four bytes per pixel at the size being asked for, so the pixels must already be scaled
      // when they get here.
      EXPECT_EQ(rgba.size(), size_t(w) * h * 4);
      made.push_back({w, h, x, y});
      calls.push_back("make " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
                      std::to_string(y));
      // A fresh heap int stands in for the platform's cursor, and its address is the key in `ids`.
      // Ids count from 1 in order of making: "show 1 2" is window 1 showing the second cursor
      // made.
      auto c = std::make_shared<int>(int(made.size()));
      ids[c.get()] = int(made.size());
      return PlatformCursor(c);
    };
    platform.show = [this](uint32_t w, const PlatformCursor& c) {
      calls.push_back("show " + std::to_string(w) + " " + std::to_string(ids[c.get()]));
    };
  }
  // Hands over the calls and empties the list, so each expectation covers just what happened since
  // the previous `take`.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// A square PNG of one colour, varied by `seed` so that each is a picture of its own.
std::shared_ptr<const std::vector<uint8_t>> png(uint32_t side, uint8_t seed = 0) {
  RgbaPicture p{side, side, std::vector<uint8_t>(size_t(side) * side * 4, 0)};
  // Red carries the seed, green is 200 and alpha 255. Pictures of the same size with different
  // seeds therefore differ in every pixel.
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = seed;
    p.rgba[i + 1] = 200;
    p.rgba[i + 3] = 255;
  }
  Result<std::string> bytes = png_encode(p);
  EXPECT_TRUE(bytes.ok());
  return std::make_shared<const std::vector<uint8_t>>(bytes->begin(), bytes->end());
}

// Each call makes a new CursorImage record, even around the same bytes. The hotspot is given in
// points, before any scaling for the window.
Cursor image_cursor(std::shared_ptr<const std::vector<uint8_t>> bytes, float x = 0, float y = 0) {
  return Cursor{CursorKind::Image, std::make_shared<const CursorImage>(CursorImage{std::move(bytes), {x, y}, false})};
}

// The cursor stores outlive a single test, so they are emptied on both sides of each one;
// otherwise a picture cached earlier would be shown without the "make" call a test expects.
struct CursorTest : ::testing::Test {
  FakePlatform fake;
  WindowCursorState state;
  void SetUp() override { cursor_stores() = CursorStores{}; }
  void TearDown() override { cursor_stores() = CursorStores{}; }
  void set(const Cursor& c, float scale = 1, bool inside = true, uint32_t window = 1) {
    // Only `state` remembers what was last applied. A test that plays a second window with a
    // choice of its own needs another WindowCursorState.
    window_cursor_set(state, window, scale, c, inside, fake.platform);
  }
};

TEST_F(CursorTest, UnchangedCursorsCostNoPlatformCall) {
  set(CursorKind::Pointer);
  set(CursorKind::Pointer);
  EXPECT_EQ(fake.take(), std::vector<std::string>{"named 1 pointer"});
  set(CursorKind::Text);
  EXPECT_EQ(fake.take(), std::vector<std::string>{"named 1 text"});

  const Cursor picture = image_cursor(png(64));
  set(picture);
  EXPECT_TRUE(fake.take().empty()) << "a picture waits for the loop";
  cursor_requests_complete(fake.platform);
  // A picture's pixels count as two per point: 64 px is 32 points, which is 32 pixels at scale 1
  // and 64 at scale 2.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"make 32x32 at 0,0", "show 1 1"}));
  set(image_cursor(picture.image->bytes));  // equal, not the same record
  EXPECT_TRUE(fake.take().empty());
  cursor_requests_complete(fake.platform);
  // Completing again proves that the equal cursor queued nothing, rather than merely putting its
  // work off.
  EXPECT_TRUE(fake.take().empty());

  // Another scale: applied again, a cache entry of its own.
  set(picture, 2);
  cursor_requests_complete(fake.platform);
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"make 64x64 at 0,0", "show 1 2"}));
  // One entry for scale 1 and one for scale 2, both from the same picture.
  EXPECT_EQ(cursor_stores().cache.size(), 2u);

  // Leaving the window: the arrow, once; the next choice inside is applied again.
  set(CursorKind::Pointer, 1, false);
  set(CursorKind::Pointer, 1, false);
  EXPECT_EQ(fake.take(), std::vector<std::string>{"named 1 default"});
  set(picture, 2);
  EXPECT_EQ(fake.take(), std::vector<std::string>{"show 1 2"}) << "a cached picture is shown at once";
}

TEST_F(CursorTest, PicturesAreScaledForTheWindowAndTheirHotspotsWithThem) {
  struct Case {
    float scale;
    std::array<float, 2> hotspot;
    uint16_t side, hx, hy;
  };
  const float nan = std::nanf("");
  // A hotspot is multiplied by the scale and cut to a whole pixel: 10.7 at scale 2 is 21.4, so 21.
  // It is then held inside the picture, so 40 becomes 31 on a side of 32 and -3 becomes 0. A scale
  // of 0, below 0 or NaN is worked out as 2, which gives a side of 64 and turns hotspot 1 into 2.
  for (const Case& c : {Case{1, {10.7f, 3.2f}, 32, 10, 3}, Case{2, {10.7f, 3.2f}, 64, 21, 6},
                        Case{1, {40, 40}, 32, 31, 31}, Case{1, {-3, -1}, 32, 0, 0}, Case{0, {10.7f, 3.2f}, 64, 21, 6},
                        Case{-1, {1, 1}, 64, 2, 2}, Case{nan, {1, 1}, 64, 2, 2}}) {
    // All cases run in one test body, so the stores, the recorded pictures and the window's state
    // are reset by hand. With a leftover state or cache entry a case might make nothing.
    SetUp();
    fake.made.clear();
    state = {};
    set(image_cursor(png(64), c.hotspot[0], c.hotspot[1]), c.scale);
    cursor_requests_complete(fake.platform);
    ASSERT_EQ(fake.made.size(), 1u) << c.scale;
    EXPECT_EQ(fake.made[0].width, c.side) << c.scale;
    EXPECT_EQ(fake.made[0].height, c.side) << c.scale;
    EXPECT_EQ(fake.made[0].hot_x, c.hx) << c.scale << " " << c.hotspot[0];
    EXPECT_EQ(fake.made[0].hot_y, c.hy) << c.scale << " " << c.hotspot[1];
    // The cache keeps the scale as reported.
    EXPECT_EQ(std::memcmp(&cursor_stores().cache[0].scale, &c.scale, sizeof(float)), 0);
  }
}

TEST_F(CursorTest, APictureOverTheLimitShowsTheArrowAndIsLoggedOnce) {
  // The limit is held against the picture's own 512 pixels, not against the 256 it would cover at
  // scale 1.
  const Cursor big = image_cursor(png(512));
  ::testing::internal::CaptureStderr();
  set(big);
  cursor_requests_complete(fake.platform);
  set(CursorKind::Pointer);
  set(big);
  // The first arrow comes from the loop step. The pointer in between makes the second request a
  // change; its arrow comes straight from the call, with no loop step.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"named 1 default", "named 1 pointer", "named 1 default"}))
      << "the failed entry answers the second request at once";
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "zarn: cursor image (" + std::to_string(big.image->bytes->size()) +
                           " bytes) shows the arrow instead: 512\u00d7512 px is over the 256 px limit\n";
  // Matching the whole of stderr, not searching in it, is what proves that two requests logged a
  // single line.
  EXPECT_EQ(err, line);

  // Bytes no decoder knows, and a refusal by the platform, show the arrow too.
  ::testing::internal::CaptureStderr();
  set(image_cursor(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3})));
  cursor_requests_complete(fake.platform);
  // Switched on only after the three bytes were dealt with, so the two failures have separate
  // causes.
  fake.refuse = true;
  set(image_cursor(png(16)));
  cursor_requests_complete(fake.platform);
  const std::string more = ::testing::internal::GetCapturedStderr();
  // The decoder's own reason is left open here; only the text before it is fixed.
  EXPECT_NE(more.find("zarn: cursor image (3 bytes) shows the arrow instead: "), std::string::npos) << more;
  EXPECT_NE(more.find("shows the arrow instead: refused\n"), std::string::npos) << more;
}

TEST_F(CursorTest, NewerChoicesReplaceWaitingOnesAndClosedWindowsAreSkipped) {
  set(image_cursor(png(16, 1)));
  set(image_cursor(png(16, 2)));
  EXPECT_EQ(cursor_stores().images.size(), 1u) << "only the later request of a window waits";
  set(image_cursor(png(16, 3)), 1, true, 2);
  // Closed after its request was queued, so the window has to be checked when the request is
  // completed, not just when it is made.
  fake.closed.insert(2);
  cursor_requests_complete(fake.platform);
  // One make for three requests: the first was replaced and the third belongs to a closed window.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"make 8x8 at 0,0", "show 1 1"}));

  // The hidden cursor: made once, on the loop, for every window that waits for it.
  WindowCursorState other;
  set(CursorKind::Hidden);
  window_cursor_set(other, 3, 1, CursorKind::Hidden, true, fake.platform);
  EXPECT_TRUE(fake.take().empty());
  cursor_requests_complete(fake.platform);
  // Both windows share one cursor. Its id is 2 because the picture above was the first one made.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"make 1x1 at 0,0", "show 1 2", "show 3 2"}));
  set(CursorKind::Text);
  set(CursorKind::Hidden);
  // No loop step is needed this time: the hidden cursor is kept after its first making, so coming
  // back to it shows it at once.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"named 1 text", "show 1 2"}));
}

TEST_F(CursorTest, APlatformThatCantHideThePointerIsSaidOnceAndTheProgramGoesOn) {
  fake.refuse = true;
  ::testing::internal::CaptureStderr();
  set(CursorKind::Hidden);
  cursor_requests_complete(fake.platform);
  set(CursorKind::Text);
  set(CursorKind::Hidden);
  cursor_requests_complete(fake.platform);
  // The second failed attempt adds no line. The text cursor between the two makes hiding a change
  // again, not a repeat.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zarn: couldn't hide the pointer, it stays as it is: refused\n");
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"named 1 text"})) << "nothing is shown for the hidden cursor";
  fake.refuse = false;
  set(CursorKind::Text);
  set(CursorKind::Hidden);
  cursor_requests_complete(fake.platform);
  // A refusal is not remembered as final, unlike a picture's failure: the next request asks the
  // platform again. The id is 1 because refused attempts are not counted.
  EXPECT_EQ(fake.take(), (std::vector<std::string>{"named 1 text", "make 1x1 at 0,0", "show 1 1"}))
      << "once the platform can, the pointer hides";
}

TEST_F(CursorTest, TheCacheKeepsThirtyTwoPicturesAndEvictsTheLeastRecentlyUsed) {
  std::vector<Cursor> pictures;
  for (uint8_t i = 0; i < 33; ++i) pictures.push_back(image_cursor(png(8, i)));
  // The loop step has to follow each choice: a later request from the same window would replace
  // the one still waiting, and the cache would not fill.
  for (size_t i = 0; i < 32; ++i) {
    set(pictures[i]);
    cursor_requests_complete(fake.platform);
  }
  // The first one was used last: the second goes when the 33rd comes.
  set(pictures[0]);
  set(pictures[32]);
  cursor_requests_complete(fake.platform);
  ASSERT_EQ(cursor_stores().cache.size(), 32u);
  EXPECT_TRUE(cursor_cache_lookup(*pictures[0].image, 1));
  EXPECT_FALSE(cursor_cache_lookup(*pictures[1].image, 1));
  // An 8 px picture is 4x4 at scale 1 with 4 bytes per pixel, so 64 bytes each and 2048 for 32.
  // The evicted picture's bytes must have been taken off.
  EXPECT_EQ(cursor_stores().cache_bytes, 32u * 4 * 4 * 4);
}

// A real window on the test's X server: moving the pointer over a button shows the pointing
// hand, over a text box the text beam, and over nothing the arrow.
struct Pad {};

El sized(El e, const char* key, float w, float h) {
  e.key = key;
  layout::style_set_width(e.style, layout::Dimension::length(w));
  layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

// Runs in the child process of the test below. Each check that fails returns a code of its own,
// which becomes the exit status and tells where it stopped.
int cursor_in_real_window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  // The wake-up does nothing, as no loop is running: the events are handed to the host directly.
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Pad> spec;
  spec.title = "Cursors";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Pad{}; };
  spec.view = [](Pad&, Cx&) {
    El root;
    root.key = "root";
    El button = el_cursor(el_on_press(sized(El{}, "button", 100, 40), Handler::make([](Cx&, const Interaction&) {})),
                          CursorKind::Pointer);
    // No cursor is set on the box; the text beam has to follow from its being a text box.
    El box = el_focusable(el_role(sized(El{}, "box", 100, 40), "textbox"), true);
    return el_children(std::move(root), {std::move(button), std::move(box)});
  };
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  const uint32_t id = h->window->id;
  // A frame is drawn before the pointer moves, so that there is a laid-out view to find an element
  // in.
  host->window_event(loop, id, window_event::RedrawRequested{});
  if (h->draw.presented == 0) return 6;
  struct Step {
    float x, y;
    CursorKind want;
  };
  std::map<CursorKind, SDL_Cursor*> shown;
  // Positions are in points. The button covers x 0 to 100 and the box 100 to 200, both 40 high,
  // and 250,150 is outside both. Coming back to the button checks that its first cursor is used
  // again.
  for (const Step& s : {Step{50, 20, CursorKind::Pointer}, Step{150, 20, CursorKind::Text}, Step{250, 150, CursorKind::Default},
                        Step{50, 20, CursorKind::Pointer}}) {
    const float scale = native_window_scale_factor(*h->window);
    // The event carries physical pixels, hence the scale: at 2, the point 50,20 is sent as 100,40.
    host->window_event(loop, id, window_event::CursorMoved{s.x * scale, s.y * scale});
    host->window_event(loop, id, window_event::RedrawRequested{});
    if (!h->cursor.current || h->cursor.current->kind != s.want) {
      fprintf(stderr, "at %g,%g: kind %d\n", s.x, s.y, h->cursor.current ? int(h->cursor.current->kind) : -1);
      return 7;
    }
    // The platform shows one cursor per kind, another for each kind.
    if (shown.count(s.want) && shown[s.want] != SDL_GetCursor()) return 8;
    shown[s.want] = SDL_GetCursor();
  }
  // Without this, a platform that showed one and the same cursor for each kind would pass the loop
  // above.
  if (shown[CursorKind::Pointer] == shown[CursorKind::Text] || shown[CursorKind::Pointer] == shown[CursorKind::Default] ||
      shown[CursorKind::Text] == shown[CursorKind::Default])
    return 10;
  host->window_event(loop, id, window_event::CursorLeft{});
  if (h->cursor.current) return 9;
  host->shutdown();
  SDL_Quit();
  return 0;
}

TEST(WindowCursor, APointerMoveOverAButtonShowsThePointingHand) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  // The child process keeps SDL's start-up and the changed environment out of the other tests.
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(cursor_in_real_window());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_cursor_test
