/*
 * Exercises what happens to the element table around a frame: paint order, dropping records whose
 * scene node left, the rewind tape, visibility and drawn-layout reports, unseen exits, focus
 * repair and text painting. Some tests hand-build records or fixtures and call one step directly;
 * others run whole turns through a `TurnDriver` and read the runtime's painting state afterwards.
 * Records refer to their parent by table index, while the scene, scroll states and travel list use
 * node ids, so the tests keep the two apart. Several steps keep memory between calls, which makes
 * the order of calls within a test part of what it checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "runtime_fixture.h"
#include "turn_fixture.h"
#include "zarn/src/runtime/frame_end/drop_stale.h"
#include "zarn/src/runtime/frame_end/frame_index_tree.h"
#include "zarn/src/runtime/frame_end/reports.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/input/focus_repair.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::test::runtime_frame_update_test {
namespace {

// `parent` is an index into the table being built, not a node id. A negative `z` is stored through
// a cast to `uint16_t`, so -1 is kept as 65535 and has to be read back as signed. With `z` 0 the
// decoration stays at its default.
ElementRecord record(std::optional<uint64_t> parent, std::string path, int16_t z = 0) {
  ElementRecord r;
  r.parent = parent;
  r.key_path = std::move(path);
  if (z != 0) r.visual.decoration.mut().motion.stacking_order = uint16_t(z);
  return r;
}

std::vector<uint32_t> order_of(const std::vector<ElementRecord>& el, std::vector<uint32_t> lifted = {},
                               bool top_layer = false) {
  PaintOrderInputs in;
  in.elements = el;
  in.lifted = lifted;
  in.has_top_layer = top_layer;
  // The flag is derived from the records themselves, so a caller can't pass a table with stacking
  // orders and forget to announce them.
  for (const ElementRecord& r : el) in.has_z_order |= element_z_order(r) != 0;
  std::vector<uint32_t> out;
  frame_index_tree(in, out);
  return out;
}

TEST(FrameIndexTree, SiblingsPaintByStackingOrderEachWithItsSubtree) {
  // root; a (z 0) with a child; b (z -1) with a child; c (z 2).
  std::vector<ElementRecord> el;
  el.push_back(record(std::nullopt, "root"));
  el.push_back(record(0, "root/a"));
  el.push_back(record(1, "root/a/x"));
  el.push_back(record(0, "root/b", -1));
  el.push_back(record(3, "root/b/y"));
  el.push_back(record(0, "root/c", 2));
  // The root's children 1, 3 and 5 have z 0, -1 and 2, so they paint as 3, 1, 5. Each brings its
  // child along: 3 with 4, then 1 with 2.
  EXPECT_EQ(order_of(el), (std::vector<uint32_t>{0, 3, 4, 1, 2, 5}));

  // Without stacking orders or lifted elements the order is document order: empty.
  for (ElementRecord& r : el) r.visual.decoration = Cow<Decoration>{};
  // An empty result doesn't mean that nothing is painted; it stands for the plain order 0 to 5.
  EXPECT_TRUE(order_of(el).empty());

  // A flying element's subtree leaves its place and comes after the main walk; a lifted element
  // inside another lifted one gets its own walk after it; out-of-range lifts are ignored.
  EXPECT_EQ(order_of(el, {1, 99}), (std::vector<uint32_t>{0, 3, 4, 5, 1, 2}));
  // Marks an element and its own child, with no `lifted` list this time. The walk of 1 must leave
  // out 2, which then gets its own walk, so each index still appears once.
  el[1].tail_flags = kTailTopLayer;
  el[2].tail_flags = kTailTopLayer;
  EXPECT_EQ(order_of(el, {}, true), (std::vector<uint32_t>{0, 3, 4, 5, 1, 2}));
  // Lifting the root empties the main walk. The root's walk then comes first, without 1 and 2, and
  // gives the same order as before.
  EXPECT_EQ(order_of(el, {0}, true), (std::vector<uint32_t>{0, 3, 4, 5, 1, 2}));
}

// A record is stale when the scene has no node with its id. The test checks that the tables keyed
// by index, node id and key path all follow the removal.
TEST(DropStale, TenRecordsLoseThreeAndTheParentLinksFollow) {
  Runtime rt;
  // 0 root; 1 list (root); 2..4 rows of the list; 5 panel (root); 6 inside the panel; 7 inside 6;
  // 8, 9 under the root.
  const std::vector<std::optional<uint64_t>> parents = {std::nullopt, 0, 1, 1, 1, 0, 5, 6, 0, 0};
  for (uint32_t i = 0; i < parents.size(); ++i) {
    ElementRecord r = record(parents[i], "e" + std::to_string(i));
    // Ids start at 100 so that an index used in place of a node id, or the reverse, shows up as a
    // wrong result.
    r.node_id = 100 + i;
    rt.build.elements.push_back(std::move(r));
  }
  rt.build.commit_table_len = 10;
  const std::set<uint32_t> gone = {3, 5, 9};
  for (uint32_t i = 0; i < 10; ++i) {
    if (gone.count(i)) continue;
    // Nodes exist for the survivors only; nothing else tells the step that 3, 5 and 9 are gone.
    motion::scene_insert_node(rt.commit.scene, motion::NodeId(100 + i), std::nullopt, motion::SceneNode{});
  }
  rt.build.scroll.states[103];  // a dropped viewport's state goes with it
  rt.build.scroll.states[101];
  // Lists are looked up by key path, unlike the scroll states above, which go by node id. Indexing
  // creates the empty entry.
  rt.build.lists["e5"];         // a list whose element left
  rt.build.lists["e1"];
  rt.commit.travel.push_back({109, {}});
  rt.commit.travel.push_back({104, {}});

  ElementRemap remap;
  // Returns whether anything was dropped and fills `remap`, which gives for each old index the new
  // one, or nothing for a dropped record.
  ASSERT_TRUE(drop_stale_elements(runtime_frame_view(rt), remap));
  const std::vector<ElementRecord>& el = rt.build.elements;
  // The size is asserted before the indexed checks that follow depend on it.
  ASSERT_EQ(el.size(), 7u);
  std::vector<std::string> paths;
  std::vector<std::optional<uint64_t>> links;
  for (const ElementRecord& r : el) {
    paths.push_back(r.key_path);
    links.push_back(r.parent);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"e0", "e1", "e2", "e4", "e6", "e7", "e8"}));
  // e4 moved down by one, e6 lost its parent (a root now), e7 follows e6 to index 4.
  EXPECT_EQ(links, (std::vector<std::optional<uint64_t>>{std::nullopt, 0, 1, 1, std::nullopt, 4, 0}));
  EXPECT_EQ(remap[4], std::optional<uint32_t>(3));
  EXPECT_EQ(remap[5], std::nullopt);
  EXPECT_EQ(rt.build.id_index.size(), 7u);
  // Node 107 was at index 7. Records 3 and 5 before it are gone, so it is now at 5; dropping 9
  // behind it changes nothing.
  EXPECT_EQ(rt.build.id_index.at(107), 5u);
  EXPECT_EQ(rt.build.commit_table_len, 7u);
  EXPECT_FALSE(rt.build.scroll.states.count(103));
  EXPECT_TRUE(rt.build.scroll.states.count(101));
  EXPECT_FALSE(rt.build.lists.count("e5"));
  EXPECT_TRUE(rt.build.lists.count("e1"));
  ASSERT_EQ(rt.commit.travel.size(), 1u);
  EXPECT_EQ(rt.commit.travel[0].node, 104u);

  // Nothing more to drop: the table stays.
  EXPECT_FALSE(drop_stale_elements(runtime_frame_view(rt), remap));
  EXPECT_EQ(rt.build.elements.size(), 7u);
}

// The tape stores differences: an element's first word has one bit per changed value, and only
// those values follow. The frames below share one tape, so each expectation depends on the frames
// before it.
TEST(RewindTape, AFrameRecordsWhatChangedAndTheSlotsThatWent) {
  RewindTape t;
  auto frame = [&](std::vector<std::array<int32_t, 5>> values) {
    // Remembers where the tape ended, so the lambda returns just the words added by this frame.
    const size_t from = t.words.size();
    rewind_tape_begin(t, 400, 300, 0.5);
    // Every entry uses node 7, so two values in one frame stand for two elements of the same node.
    for (const auto& v : values) rewind_tape_element(t, 7, "card", v);
    rewind_tape_record(t);
    return std::vector<uint32_t>(t.words.begin() + ptrdiff_t(from), t.words.end());
  };
  const std::array<int32_t, 5> at{1000, 2050, 10000, 3000, 1000};  // (10.004, 20.5) 100 x 30, opacity 1
  // 31 is binary 11111: all five values are new, and all five follow.
  EXPECT_EQ(frame({at}), (std::vector<uint32_t>{31, 1000, 2050, 10000, 3000, 1000}));
  std::array<int32_t, 5> moved = at;
  moved[0] = 1200;
  // Only the first value differs, so the mask is 1 and the single word 1200 follows.
  EXPECT_EQ(frame({moved}), (std::vector<uint32_t>{1, 1200}));
  // If the second element were not skipped, `at` would put the first value back to 1000 and write
  // words for it.
  EXPECT_EQ(frame({moved, at}), std::vector<uint32_t>{}) << "unchanged; a second element of the node is skipped";
  EXPECT_EQ(frame({}), std::vector<uint32_t>{0}) << "gone: a removal word for slot 0";
  // After a removal the old values no longer serve as a base, so all five are written again
  // although they match the last ones seen.
  EXPECT_EQ(frame({moved}), (std::vector<uint32_t>{31, 1200, 2050, 10000, 3000, 1000})) << "back after a gap";
  // The name is stored once, even though the element left and came back.
  EXPECT_EQ(t.names, std::vector<std::string>{"card"});
  // Frames that added no words are counted too: five calls, five entries, the last stamped 5.
  ASSERT_EQ(t.frames.size(), 5u);
  EXPECT_EQ(t.frames[4].stamp, 5u);

  // One more increment of this unsigned counter would wrap to 0, so the next frame has to skip to
  // 1.
  t.frame = 0xFFFFFFFFu;
  rewind_tape_begin(t, 400, 300, 1);
  EXPECT_EQ(t.frame, 1u) << "0 never names a frame";
}

struct Cards {
  float x = 10;
};

El cards_view(Cards& s) {
  El card = el_tooltip(keyed(sized(100, 30), "card"), "Card");
  layout::style_set_margin_left(card.style, s.x);
  return keyed(column({std::move(card), keyed(sized(50, 20), "plain")}), "root");
}

// The words of a two-turn run of the virtual clock, with each frame's time.
std::pair<std::vector<uint32_t>, std::vector<double>> run_cards() {
  TurnDriver<Cards> d(cards_view);
  // Attached before the first turn so that the card's first appearance is on the tape.
  d.rt.painting.rewind_tape = std::make_shared<RewindTape>();
  d.turn();
  d.state.x = 12;
  // Assigning to `state.x` is a plain write that notifies nobody, so the rebuild has to be asked
  // for; the view then runs again with margin 12.
  d.rt.rebuild_needed = true;
  d.turn();
  std::vector<double> times;
  for (const RewindFrame& f : d.rt.painting.rewind_tape->frames) times.push_back(f.time);
  const auto& words = d.rt.painting.rewind_tape->words;
  // Copies the words, because the driver and its runtime are destroyed on return.
  return {std::vector<uint32_t>(words.begin(), words.end()), times};
}

TEST(RewindTape, AVirtualClockRunRecordsTheSameTapeEveryTime) {
  const auto first = run_cards();
  // Guards the call to `front()` below, which is undefined on an empty vector.
  ASSERT_FALSE(first.first.empty());
  EXPECT_EQ(first.first.front() & 31, 31u) << "the card's first frame has every field";
  // Runs a second, fresh driver and compares words and times exactly, with no tolerance.
  EXPECT_EQ(run_cards(), first);
  ASSERT_EQ(first.second.size(), 2u);
  EXPECT_DOUBLE_EQ(first.second[1] - first.second[0], kFrame) << "stamped with the runtime's clock";
}

TEST(VisibilityReports, HalfOfTheElementOrOfTheWindowCounts) {
  // The first number is the top edge of the area, followed by its width of 400 and its lower limit
  // of 300.
  const VisibleArea window{0, 400, 300};
  struct Case {
    Vec4 rect;
    bool visible;
  };
  // Rects are x, y, width, height. The fourth has just 300 of its 900 rows inside, a third, and
  // counts because it fills the window. The last has no area, so it is not visible even though it
  // lies within the window.
  const Case cases[] = {
      {{0, 240, 100, 100}, true},    // 60 of 100 rows inside
      {{0, 260, 100, 100}, false},   // 40
      {{0, 250, 100, 100}, true},    // exactly half
      {{0, -300, 400, 900}, true},   // larger than the window and covering it
      {{500, 0, 10, 10}, false},     // beside it
      {{0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_visible(c.rect, window), c.visible) << c.rect.y;
  EXPECT_FALSE(rect_visible({0, 40, 100, 100}, VisibleArea{100, 400, 300})) << "the area starts lower: 40 rows";

  // Reports go out on a change only, and for a first sighting only when visible.
  RuntimeFixture f;
  const uint32_t a = f.add(std::nullopt, "a", {0, 0, 100, 100});
  const uint32_t b = f.add(std::nullopt, "b", {0, 0, 100, 100});
  f.handlers(a).on_visible = RuntimeFixture::noop();
  f.handlers(b).on_visible = RuntimeFixture::noop();
  // Holds the last known answer per element across the three calls below; without it every call
  // would be a first sighting.
  std::unordered_map<uint64_t, bool> memory;
  InteractionQueue q;
  // The painted rects differ from the elements' frames, which both lie fully inside the window, so
  // the painted position is what decides.
  std::vector<Vec4> painted = {{0, 240, 100, 100}, {0, 260, 100, 100}};
  // a has 60 rows inside and is reported. b has 40; being hidden at first sight, it is noted
  // without a report.
  EXPECT_TRUE(visibility_reports(f.elements, painted, {}, window, memory, q));
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].interaction.get_if<interaction::Visible>()->key, "a");
  q.clear();
  EXPECT_FALSE(visibility_reports(f.elements, painted, {}, window, memory, q));
  // b now spans 200 to 300, fully inside, while a drops to 40 rows. Both answers flip, and the
  // reports come in table order.
  painted[1].y = 200;
  painted[0].y = 260;
  EXPECT_TRUE(visibility_reports(f.elements, painted, {}, window, memory, q));
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FALSE(q[0].interaction.get_if<interaction::Visible>()->visible);
  EXPECT_TRUE(q[1].interaction.get_if<interaction::Visible>()->visible);
}

// A rect is compared with the last one reported, not with the last one seen, so slow drift can't
// go unnoticed forever.
TEST(DrawnLayoutReports, SmallDriftsAddUpAndMovingElementsWait) {
  RuntimeFixture f;
  const uint32_t a = f.add(std::nullopt, "a", {0, 0, 100, 100});
  f.handlers(a).on_drawn_layout_tx = RuntimeFixture::noop();
  std::unordered_map<uint64_t, DrawnLayoutMemory> memory;
  InteractionQueue q;
  std::vector<Vec4> painted = {{0, 0, 100, 100}};
  auto report = [&](bool settled = true, bool suspended = false) {
    // Cleared on each call, so the returned size counts the reports of that call alone.
    q.clear();
    drawn_layout_reports(f.elements, painted, {}, settled, suspended, memory, q);
    return q.size();
  };
  EXPECT_EQ(report(), 1u) << "first sighting";
  painted[0].x = 0.4f;
  EXPECT_EQ(report(), 0u);
  painted[0].x = 0.8f;
  // The entry still holds x 0 because 0.4 was not reported. Had it been updated then, the
  // difference would be 0.4 again and nothing would go out.
  EXPECT_EQ(report(), 1u) << "0.4 + 0.4 passed half a pixel";
  EXPECT_EQ(q[0].interaction.get_if<interaction::DrawnLayoutTx>()->rect[0], 0.8f);
  painted[0].x = 5;
  EXPECT_EQ(report(false), 0u) << "still moving: nothing, and the entry goes";
  EXPECT_TRUE(memory.empty());
  EXPECT_EQ(report(true, true), 0u) << "reads suspended: a first sighting is only remembered";
  // The suspended call stored x 5, so this one finds no change and the skipped report isn't made
  // up for later.
  EXPECT_EQ(report(), 0u);
}

// An exit is cut short only when the last paint shows that it could not be seen. The second and
// third cases each change one condition of the first, and the exit stays.
TEST(FrameUpdate, AnUnseenExitUnderAHiddenParentIsNotPlayed) {
  struct Case {
    const char* name;
    bool painted;  // the table was painted since its commit
    bool flying;
    // 1/1024 is faint but not zero, so the check has to use a threshold.
    float opacity;
    uint32_t removed;
  };
  const Case cases[] = {
      {"faint under a hidden panel", true, false, 1.0f / 1024, 1},
      {"flying keeps its exit", true, true, 1.0f / 1024, 0},
      {"nothing painted since the commit", false, false, 1.0f / 1024, 0},
  };
  for (const Case& c : cases) {
    Runtime rt;
    const std::vector<std::optional<uint64_t>> parents = {std::nullopt, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
      ElementRecord r = record(parents[i], "e" + std::to_string(i));
      r.node_id = i + 1;
      rt.build.elements.push_back(std::move(r));
      std::optional<uint32_t> parent_node;
      // The parent's node id is its index plus one. Parents come first in the table, so the node
      // was inserted in an earlier round.
      if (parents[i]) parent_node = motion::scene_node_index(rt.commit.scene, motion::NodeId(*parents[i] + 1));
      motion::scene_insert_node(rt.commit.scene, motion::NodeId(i + 1), parent_node, motion::SceneNode{});
    }
    motion::presence_exit(rt.commit.scene, motion::NodeId(3));
    // The exiting element is the leaving copy behind the two live ones, as a commit leaves it.
    rt.build.commit_table_len = 2;
    rt.build.leaving_records = 1;
    // One entry per record: the root was drawn, while the panel and the exiting element inside it
    // were not.
    rt.painting.paint->visible = {1, 0, 0};
    rt.painting.painted_opacity = {1, 1, c.opacity};
    // With 0, the visibility and opacity above can't be taken as describing this table, so the
    // exit stays.
    rt.commit.painted_since_commit = c.painted ? 1 : 0;
    if (c.flying) rt.commit.travel.push_back({3, {}});
    EXPECT_EQ(remove_unseen_exits(runtime_frame_view(rt)), c.removed) << c.name;
    EXPECT_EQ(rt.commit.scene.index.contains(motion::NodeId(3)), !c.removed) << c.name;
  }
}

TEST(FrameUpdate, AnIdleFrameKeepsTheLastStream) {
  TurnDriver<Cards> d(cards_view);
  d.turn();
  // Kept to compare with, since the first turn may paint more than once.
  const uint64_t paints = d.rt.painting.paints;
  EXPECT_GE(paints, 1u);
  // Nothing changed: the frame keeps the last stream.
  d.turn();
  EXPECT_EQ(d.rt.painting.paints, paints);
  EXPECT_FALSE(d.rt.animating);
}

// Focus repair, each case from an old table and a new one.
struct FocusCase {
  const char* name;
  std::function<void(RuntimeFixture& old, RuntimeFixture& fresh)> tables;
  std::optional<std::string> focused;
  std::optional<FocusKeyRequest> request;
  std::optional<std::string> want;
  bool visible = false;
};

// A list of three focusable items and a trigger button beside it, in either table.
void list_of_three(RuntimeFixture& f, std::vector<int> items, bool with_list = true) {
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 300});
  f.focusable(f.add(root, "trigger", {0, 0, 100, 30}));
  if (!with_list) return;
  const uint32_t list = f.add(root, "list", {0, 40, 100, 200});
  // The number sets both key and position, so leaving out i1 keeps i2 at the same key path and
  // place instead of moving it up.
  for (int i : items) f.focusable(f.add(list, "i" + std::to_string(i), {0, 40.0f + 30 * i, 100, 70.0f + 30 * i}));
}

void menu_open(RuntimeFixture& f) {
  list_of_three(f, {0, 1, 2});
  // Parent 0 is the root, which `list_of_three` adds first.
  const uint32_t menu = f.add(0, "menu", {200, 0, 300, 100});
  f.focus(menu).focus_return_key = "trigger";
  f.focusable(f.add(menu, "item", {200, 0, 300, 30}));
}

TEST(FocusRepair, TheTargetFollowsTheFirstRuleThatGivesOne) {
  // The cases go from the nearest target to the farthest: the same key path, the next item, the
  // one before, then the parent's first focusable. A request is tried against the new table and
  // changes nothing when its key isn't there.
  const std::vector<FocusCase> cases = {
      {"kept under the same key path", [](auto& o, auto& n) { list_of_three(o, {0, 1, 2}); list_of_three(n, {0, 1, 2}); },
       "root/list/i1", std::nullopt, "root/list/i1"},
      {"a vanished item: the next one", [](auto& o, auto& n) { list_of_three(o, {0, 1, 2}); list_of_three(n, {0, 2}); },
       "root/list/i1", std::nullopt, "root/list/i2"},
      {"the last item: the one before", [](auto& o, auto& n) { list_of_three(o, {0, 1, 2}); list_of_three(n, {0, 1}); },
       "root/list/i2", std::nullopt, "root/list/i1"},
      {"the list gone: its parent's", [](auto& o, auto& n) { list_of_three(o, {0, 1, 2}); list_of_three(n, {}, false); },
       "root/list/i2", std::nullopt, "root/trigger"},
      {"a menu gone: back to its trigger", [](auto& o, auto& n) { menu_open(o); list_of_three(n, {0, 1, 2}); },
       "root/menu/item", std::nullopt, "root/trigger"},
      {"a request for a container: its first focusable",
       [](auto& o, auto& n) { list_of_three(o, {0, 1, 2}); list_of_three(n, {0, 1, 2}); }, "root/trigger",
       FocusKeyRequest{"list", true, false}, "root/list/i0", true},
      {"a request nobody shows is dropped", [](auto& o, auto& n) { list_of_three(o, {0, 1}); list_of_three(n, {0, 1}); },
       "root/list/i1", FocusKeyRequest{"nothing", true, false}, "root/list/i1"},
      {"nothing focused stays so", [](auto& o, auto& n) { list_of_three(o, {0}); list_of_three(n, {0}); },
       std::nullopt, std::nullopt, std::nullopt},
      {"a newly active field wins over the request",
       [](auto& o, auto& n) {
         list_of_three(o, {0});
         list_of_three(n, {0});
         const uint32_t field = n.field(n.add(0, "field", {0, 250, 100, 280}));
         // Active in the new table only, as the old one has no such field. The request alone would
         // have given root/list/i0.
         n.el(field).edit_state()->active = 1;
       },
       "root/trigger", FocusKeyRequest{"list", true, false}, "root/field"},
  };
  for (const FocusCase& c : cases) {
    RuntimeFixture old, fresh;
    c.tables(old, fresh);
    if (c.focused) old.input.focus.current = Focused{*c.focused, std::nullopt, 0};
    // Has to be a named local, since the inputs keep a pointer to it during the call.
    const InputTables tables = fresh.tables();
    FocusRepairInputs in;
    in.old_elements = old.elements;
    in.new_elements = fresh.elements;
    in.tables = &tables;
    in.request = c.request;
    // Changes the old fixture's focus in place, so the result is read from `old`, not `fresh`.
    FocusRepairResult r = focus_repair(old.input.focus, in);
    const std::string* now = focused_key(old.input.focus);
    EXPECT_EQ(now ? std::optional<std::string>(*now) : std::nullopt, c.want) << c.name;
    EXPECT_EQ(r.moved, c.want != c.focused) << c.name;
    // The same request expects `visible` true when it chooses the target and false when the active
    // field wins.
    if (c.request && c.want && r.moved) {
      EXPECT_EQ(old.input.focus.visible, c.visible) << c.name;
    }
  }
}

TEST(FocusRepair, TheLastFocusIsForgottenUnlessAPressIsInProgress) {
  for (bool pressing : {false, true}) {
    RuntimeFixture old, fresh;
    list_of_three(old, {0});
    list_of_three(fresh, {0});
    // Nothing is focused, but the last focus is remembered. That item exists in both tables, so it
    // can't be forgotten for having vanished.
    old.input.focus.current = Unfocused{std::nullopt, std::string("root/list/i0")};
    const InputTables tables = fresh.tables();
    FocusRepairInputs in;
    in.old_elements = old.elements;
    in.new_elements = fresh.elements;
    in.tables = &tables;
    in.press_in_progress = pressing;
    focus_repair(old.input.focus, in);
    // `std::get` throws if the repair focused something, so this line also checks that focus
    // stayed empty.
    const auto& u = std::get<Unfocused>(old.input.focus.current);
    EXPECT_EQ(u.last_focused.has_value(), pressing);
  }
}

}  // namespace
}  // namespace zarn::test::runtime_frame_update_test

namespace zarn::test::runtime_frame_update_test {
namespace {

struct Label {};

size_t glyphs_in(const Runtime& rt) {
  const std::vector<Instance>& s = rt.painting.paint->stream.instances;
  return size_t(std::count_if(s.begin(), s.end(), [](const Instance& i) { return instance_kind(i) == InstanceKind::Glyph; }));
}

// The frame update paints what elements contain with the runtime's text context: a label's
// glyphs reach the stream in the turn that committed it; without a text context texts measure
// empty and only boxes are painted.
TEST(FrameUpdatePaint, TextsArePaintedWithTheRuntimesTextContext) {
  // The filled box gives the stream something to hold even when the text yields no glyphs, which
  // the last check relies on.
  std::function<El(Label&)> view = [](Label&) {
    return el_child(el_fill(El{}, Color{1, 1, 1, 1}), el_text_color(text_from_str("Hello"), Color{0, 0, 0, 1}));
  };
  TurnDriver<Label> with_text(view);
  TextState text = zarn::testing::inter_state();
  // Set before the first turn, because the glyphs are expected from that very turn: one for each
  // of the five letters.
  with_text.rt.build.text = &text;
  with_text.turn();
  EXPECT_EQ(glyphs_in(with_text.rt), 5u);
  // An idle frame keeps its stream, glyphs and all.
  with_text.turn();
  EXPECT_EQ(glyphs_in(with_text.rt), 5u);

  TurnDriver<Label> without(view);
  without.turn();
  EXPECT_EQ(glyphs_in(without.rt), 0u);
  EXPECT_FALSE(without.rt.painting.paint->stream.instances.empty());
}

}  // namespace
}  // namespace zarn::test::runtime_frame_update_test
