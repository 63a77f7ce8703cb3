// The motion gate's series checks on small recordings made by hand, one table per family: each
// defect gives its report line, a near miss gives none, and the intent bits silence exactly the
// kinds they declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zarn/src/motion_gate/check/check.h"
#include "zarn/src/motion_gate/check/commits.h"
#include "zarn/src/motion_gate/check/loops.h"
#include "zarn/src/motion_gate/gate.h"

namespace zarn::motion_gate_checks_test {
namespace {

constexpr Color kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

// A recording built frame by frame: tracks get samples with their visible rectangle equal to
// their rectangle unless told otherwise.
struct Fixture {
  // The third argument is the frame rate: the expected lines turn 65 frames into 1.08 s.
  GateRecording rec = gate_recording_new(200, 200, 60);

  explicit Fixture(uint64_t frames) {
    rec.frame_count = frames;
    rec.frame_flag.assign(frames, 0);
    rec.frame_causes.assign(frames, {});
    rec.instant.assign(frames, 0);
  }

  // Returns an index, not a reference, because a later push_back can move the tracks. A parent
  // must be added before its child, which needs its index.
  size_t track(std::string key, std::optional<size_t> parent = std::nullopt) {
    Track t;
    t.key = std::move(key);
    t.parent = parent;
    rec.tracks.push_back(std::move(t));
    return rec.tracks.size() - 1;
  }

  // Adds a sample and a paint entry together, so that one index means the same moment in both
  // vectors. Use the returned reference at once: the next put on this track may move the samples.
  Sample& put(size_t t, uint64_t frame, GateRect rect, float opacity = 1) {
    Sample s;
    s.frame = frame;
    s.rect = rect;
    s.visible = rect;
    s.opacity = opacity;
    // NaN stands for an element without a loop; the spinner cases overwrite it.
    s.phase = NAN;
    s.flags = sample_flag::kShown;
    rec.tracks[t].samples.push_back(s);
    rec.tracks[t].paint.push_back(PaintSample{});
    return rec.tracks[t].samples.back();
  }

  // Samples over frames [from, to) from a function of the frame.
  void span(size_t t, uint64_t from, uint64_t to, const std::function<GateRect(uint64_t)>& rect,
            const std::function<float(uint64_t)>& opacity = [](uint64_t) { return 1.0f; }) {
    // Frames outside the range get no sample, which is how a case shows that an element is not
    // mounted.
    for (uint64_t f = from; f < to; ++f) put(t, f, rect(f), opacity(f));
  }

  // Here i counts samples, not frames: for a track that starts at frame 12, index 0 is frame 12.
  // Each access also sets tag to 0.
  PaintSample& paint(size_t t, size_t i) {
    PaintSample& p = rec.tracks[t].paint[i];
    p.tag = 0;
    return p;
  }

  // Every sample of the track painted with this fill, or `other` in the frames `at`.
  void fills(size_t t, Color fill, Color other, const std::vector<uint64_t>& at, uint16_t intent = 0) {
    for (size_t i = 0; i < rec.tracks[t].samples.size(); ++i) {
      PaintSample& p = paint(t, i);
      const uint64_t f = rec.tracks[t].samples[i].frame;
      p.fill = std::find(at.begin(), at.end(), f) != at.end() ? other : fill;
      p.intent = intent;
    }
  }

  // One string per finding, in the order check_series returns them. The tables compare whole
  // lists, so order, frame and rounding count too.
  std::vector<std::string> report() const {
    std::vector<std::string> out;
    for (const GateFinding& f : check_series(rec))
      out.push_back(std::string(f.kind) + " " + f.element + " @" + std::to_string(f.frame) + " " + f.message);
    return out;
  }
};

GateRect at_x(float x) { return {x, 50, 20, 20}; }
GateRect at_y(float y) { return {50, y, 20, 20}; }

// Empty `lines` demand that no check at all reports, so a near miss also guards against the other
// kinds.
struct Case {
  const char* name;
  std::function<void(Fixture&)> build;
  std::vector<std::string> lines;
  uint64_t frames = 40;
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Fixture fx(c.frames);
    c.build(fx);
    EXPECT_EQ(fx.report(), c.lines) << c.name;
  }
}

// Defect views shared by the tables; each returns the track that shows the defect.
size_t fill_snap(Fixture& fx) {
  const size_t t = fx.track("box");
  fx.span(t, 0, 40, [](uint64_t) { return GateRect{20, 20, 40, 40}; });
  std::vector<uint64_t> later;
  // White from frame 20 to the end, so the change lasts; fill_blink turns back after one frame.
  for (uint64_t f = 20; f < 40; ++f) later.push_back(f);
  fx.fills(t, kBlack, kWhite, later);
  return t;
}

size_t fill_blink(Fixture& fx) {
  const size_t t = fx.track("box");
  fx.span(t, 0, 40, [](uint64_t) { return GateRect{20, 20, 40, 40}; });
  fx.fills(t, kBlack, kWhite, {10});
  return t;
}

size_t leap(Fixture& fx) {
  const size_t t = fx.track("box");
  fx.span(t, 0, 40, [](uint64_t f) { return at_y(f < 20 ? 10 : 13); });
  return t;
}

size_t mounted(Fixture& fx, std::string key = "box") {
  const size_t t = fx.track(std::move(key));
  // Starting at 12 and not 0 makes this a mount in mid-recording.
  fx.span(t, 12, 40, [](uint64_t) { return GateRect{0, 0, 100, 20}; });
  return t;
}

size_t wrong_way_first(Fixture& fx) {
  const size_t t = fx.track("box");
  fx.span(t, 0, 40, [](uint64_t f) {
    // 50, 49, 48 on frames 9 to 11, then 2 pt a frame to reach 60 on frame 17: 2 pt the wrong way
    // before a move of 10.
    return at_x(f < 10 ? 50.0f : f == 10 ? 49.0f : f == 11 ? 48.0f : std::min(60.0f, 48.0f + 2.0f * float(f - 11)));
  });
  return t;
}

size_t back_and_forth(Fixture& fx) {
  const size_t t = fx.track("box");
  // 52 on frames 10 and 12, 50 on 11 and 13: four steps of 2 pt with alternating signs, hence
  // three reversals.
  fx.span(t, 0, 40, [](uint64_t f) { return at_x(f >= 10 && f <= 13 && f % 2 == 0 ? 52.0f : 50.0f); });
  return t;
}

// Two opaque cards that overlap; card-a paints over card-b from frame 20, for two frames or for
// good.
size_t trading_cards(Fixture& fx, bool swap_back) {
  const size_t a = fx.track("card-a"), b = fx.track("card-b");
  fx.span(a, 0, 40, [](uint64_t) { return GateRect{0, 0, 120, 120}; });
  fx.span(b, 0, 40, [](uint64_t) { return GateRect{20, 20, 120, 120}; });
  fx.fills(a, kWhite, kWhite, {});
  fx.fills(b, kWhite, kWhite, {});
  for (size_t i = 0; i < 40; ++i) {
    // With swap_back the order changes on frames 20 and 21 and is back at 22; otherwise it lasts
    // to the end. card-b stays at 2 while card-a goes between 1 and 3.
    const bool over = i >= 20 && (!swap_back || i < 22);
    fx.paint(a, i).z = over ? 3 : 1;
    fx.paint(b, i).z = 2;
  }
  return a;
}

// Writes to the samples that exist, so the track must be built first. The fill stays as it was.
void with_intent(Fixture& fx, size_t t, uint16_t bits) {
  for (size_t i = 0; i < fx.rec.tracks[t].samples.size(); ++i) fx.paint(t, i).intent = bits;
}

// The first three boxes have their last sample on frame 9 of 40. Opacity decides the line: 0.30 is
// a cut exit, 1.00 a pop-out, and 0.04 is close enough to gone for none. The last case mounts at
// full opacity but 0.5 pt high and grows 5 pt a frame, which counts as a transition.
TEST(GateChecks, AppearAndVanish) {
  run_table({
      {"removed part-way through its fade",
       [](Fixture& fx) { fx.span(fx.track("box"), 0, 10, [](uint64_t) { return GateRect{0, 0, 100, 20}; }, [](uint64_t) { return 0.3f; }); },
       {"cut-exit box @10 unmounted at opacity 0.30 before its fade reached 0"}},
      {"removed nearly faded",
       [](Fixture& fx) { fx.span(fx.track("box"), 0, 10, [](uint64_t) { return GateRect{0, 0, 100, 20}; }, [](uint64_t) { return 0.04f; }); },
       {}},
      {"removed at full opacity",
       [](Fixture& fx) { fx.span(fx.track("box"), 0, 10, [](uint64_t) { return GateRect{0, 0, 100, 20}; }); },
       {"pop-out box @10 unmounted at opacity 1.00, 100×20 at (0,0)"}},
      {"gone for a frame",
       [](Fixture& fx) {
         const size_t t = fx.track("box");
         // The box is last seen at x 19 and returns at 5 after missing frame 20 only. That 14 pt,
         // less than its 40 pt width, still counts as the same place.
         fx.span(t, 0, 20, [](uint64_t f) { return GateRect{float(f), 10, 40, 40}; });
         fx.span(t, 21, 40, [](uint64_t) { return GateRect{5, 10, 40, 40}; });
       },
       // Its return is a mount like any other.
       {"flicker box @20 vanished at opacity 1.00 and came back 1 frames later at the same place",
        "pop-in box @21 mounted at opacity 1.00, 40×40 at (5,10) with no transition"}},
      {"back after 13 frames",
       [](Fixture& fx) {
         const size_t t = fx.track("box");
         // Missing on frames 20 to 32, too long for a flicker, so the exit and the mount are
         // reported separately.
         fx.span(t, 0, 20, [](uint64_t) { return GateRect{10, 10, 40, 40}; });
         fx.span(t, 33, 40, [](uint64_t) { return GateRect{10, 10, 40, 40}; });
       },
       {"pop-out box @20 unmounted at opacity 1.00, 40×40 at (10,10)",
        "pop-in box @33 mounted at opacity 1.00, 40×40 at (10,10) with no transition"}},
      {"mounted fully visible", [](Fixture& fx) { mounted(fx, "app/list/row-3"); },
       {"pop-in list/row-3 @12 mounted at opacity 1.00, 100×20 at (0,0) with no transition"}},
      {"mounted, then slid",
       [](Fixture& fx) { fx.span(fx.track("box"), 12, 40, [](uint64_t f) { return at_x(f == 12 ? 10 : 13); }); },
       {"appear-then-jump box @12 mounted at opacity 1.00, 20×20 at (10,50) with no transition, then moved 3 pt",
        "appear-then-jump box @13 x 10.0 → 13.0 (+3.0 pt) in one frame"}},
      {"a row replaced under another key",
       [](Fixture& fx) {
         // One row ends on frame 9 and the other starts on frame 10 in the same rectangle, which
         // lets the gate pair them. Reports name an element by the last two parts of its key, so
         // "list/b/row" reads "b/row".
         fx.span(fx.track("list/a/row"), 0, 10, [](uint64_t) { return GateRect{0, 30, 100, 20}; });
         fx.span(fx.track("list/b/row"), 10, 40, [](uint64_t) { return GateRect{0, 30, 100, 20}; });
       },
       {"pop-in b/row @10 mounted at opacity 1.00, 100×20 at (0,30) with no transition; replaces a/row which "
        "vanished from (0,30) this frame (identity lost)",
        "pop-out a/row @10 unmounted at opacity 1.00, 100×20 at (0,30)"}},
      {"inside a fading container",
       [](Fixture& fx) {
         const size_t box = fx.track("panel");
         // The panel fades by 0.01 a frame without a finding of its own. It excuses the child that
         // mounts on frame 12, but not the one that vanishes on frame 10, whose line notes the
         // container.
         fx.span(box, 0, 40, [](uint64_t) { return GateRect{0, 0, 200, 200}; }, [](uint64_t f) { return 1.0f - 0.01f * float(f); });
         fx.span(fx.track("panel/row", box), 0, 10, [](uint64_t) { return GateRect{0, 0, 100, 20}; });
         fx.span(fx.track("panel/new", box), 12, 40, [](uint64_t) { return GateRect{0, 40, 100, 20}; });
       },
       {"pop-out panel/row @10 unmounted at opacity 1.00, 100×20 at (0,0) inside a moving container"}},
      {"grown in from zero height",
       [](Fixture& fx) { fx.span(fx.track("box"), 12, 40, [](uint64_t f) { return GateRect{0, 0, 100, std::min(20.0f, 0.5f + 5.0f * float(f - 12))}; }); },
       {}},
  });
}

// A step out of rest is a jump at 3 pt but not at 1.9. In the third case 10 → 12 is followed by
// 0.6 pt more on the next frame, so the step is taken as part of a motion.
TEST(GateChecks, StepsAndSettleShapes) {
  run_table({
      {"a leap from rest", [](Fixture& fx) { leap(fx); },
       {"jump box @20 y 10.0 → 13.0 (+3.0 pt) in one frame"}},
      {"a leap of 1.9 pt", [](Fixture& fx) { fx.span(fx.track("box"), 0, 40, [](uint64_t f) { return at_y(f < 20 ? 10 : 11.9f); }); },
       {}},
      {"a leap the motion goes on from",
       [](Fixture& fx) { fx.span(fx.track("box"), 0, 40, [](uint64_t f) { return at_y(f < 20 ? 10 : f == 20 ? 12 : 12.6f); }); },
       {}},
      {"a leap with the parent",
       [](Fixture& fx) {
         const size_t p = fx.track("card");
         fx.span(p, 0, 40, [](uint64_t f) { return GateRect{0, f < 20 ? 10.0f : 13.0f, 120, 80}; });
         // The label moves by the same 3 pt on the same frame, so it is still relative to its
         // parent and only the card is reported.
         fx.span(fx.track("card/label", p), 0, 40, [](uint64_t f) { return at_y(f < 20 ? 20 : 23); });
       },
       {"jump card @20 y 10.0 → 13.0 (+3.0 pt) in one frame"}},
      {"a scripted scroll carries a row",
       [](Fixture& fx) {
         fx.rec.marks.push_back({20, "script"});
         const size_t t = fx.track("list/row");
         fx.span(t, 0, 40, [](uint64_t f) { return at_y(f < 20 ? 100 : 60); });
         // The offset grows by the 40 pt that the row moves up, from 100 to 60, so the scroll
         // accounts for the whole step.
         for (Sample& s : fx.rec.tracks[t].samples) s.offset_y = s.frame < 20 ? 0 : 40;
       },
       {}},
      {"speed cut short",
       [](Fixture& fx) {
         // 12 pt into frame 11, then 0.5 pt and rest. At 60 frames a second that is 720 down to 30
         // pt/s.
         fx.span(fx.track("box"), 0, 40, [](uint64_t f) { return at_x(f <= 10 ? 0 : f == 11 ? 12 : 12.5f); });
       },
       {"jerk box @12 x step +12.0 → +0.5 pt/frame (720 → 30 pt/s)"}},
      {"passes its rest",
       [](Fixture& fx) {
         fx.span(fx.track("box"), 0, 40, [](uint64_t f) {
           // Climbs 10 pt a frame to 100 on frame 19, goes on to 104, and is back at 100 on frame
           // 22. 4 pt over a 100 pt move gives the 4%.
           const float x = f < 10 ? 0.0f : f < 20 ? 10.0f * float(f - 9) : f == 20 ? 104.0f : f == 21 ? 102.0f : 100.0f;
           return GateRect{x, 50, 20, 20};
         });
       },
       {"overshoot box @10 x 0.0 → 100.0 passes its rest by 4.0 pt (4%) over frames 10–22"}},
      {"heads the wrong way first", [](Fixture& fx) { wrong_way_first(fx); },
       {"reversal box @10 x 50.0 → 60.0 heads 2.0 pt the wrong way first over frames 10–17"}},
      {"back and forth", [](Fixture& fx) { back_and_forth(fx); },
       {"jiggle box @10 x reverses 3× over 2.0 pt (50.0 → 50.0) over frames 10–13"}},
      {"a scripted event inside the motion",
       [](Fixture& fx) {
         // The event falls on frame 11, inside the jiggle's frames 10 to 13, and that is enough to
         // excuse all of it.
         fx.rec.marks.push_back({11, "script"});
         back_and_forth(fx);
       },
       {}},
  });
}

TEST(GateChecks, OpacityTextAndLoad) {
  const auto fixed_box = [](uint64_t) { return GateRect{20, 20, 40, 40}; };
  run_table({
      {"an opacity dip",
       [&](Fixture& fx) {
         // The dip bottoms out at 0.6 on frame 21, and that frame is reported, not frame 20 where
         // it begins. The next case dips to 0.75 for one frame and gives no line.
         fx.span(fx.track("box"), 0, 40, fixed_box, [](uint64_t f) { return f == 20 ? 0.8f : f == 21 ? 0.6f : f == 22 ? 0.95f : 1.0f; });
       },
       {"flicker box @21 opacity 1.00 → 0.60 → 0.95 over frames 4–22"}},
      {"a shallow dip",
       [&](Fixture& fx) { fx.span(fx.track("box"), 0, 40, fixed_box, [](uint64_t f) { return f == 20 ? 0.75f : 1.0f; }); },
       {}},
      {"a fade in one frame",
       [](Fixture& fx) {
         fx.span(fx.track("box"), 0, 40, [](uint64_t) { return GateRect{20, 20, 10, 10}; }, [](uint64_t f) { return f < 20 ? 1.0f : 0.0f; });
       },
       {"fade-snap box @20 opacity 1.00 → 0.00 in one frame"}},
      {"a tiny element's fade",
       [](Fixture& fx) {
         fx.span(fx.track("box"), 0, 40, [](uint64_t) { return GateRect{20, 20, 2, 5}; }, [](uint64_t f) { return f < 20 ? 1.0f : 0.0f; });
       },
       {}},
      {"a text replaced",
       [&](Fixture& fx) {
         const size_t t = fx.track("button"), n = fx.track("count");
         fx.span(t, 0, 40, fixed_box);
         fx.span(n, 0, 40, [](uint64_t) { return GateRect{80, 20, 40, 40}; });
         // "Save" to "Open" is a replacement. "Open" to "Opened" only adds to the text and the
         // other track changes only its number, so neither gives a line.
         fx.rec.tracks[t].texts = {{0, "Save"}, {20, "Open"}, {25, "Opened"}};
         fx.rec.tracks[n].texts = {{0, "3 items"}, {20, "4 items"}};
       },
       {"text-swap button @20 \"Save\" → \"Open\" in one frame"}},
      {"motion after a load",
       [](Fixture& fx) {
         fx.rec.load_frames = {10};
         // Two frames after a load, this 4 pt step is reported as load-motion and not as a jump.
         fx.span(fx.track("box"), 0, 40, [](uint64_t f) { return at_y(f < 12 ? 50 : 54); });
       },
       {"load-motion box @12 loaded at frame 10, then moved 4.0 pt by frame 12"}},
  });
}

TEST(GateChecks, PaintedValuesAndPaintOrder) {
  const auto square = [](uint64_t) { return GateRect{20, 20, 40, 40}; };
  run_table({
      {"a fill that snaps", [](Fixture& fx) { fill_snap(fx); },
       {"snap box @20 fill #000000ff → #ffffffff in one frame"}},
      {"a fill that blinks", [](Fixture& fx) { fill_blink(fx); },
       {"flash box @10 fill #000000ff → #ffffffff → #000000ff over frames 9–12"}},
      {"a blink answering two script events",
       [](Fixture& fx) {
         // A blink is two changes, white on frame 10 and black on 11, and each has its own event.
         fx.rec.marks = {{10, "script"}, {11, "script"}};
         fill_blink(fx);
       },
       {}},
      {"a fill that changes, rests and changes again",
       [&](Fixture& fx) {
         const size_t t = fx.track("box");
         fx.span(t, 0, 40, square);
         fx.fills(t, kBlack, kBlack, {});
         // Rises to 0.15 on frame 13, rests to 16, then rises to 0.3 on frame 19; the finding is
         // dated 17, where the second change starts. Reports show colours in sRGB encoding: linear
         // 0.15 becomes 0.424, which is 108 of 255 or 6c.
         const float grey[] = {0, 0.05f, 0.1f, 0.15f, 0.15f, 0.15f, 0.15f, 0.2f, 0.25f, 0.3f};
         for (size_t i = 0; i < 40; ++i) {
           const float g = i < 10 ? 0.0f : i < 20 ? grey[i - 10] : 0.3f;
           fx.paint(t, i).fill = {g, g, g, 1};
         }
       },
       {"changes-twice box @17 fill #000000ff → #6c6c6cff, rests, then → #959595ff over frames 10–19"}},
      {"a snap while the hover look moves",
       [](Fixture& fx) {
         const size_t t = fill_snap(fx);
         // hover_mix turns to 1 on frame 20, the frame of the snap, so the change of fill is put
         // down to hover.
         for (size_t i = 20; i < 40; ++i) fx.paint(t, i).hover_mix = 1;
       },
       {}},
      {"a snap on a channel the element skips",
       [](Fixture& fx) {
         const size_t t = fill_snap(fx);
         for (size_t i = 0; i < 40; ++i) fx.paint(t, i).skip_channels = 0x0001;
       },
       {}},
      {"two cards trade places for two frames", [](Fixture& fx) { trading_cards(fx, true); },
       {"flash card-a @20 z-order: paints over card-b in one frame, and back at frame 22"}},
      {"two cards trade places for good", [](Fixture& fx) { trading_cards(fx, false); },
       {"snap card-a @20 z-order: paints over card-b in one frame"}},
  });
}

// Each defect beside the intent bits that excuse it and those that do not.
TEST(GateChecks, IntentOptOutsSilenceExactlyTheirKinds) {
  // excused_by must silence the kind and not_by must leave it. A defect with two rows is excused
  // by either of two bits alone, as the fill snap is by 0x10 and by 0x20.
  struct Defect {
    const char* kind;
    std::function<size_t(Fixture&)> build;
    uint16_t excused_by, not_by;
  };
  const Defect defects[] = {
      {"snap", fill_snap, 0x10, 0x40},
      {"snap", fill_snap, 0x20, 0x08},
      {"flash", fill_blink, 0x40, 0x30},
      {"jump", leap, 0x10, 0x20},
      {"pop-in", [](Fixture& fx) { return mounted(fx); }, 0x20, 0x10},
      {"reversal", wrong_way_first, 0x02, 0x01},
      {"reversal", wrong_way_first, 0x04, 0x08},
      {"jiggle", back_and_forth, 0x04, 0x02},
      {"flash", [](Fixture& fx) { return trading_cards(fx, true); }, 0x40, 0x30},
      {"snap", [](Fixture& fx) { return trading_cards(fx, false); }, 0x30, 0x40},
  };
  for (const Defect& d : defects) {
    // The first pair is spelled out because the list's element type is deduced from it; a bare
    // braced pair has no type to deduce. It is also the control: without intent the defect must be
    // found.
    for (const auto& [bits, silenced] : {std::pair{uint16_t(0), false}, {d.excused_by, true}, {d.not_by, false}}) {
      Fixture fx(40);
      with_intent(fx, d.build(fx), bits);
      std::vector<std::string> kinds;
      for (const GateFinding& f : check_series(fx.rec)) kinds.emplace_back(f.kind);
      const bool found = std::find(kinds.begin(), kinds.end(), d.kind) != kinds.end();
      // Looks for this kind alone, as the list may hold other findings.
      EXPECT_EQ(found, !silenced) << d.kind << " with intent " << bits;
    }
  }
  // Kinds with no mask are never excused.
  Fixture fx(40);
  // 0x7f sets each of the intent bits used in the table above. The mount is excused by it, while
  // the second element under a key is still reported.
  with_intent(fx, mounted(fx, "app/list/row#dup1"), 0x7f);
  EXPECT_EQ(fx.report(), std::vector<std::string>{"twice list/row#dup1 @12 a second element under its key"});
}

TEST(GateChecks, LoopsAndSettling) {
  run_table({
      {"a spinner that skips",
       [](Fixture& fx) {
         const size_t t = fx.track("spinner");
         float phase = 0;
         for (uint64_t f = 0; f < 40; ++f) {
           // Steps 0.1 a frame except 0.25 on frame 20. The phase also wraps past 1 about every
           // ten frames, and the gate must not take that for a jump.
           phase = wrap01(phase + (f == 20 ? 0.25f : 0.1f));
           fx.put(t, f, {10, 10, 20, 20}).phase = phase;
         }
       },
       {"loop-jump spinner @20 phase stepped 0.250 where it steps 0.100 a frame"}},
      {"a spinner that pauses and resumes",
       [](Fixture& fx) {
         const size_t t = fx.track("spinner");
         float phase = 0;
         for (uint64_t f = 0; f < 40; ++f) {
           // Frames 20 to 22 repeat the phase of frame 19 and the spinner goes on from there, so
           // no step is larger than usual.
           if (f < 20 || f > 22) phase = wrap01(phase + 0.1f);
           fx.put(t, f, {10, 10, 20, 20}).phase = phase;
         }
       },
       {}},
      {"rests and sets off, again and again",
       [](Fixture& fx) {
         float y = 10;
         const size_t t = fx.track("box");
         for (uint64_t f = 0; f < 50; ++f) {
           const uint64_t in_cycle = (f + 4) % 7;  // moves on frames 10, 11, 17, 18, 24, 25 …
           // Four moves of 2 pt start on frames 10, 17, 24 and 31. The first is the ordinary
           // start, so the box sets off again three times, dated from 17.
           if (f >= 10 && f < 33 && in_cycle < 2) y += 1;
           fx.put(t, f, at_y(y));
         }
       },
       {"stop-start box @17 y rests and sets off again 3 times in 2 s"}, 50},
      {"still moving at the end",
       [](Fixture& fx) {
         const size_t p = fx.track("panel");
         // Frame 70 is where the last 0.5 s of 100 frames begins: 100 - 30. The row shares the
         // panel's motion and gets no line of its own.
         fx.span(p, 0, 100, [](uint64_t f) { return GateRect{0.25f * float(f), 0, 100, 100}; });
         fx.span(fx.track("panel/row", p), 0, 100, [](uint64_t f) { return GateRect{0.25f * float(f), 0, 100, 20}; });
       },
       {"never-settles panel @70 still moving 0.25 pt/frame in the last 0.5 s"}, 100},
      {"frames after the motion ended",
       [](Fixture& fx) {
         fx.span(fx.track("box"), 0, 90, [](uint64_t) { return GateRect{0, 0, 20, 20}; });
         fx.rec.motion_end = 10;
         // (75 - 10) / 60 = 1.08 s after the end. The box itself stays still; the request for a
         // frame is the finding.
         fx.rec.frame_flag[75] = 1;
       },
       {"wakes-after-end frame @75 asked for a frame 1.08 s after the motion ended"}, 90},
  });
}

TEST(GateChecks, CommitsIdentityAndClips) {
  // Marks frames 10 to 29 as active, 20 in all, with view runs from frame 12 on: poll on the
  // first, layout on the rest. 6 of 20 is reported and 5 is not.
  const auto scroll = [](Fixture& fx, size_t committed) {
    for (uint64_t f = 10; f < 30; ++f) fx.rec.frame_causes[f].any_active = 1;
    for (uint64_t f = 12; f < 12 + committed; ++f) fx.rec.frame_causes[f].causes = f == 12 ? 0x01 : 0x04;
  };
  const auto viewport = [](Fixture& fx, const std::function<float(uint64_t)>& height, bool scripted) {
    if (scripted) fx.rec.marks.push_back({20, "script"});
    const size_t v = fx.track("list");
    fx.span(v, 0, 40, [](uint64_t) { return GateRect{0, 0, 100, 100}; });
    const size_t c = fx.track("list/content", v);
    for (uint64_t f = 0; f < 40; ++f) {
      // The content ends at -200 + 300 = 100, the viewport's bottom edge, so it is pinned until
      // frame 20. At 330 high it ends at 130, which is 30 below.
      Sample& s = fx.put(c, f, {0, -200, 100, height(f)});
      s.visible = {0, 0, 100, 100};
    }
  };
  run_table({
      {"the view rebuilt during a scroll", [&](Fixture& fx) { scroll(fx, 6); },
       {"scroll-commit frame @12 ran the view on 6 of the 20 frames of a scroll (poll, layout): the debug build's "
        "`zarn:` warning names the site"}},
      {"five rebuilt frames", [&](Fixture& fx) { scroll(fx, 5); }, {}},
      {"a row that leaves as its copy mounts",
       [](Fixture& fx) {
         const size_t a = fx.track("list/row-a/label"), b = fx.track("list/row-b/label");
         for (uint64_t f = 0; f < 30; ++f) {
           // Row a fades from frame 20 with kLeaving set and row b fades in from 21, so neither is
           // a pop; the shared text ties the two together.
           Sample& s = fx.put(a, f, {0, 0, 100, 20}, f < 20 ? 1.0f : 1.0f - 0.1f * float(f - 19));
           if (f >= 20) s.flags |= sample_flag::kLeaving;
         }
         fx.span(b, 21, 40, [](uint64_t) { return GateRect{0, 20, 100, 20}; }, [](uint64_t f) { return std::min(1.0f, 0.1f * float(f - 20)); });
         fx.rec.tracks[a].texts = {{0, "Hello there, friend"}};
         fx.rec.tracks[b].texts = {{21, "Hello there, friend"}};
       },
       {"remount row-a/label @20 \"Hello there, friend\" leaves as a copy mounts at row-b/label"}},
      {"a second element under a key",
       [](Fixture& fx) {
         fx.span(fx.track("app/list/row"), 0, 40, [](uint64_t) { return GateRect{0, 0, 100, 20}; });
         const size_t dup = fx.track("app/list/row#dup1");
         fx.span(dup, 0, 40, [](uint64_t) { return GateRect{0, 20, 100, 20}; });
         // With no visible height on frames 0 to 4 the duplicate cannot be seen, so it is dated
         // frame 5.
         for (size_t i = 0; i < 5; ++i) fx.rec.tracks[dup].samples[i].visible.h = 0;  // clipped away at first
       },
       {"twice list/row#dup1 @5 a second element under its key"}},
      {"content pinned to its end grows", [&](Fixture& fx) { viewport(fx, [](uint64_t f) { return f < 20 ? 300.0f : 330.0f; }, false); },
       {"unpinned list/content @20 its end, pinned at frame 19, is 30.0 pt below the viewport"}},
      {"content grows after a script event",
       [&](Fixture& fx) { viewport(fx, [](uint64_t f) { return f < 20 ? 300.0f : 330.0f; }, true); }, {}},
      {"a slide that ends under its clip",
       [](Fixture& fx) {
         const size_t t = fx.track("box");
         for (uint64_t f = 0; f < 40; ++f) {
           // Travels 100 pt, rests at 110 from frame 19, and loses its visible area at 21. The
           // case after it travels 30 pt, which is too short to be reported.
           const float x = f < 10 ? 10.0f : std::min(110.0f, 10.0f + 10.0f * float(f - 9));
           Sample& s = fx.put(t, f, at_x(x));
           if (f >= 21) s.visible = {x, 50, 0, 0};
         }
       },
       {"lands-unseen box @21 travelled in view, then its clip hid it where it rests"}},
      {"a short slide that ends under its clip",
       [](Fixture& fx) {
         const size_t t = fx.track("box");
         for (uint64_t f = 0; f < 40; ++f) {
           const float x = f < 10 ? 10.0f : std::min(40.0f, 10.0f + 10.0f * float(f - 9));
           Sample& s = fx.put(t, f, at_x(x));
           if (f >= 21) s.visible = {x, 50, 0, 0};
         }
       },
       {}},
  });
  EXPECT_EQ(gate_commit_cause_name(0x0001), std::vector<std::string_view>{"poll"});
  // 0x0205 is 0x0200 + 0x0004 + 0x0001, named from the lowest bit up. Bits with no name, as in
  // 0x0c00, are left out.
  EXPECT_EQ(gate_commit_cause_name(0x0205), (std::vector<std::string_view>{"poll", "layout", "instant"}));
  EXPECT_TRUE(gate_commit_cause_name(0x0c00).empty());
}

}  // namespace
}  // namespace zarn::motion_gate_checks_test
