#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/interaction/flight_requests.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/text_flight_geometry.h"
#include "zarn/src/tool_core/element_snapshots.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::test::runtime_text_flights_test {
namespace {

constexpr Color kInk{0, 0, 0, 1};

El label(std::string_view text, std::string key, float size = 13) {
  TextStyle style;
  style.size = size;
  return keyed(el_text_color(el_text_style(text_from_str(text), style), kInk), std::move(key));
}

// A draft line and, once sent, the message it became further down; "send" sends it and asks the
// draft's text to fly to the message.
struct Chat {
  bool sent = false;
  float message_size = 13;
  std::vector<FlightRequest> requests = {{"draft", "msg"}};
};

El chat_view(Chat& s) {
  El send = on(keyed(sized(60, 20), "send"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    Chat& c = cx_state<Chat>(cx);
    c.sent = true;
    for (const FlightRequest& q : c.requests) cx.effects.text_flights.push_back(q);
  });
  std::vector<El> kids;
  kids.push_back(std::move(send));
  kids.push_back(label(s.sent ? "" : "Hello", "draft"));
  kids.push_back(sized(10, 120));
  if (s.sent) kids.push_back(label("Hello", "msg", s.message_size));
  return keyed(column(std::move(kids)), "root");
}

struct ChatRun {
  TextState text = zarn::testing::inter_state();
  TurnDriver<Chat> d{chat_view};
  ChatRun() { d.rt.build.text = &text; }
  void send() {
    d.turn();
    d.queue(interaction::Press{"root/send", 0, 0});
    d.turn();
  }
};

std::vector<Instance> glyphs_of(const Runtime& rt) {
  std::vector<Instance> out;
  for (const Instance& i : rt.painting.paint->stream.instances)
    if (instance_kind(i) == InstanceKind::Glyph) out.push_back(i);
  return out;
}

float top_of(const std::vector<Instance>& g) {
  float t = 1e9f;
  for (const Instance& i : g) t = std::min(t, i.rect.y);
  return t;
}

TEST(FlightKeyMatches, OwnKeyOrTheKeyedSegmentsFromTheEnd) {
  struct Case {
    const char* request;
    std::optional<std::string> key;
    const char* path;
    bool matches;
  } cases[] = {
      {"title", "title", "list/#3/title", true},     // the own key alone
      {"list/title", "title", "list/#3/title", true},  // anonymous levels of the path are passed over
      {"list/#3/title", "title", "list/#3/title", false},  // but never the request's own
      {"app/list/title", "title", "list/#3/title", false},
      {"list/title", "title", "app/list/#3/title", true},  // the path may be longer in front
      {"other/title", "title", "list/#3/title", false},
      {"title", std::nullopt, "title", false},  // an element without a key never matches
  };
  for (const Case& c : cases)
    EXPECT_EQ(flight_key_matches(c.request, c.key, c.path), c.matches) << c.request << " against " << c.path;
}

TEST(TextFlights, AHandlersRequestFliesTheTextFromWhereItWasPainted) {
  ChatRun run;
  run.d.turn();
  const std::vector<Instance> before = glyphs_of(run.d.rt);
  ASSERT_EQ(before.size(), 5u);
  run.d.queue(interaction::Press{"root/send", 0, 0});
  run.d.turn();

  const Runtime& rt = run.d.rt;
  ASSERT_EQ(rt.commit.text_flights.size(), 1u);
  const TextMorph& m = rt.commit.text_flights[0];
  EXPECT_EQ(m.request_text, "draft");
  EXPECT_EQ(m.destination_key, "msg");
  ASSERT_EQ(m.instances.size(), 5u) << "every visible glyph of the old text";
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(m.instances[i].rect, before[i].rect) << "captured where it was painted";
  EXPECT_FLOAT_EQ(m.text_rect[1], 20) << "the draft's line, under the button";
  EXPECT_GT(m.text_rect[2], 0);

  // The tools list the source in flight after the elements, where it is drawn, as it fades.
  const std::vector<ElementSnapshot> nodes = collect_element_snapshots(run.d.rt);
  const auto source = std::find_if(nodes.begin(), nodes.end(),
                                   [](const ElementSnapshot& s) { return s.path == "flight-source/msg"; });
  ASSERT_NE(source, nodes.end());
  EXPECT_EQ(source - nodes.begin(), ptrdiff_t(nodes.size()) - 1);
  EXPECT_EQ(source->role_name, "text");
  EXPECT_FLOAT_EQ(source->opacity, m.outgoing_alpha);
  EXPECT_GT(source->rect.x1, source->rect.x0);
}

// Frame by frame: the old glyphs move from the draft's place towards the message's and fade out
// by 40 % of the fade, the message's own glyphs fade in at the same place and are whole from
// 50 %; the painter leaves the message's glyphs to the flight; once it ends the message is
// painted where the flight left it, once.
TEST(TextFlights, TheOldTextMovesAndFadesOutWhileTheNewOneFadesIn) {
  ChatRun run;
  run.send();
  Runtime& rt = run.d.rt;
  ASSERT_EQ(rt.commit.text_flights.size(), 1u);
  const float old_top = top_of(rt.commit.text_flights[0].instances);

  bool saw_middle = false;
  std::vector<Instance> last_new;
  int frames = 0;
  while (!rt.commit.text_flights.empty()) {
    ASSERT_LT(++frames, 100) << "the flight ends";
    const TextMorph m = rt.commit.text_flights[0];
    const float f = sample_track_offset(m, false, rt.motion_time);
    std::vector<Instance> old_glyphs, new_glyphs;
    const std::vector<Instance> all = glyphs_of(rt);
    // The flight's instances follow the main paint: old glyphs first, then the new text.
    const size_t olds = m.outgoing_alpha > 0 ? 5 : 0, news = m.incoming_alpha > 0 ? 5 : 0;
    ASSERT_EQ(all.size(), olds + news) << "at fade " << f << ": the message itself is left to the flight";
    old_glyphs.assign(all.begin(), all.begin() + ptrdiff_t(olds));
    new_glyphs.assign(all.begin() + ptrdiff_t(olds), all.end());
    if (f >= 0.4f) {
      EXPECT_TRUE(old_glyphs.empty()) << f;
    }
    if (f < 0.4f) {
      EXPECT_FALSE(old_glyphs.empty()) << f;
    }
    // Black ink: a glyph's alpha is its flight weight.
    for (const Instance& i : old_glyphs) EXPECT_FLOAT_EQ(i.fill.w, std::clamp(1 - f / 0.4f, 0.0f, 1.0f));
    for (const Instance& i : new_glyphs) EXPECT_FLOAT_EQ(i.fill.w, std::clamp(2 * f, 0.0f, 1.0f));
    if (f >= 0.5f) {
      for (const Instance& i : new_glyphs) EXPECT_EQ(i.fill.w, 1.0f);
    }
    if (!old_glyphs.empty() && f > 0.2f) {
      // On its way: below where it started, above where it goes.
      saw_middle = true;
      const float y = top_of(old_glyphs);
      EXPECT_GT(y, old_top) << f;
      EXPECT_LT(y, old_top + 140) << f;
    }
    last_new = new_glyphs;
    run.d.turn();
  }
  EXPECT_TRUE(saw_middle);
  EXPECT_GT(frames, 20) << "about half a second of frames";

  // The frame after the flight: the message painted by itself, where the flight put it.
  const std::vector<Instance> settled = glyphs_of(rt);
  ASSERT_EQ(settled.size(), 5u) << "no flight instances left behind";
  ASSERT_EQ(last_new.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // The last flight frame stands where the spring came to rest: within a tenth of a pixel.
    EXPECT_NEAR(settled[i].rect.x, last_new[i].rect.x, 1.0f / 64);
    EXPECT_NEAR(settled[i].rect.y, last_new[i].rect.y, 0.1f);
    EXPECT_EQ(settled[i].fill.w, 1.0f);
  }
  run.d.turn();
  EXPECT_EQ(glyphs_of(rt).size(), 5u);
}

TEST(TextFlights, ReducedMotionJumpsAndCrossFadesOverAFewFrames) {
  ChatRun run;
  run.d.rt.commit.reduced_motion = 1;
  run.send();
  Runtime& rt = run.d.rt;
  ASSERT_EQ(rt.commit.text_flights.size(), 1u);
  int frames = 1;
  while (!rt.commit.text_flights.empty()) {
    const TextMorph& m = rt.commit.text_flights[0];
    const float t = float(std::clamp((rt.motion_time - m.created) / 0.15, 0.0, 1.0));
    EXPECT_NEAR(m.outgoing_alpha, 1 - t, 1e-6);
    EXPECT_NEAR(m.incoming_alpha, t, 1e-6);
    EXPECT_EQ(m.working_rect[1], m.working_text_rect[1]) << "at the new place from the start";
    run.d.turn();
    ++frames;
  }
  EXPECT_EQ(frames, int(std::ceil(0.15 / kFrame))) << "gone once 0.15 s have passed";
}

TEST(TextFlights, ALineHeightChangeFadesFaster) {
  ChatRun run;
  run.d.state.message_size = 20;  // 25 px lines against 16.25
  run.send();
  Runtime& rt = run.d.rt;
  ASSERT_EQ(rt.commit.text_flights.size(), 1u);
  while (!rt.commit.text_flights.empty()) {
    const TextMorph& m = rt.commit.text_flights[0];
    const float f = sample_track_offset(m, false, rt.motion_time);
    if (f >= 0.25f) {
      EXPECT_EQ(m.outgoing_alpha, 0.0f) << f;
    }
    if (f <= 0.1f) {
      EXPECT_EQ(m.incoming_alpha, 0.0f) << f;
    }
    if (f >= 0.4f) {
      EXPECT_EQ(m.incoming_alpha, 1.0f) << f;
    }
    run.d.turn();
  }
}

// What a request records: nothing for a path that names nothing, for an element that has no
// text, and for a text outside the window; the first of two matching elements.
TEST(FlightRequests, OnlyAVisibleTextOfTheFirstMatchingElementFlies) {
  struct Case {
    const char* name;
    std::vector<FlightRequest> requests;
    size_t flights;
  } cases[] = {
      {"no such element", {{"nothing", "msg"}}, 0},
      {"no text", {{"send", "msg"}}, 0},
      {"below the window", {{"far", "msg"}}, 0},
      {"two", {{"draft", "msg"}, {"twin", "msg"}}, 2},
  };
  for (Case& c : cases) {
    std::function<El(Chat&)> view = [](Chat& s) {
      El e = chat_view(s);
      e = el_child(std::move(e), label("Twin", "twin"));
      e = el_child(std::move(e), sized(10, 400));
      return el_child(std::move(e), label("Far", "far"));
    };
    TextState text = zarn::testing::inter_state();
    TurnDriver<Chat> d(view);
    d.rt.build.text = &text;
    d.state.requests = c.requests;
    d.turn();
    d.queue(interaction::Press{"root/send", 0, 0});
    d.turn();
    ASSERT_EQ(d.rt.commit.text_flights.size(), c.flights) << c.name;
    if (c.flights == 2) {
      EXPECT_EQ(d.rt.commit.text_flights[0].instances.size(), 5u);
      EXPECT_EQ(d.rt.commit.text_flights[1].instances.size(), 4u);
    }
  }
}

TEST(FlightRequests, TwoElementsOfOneKeyFlyTheFirst) {
  std::function<El(Chat&)> view = [](Chat& s) {
    El e = chat_view(s);
    return el_child(std::move(e), keyed(column({label("Other text", "draft")}), "more"));
  };
  TextState text = zarn::testing::inter_state();
  TurnDriver<Chat> d(view);
  d.rt.build.text = &text;
  d.turn();
  d.queue(interaction::Press{"root/send", 0, 0});
  d.turn();
  ASSERT_EQ(d.rt.commit.text_flights.size(), 1u);
  EXPECT_EQ(d.rt.commit.text_flights[0].instances.size(), 5u) << "\"Hello\", not \"Other text\"";
}

// A text half below the window's edge keeps only the glyphs of its visible line.
TEST(FlightRequests, APartlyVisibleTextKeepsTheGlyphsInView) {
  std::function<El(Chat&)> view = [](Chat& s) {
    El send = on(keyed(sized(60, 20), "send"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      cx.effects.text_flights.push_back({"two", "two"});
    });
    (void)s;
    return keyed(column({std::move(send), sized(10, 250), el_wrap(label("Top\nLow", "two"), true)}), "root");
  };
  TextState text = zarn::testing::inter_state();
  TurnDriver<Chat> d(view, 400, 285);
  d.rt.build.text = &text;
  d.turn();
  d.queue(interaction::Press{"root/send", 0, 0});
  d.turn();
  ASSERT_EQ(d.rt.commit.text_flights.size(), 1u);
  const TextMorph& m = d.rt.commit.text_flights[0];
  EXPECT_FLOAT_EQ(m.clip_rect[3], 285) << "the visible part ends at the window";
  EXPECT_EQ(m.instances.size(), 3u) << "\"Top\" only";
}

TEST(LayoutBoxAdjust, OneLineHighAndNeverWiderThanTheBox) {
  ChatRun run;
  run.d.turn();
  const ElementRecord* draft = run.d.find("root/draft");
  ASSERT_TRUE(draft && draft->text_layout);
  ElementRecord r = *draft;
  TextStyle style;
  style.size = 16;
  r.text.mut().base = style;

  FlightTextBox roomy = layout_box_adjust(r, *r.text_layout, {10, 20, 300, 100}, 2);
  EXPECT_EQ(roomy.line_height, 40);
  EXPECT_EQ(roomy.height, 20);
  EXPECT_GE(roomy.x, 10);
  EXPECT_EQ(roomy.origin_x, 10);
  EXPECT_EQ(roomy.y, 20);

  FlightTextBox narrow = layout_box_adjust(r, *r.text_layout, {10, 20, 8, 100}, 2);
  EXPECT_LE(narrow.x + narrow.width, 18.0f) << "limited to the box's right edge";
  FlightTextBox none = layout_box_adjust(r, *r.text_layout, {10, 20, -50, 100}, 2);
  EXPECT_EQ(none.width, 0) << "never negative";
  FlightTextBox low = layout_box_adjust(r, *r.text_layout, {10, 20, 300, 12}, 2);
  EXPECT_EQ(low.height, 12) << "no taller than the box";

  r.text.mut().wrap_c = 1;  // centred
  FlightTextBox centred = layout_box_adjust(r, *r.text_layout, {10, 20, 300, 100}, 2);
  EXPECT_NEAR(centred.x - 10 + centred.width / 2, 150, 1) << "in the middle of the box";
}

}  // namespace
}  // namespace zarn::test::runtime_text_flights_test
