// Motion: a spinner that turns for as long as it is shown, and keeps still when motion is reduced;
// a chip and a title that fly to their new places; a paragraph whose new words appear one by
// one; a tape that records the frames painted; a card that fades as one group and comes back.
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <mutex>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/view_extras.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/text_builders.h"
#include "zarn/src/el/transform_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/records/time_context.h"

namespace zarn::gallery {
namespace motion_gallery {
namespace {

// Three quarters of a ring: a spin shows as it turns.
const IconDesc kSpinnerIcon{
    "gallery-spinner",
    "<path fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.75\" stroke-linecap=\"round\" "
    "d=\"M8 2.25A5.75 5.75 0 1 1 2.25 8\"/>",
    16};

struct Loop {
  double built_at = 0;  // the playground's time when the story was built, in seconds
};

Loop loop_new(uint64_t) {
  Loop l;
  if (const std::optional<TimeContext> t = time_context()) l.built_at = t->now;
  return l;
}

std::string seconds_text(double s) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f s", s);
  return out;
}

El spinner(std::shared_ptr<Loop> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // A ring turning about its centre: one turn a second.
  El bar = keyed(el_text_color(icon_el(&kSpinnerIcon, 48), c.accent), "loop-spinner");
  // With motion reduced the bar keeps still.
  const bool still = cx.reduce_motion != 0;
  if (!still) bar = el_loop(std::move(bar), motion::LoopSpec{motion::LoopSpin{}, 1.0, 0.0});
  El page = gap(center(el_fill(column(), c.surface)), 24);
  page = el_child(std::move(page), std::move(bar));
  const char* caption = still ? "Still while motion is reduced" : "Turning while shown";
  page = el_child(std::move(page), keyed(text(caption, 13, 400, c.muted), "loop-caption"));
  return el_child(std::move(page), keyed(text("Built at " + seconds_text(live->built_at), 12, 400, c.muted), "loop-built"));
}

// Flight: "Send" moves the chip to the right column, where it lands by flying there, and the
// column's title flies into a new heading; "Bring back" flies the title home from the heading.
// Variant "Scrolled columns": each column scrolls through older entries, and the title lies
// below the outbox's first ones, so a flight starts or lands where a scrolled column shows it.
constexpr uint64_t kChipId = 0x6368697001;

struct Flight {
  bool sent = false;
  bool scrolled = false;
};

Flight flight_new(uint64_t variant) { return Flight{false, variant == 1}; }

El flight_chip(std::string key, const StoryColors& c) {
  El chip = keyed(center(pad(height(row(), 28), 12, 12, 0, 0)), std::move(key));
  chip = el_corner_radius(el_fill(std::move(chip), c.accent), 14);
  chip = el_child(std::move(chip), text("Draft", 12, 600, c.on_accent));
  // In a row of its own, so the column does not stretch it.
  return el_child(row(), el_matched_id(std::move(chip), kChipId));
}

std::vector<El> older_entries(const char* column, uint32_t from, uint32_t count, const StoryColors& c) {
  std::vector<El> out;
  for (uint32_t i = from; i < from + count; ++i)
    out.push_back(keyed(text("Memo " + std::to_string(i + 1), 14, 400, c.muted), std::string(column) + "-memo-" + std::to_string(i + 1)));
  return out;
}

El flight_column(std::string key, std::string caption, const StoryColors& c, std::vector<El> items, bool scrolls) {
  El col = gap(pad_all(keyed(size(column(), 128, 180), key), 12), 12);
  col = el_border(el_corner_radius(el_fill(std::move(col), c.raised), 10), c.border, 1);
  col = el_child(std::move(col), text(std::move(caption), 11, 600, c.muted));
  if (!scrolls) return el_children(std::move(col), std::move(items));
  El list = el_scroll(keyed(gap(grow(column()), 12), key + "-list"), 0, 0, 2, 3);
  return el_child(std::move(col), el_children(std::move(list), std::move(items)));
}

El flight_view(std::shared_ptr<Flight> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  std::vector<El> out, sent;
  // Scrolled: five memos above the title and five below it, so that the outbox still scrolls
  // as far once the title has left.
  if (live->scrolled) out = older_entries("flight-out", 0, 5, c);
  if (!live->sent) out.push_back(keyed(text("Q3 report", 14, 600, c.text), "flight-title"));
  if (live->sent) {
    sent.push_back(keyed(text("Q3 report", 22, 700, c.text), "flight-heading"));
    sent.push_back(flight_chip("flight-chip-sent", c));
  } else {
    out.push_back(flight_chip("flight-chip-out", c));
  }
  if (live->scrolled) {
    for (El& e : older_entries("flight-out", 5, 5, c)) out.push_back(std::move(e));
    for (El& e : older_entries("flight-sent", 0, 4, c)) sent.push_back(std::move(e));
  }
  El columns = gap(row(), 16);
  columns = el_children(std::move(columns), {flight_column("flight-out", "OUTBOX", c, std::move(out), live->scrolled),
                                             flight_column("flight-sent", "SENT", c, std::move(sent), live->scrolled)});
  El send = action_button("flight-send", live->sent ? "Bring back" : "Send", c, [live](Cx& cx) {
    live->sent = !live->sent;
    if (live->sent) {
      request_text_flight(cx, "flight-title", "flight-heading");
    } else {
      request_element_flight(cx, "flight-heading", "flight-title");
    }
  });
  El page = gap(center(el_fill(column(), c.surface)), 20);
  return el_children(std::move(page), {std::move(columns), std::move(send)});
}

// Word reveal: each "Append" adds the next sentence, whose words appear one after another.
const char* const kSentences[] = {
    "The tide came in slowly over the flats.",
    "Gulls rose from the sandbanks as it reached them.",
    "By noon the channel was full and the boats could leave.",
    "Evening found the harbour quiet again.",
};

struct Reveal {
  uint32_t shown = 1;
};

El reveal_view(std::shared_ptr<Reveal> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  std::string paragraph;
  for (uint32_t i = 0; i < live->shown; ++i) paragraph += std::string(i ? " " : "") + kSentences[i % std::size(kSentences)];
  El body = el_text_reveal(el_wrap(keyed(text(paragraph, 15, 400, c.text), "reveal-text"), true), 0.3f);
  El card = pad_all(keyed(width(column(), 260), "reveal-card"), 16);
  card = el_border(el_corner_radius(el_fill(std::move(card), c.raised), 10), c.border, 1);
  card = el_child(std::move(card), std::move(body));
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(card));
  return el_child(std::move(page), keyed(text(std::to_string(live->shown) + (live->shown == 1 ? " sentence" : " sentences"), 12, 400, c.muted), "reveal-count"));
}

// Rewind tape: "Record" hands the window a tape it records every painted frame into; the line
// below counts its frames and bytes.
struct Tape {
  std::shared_ptr<RewindTape> tape;
};

std::string tape_line(const Tape& t) {
  if (!t.tape) return "Not recording";
  std::lock_guard guard(t.tape->lock);
  const uint64_t bytes = rewind_tape_bytes(*t.tape);
  return "Recording: " + std::to_string(t.tape->frame) + (t.tape->frame == 1 ? " frame, " : " frames, ") +
         std::to_string(bytes) + " bytes";
}

El tape_view(std::shared_ptr<Tape> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El bar = keyed(el_text_color(icon_el(&kSpinnerIcon, 40), c.accent), "tape-spinner");
  if (cx.reduce_motion == 0) bar = el_loop(std::move(bar), motion::LoopSpec{motion::LoopSpin{}, 1.0, 0.0});
  const bool recording = live->tape != nullptr;
  El record = action_button("tape-record", recording ? "Stop" : "Record", c, [live](Cx& cx) {
    live->tape = live->tape ? nullptr : std::make_shared<RewindTape>();
    request_rewind_tape(cx, live->tape);
  });
  El page = gap(center(el_fill(column(), c.surface)), 18);
  page = el_children(std::move(page), {std::move(bar), std::move(record)});
  return el_child(std::move(page), keyed(text(tape_line(*live), 13, 400, c.muted), "tape-line"));
}

// Live text: a worker thread counts and writes the count into a live text ten times a second;
// the line below it says how often the view was built, which the count does not change.
struct LiveCount {
  std::shared_ptr<LiveValue> text = live_text_new("Count 0");
  uint32_t builds = 0;
  std::jthread worker;
};

LiveCount live_count_new(uint64_t) {
  LiveCount l;
  l.worker = std::jthread([text = l.text](std::stop_token stop) {
    for (uint64_t n = 1; !stop.stop_requested(); ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      live_text_set(*text, "Count " + std::to_string(n));
    }
  });
  return l;
}

El live_count(std::shared_ptr<LiveCount> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  ++live->builds;
  El counter = el_live_text(keyed(text("", 28, 600, c.text), "live-counter"), live->text, "Count 0123456789");
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(counter));
  page = el_child(std::move(page), keyed(text("Written by a worker thread", 13, 400, c.muted), "live-caption"));
  return el_child(std::move(page), keyed(text("View built " + std::to_string(live->builds) + (live->builds == 1 ? " time" : " times"), 12, 400, c.muted), "live-builds"));
}

// Group rest: "Dim" fades a card and its chips as one group; pressed again it brings them back.
struct GroupRest {
  bool dim = false;
};

El group_rest_view(std::shared_ptr<GroupRest> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El card = gap(pad_all(keyed(width(row(), 260), "group-card"), 16), 10);
  card = el_border(el_corner_radius(el_fill(std::move(card), c.raised), 10), c.border, 1);
  for (const char* name : {"Draft", "Review", "Sent"}) {
    El chip = center(pad(height(row(), 28), 12, 12, 0, 0));
    chip = el_corner_radius(el_fill(std::move(chip), c.accent), 14);
    card = el_child(std::move(card), el_child(std::move(chip), text(name, 12, 600, c.on_accent)));
  }
  if (live->dim) card = el_group_opacity(std::move(card), 0.25f);
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(card));
  return el_child(std::move(page), keyed(text(live->dim ? "Dimmed" : "At rest", 12, 400, c.muted), "group-line"));
}

}  // namespace
}  // namespace motion_gallery

void motion_stories(std::vector<PlaygroundStory>& out) {
  using namespace motion_gallery;
  out.push_back(live_story(LiveStoryDef<Loop>{
      .name = "Zarn/Motion/Loop",
      .create = loop_new,
      .render = spinner,
      .active = [](const Loop&) { return true; },
  }));
  out.push_back(live_story(LiveStoryDef<Flight>{
      .name = "Zarn/Motion/Flight",
      .variants = {"Still columns", "Scrolled columns"},
      .create = flight_new,
      .render = flight_view,
  }));
  out.push_back(live_story(LiveStoryDef<Reveal>{
      .name = "Zarn/Motion/Word reveal",
      .triggers = {{U'a', "Append"}},
      .render = reveal_view,
      .fire_trigger = [](Reveal& r, char32_t key, double) {
        if (key == U'a') ++r.shown;
      },
  }));
  out.push_back(live_story(LiveStoryDef<LiveCount>{
      .name = "Zarn/Motion/Live text",
      .create = live_count_new,
      .render = live_count,
  }));
  out.push_back(live_story(LiveStoryDef<Tape>{
      .name = "Zarn/Motion/Rewind tape",
      .render = tape_view,
      // While it records, the line is built again every frame to show the count.
      .active = [](const Tape& t) { return t.tape != nullptr; },
  }));
  out.push_back(live_story(LiveStoryDef<GroupRest>{
      .name = "Zarn/Motion/Group rest",
      .triggers = {{U'd', "Dim"}},
      .render = group_rest_view,
      .fire_trigger = [](GroupRest& g, char32_t key, double) {
        if (key == U'd') g.dim = !g.dim;
      },
  }));
}

}  // namespace zarn::gallery
