// The commit's summary flags, scroll viewports and the fields the paint's short way reads are
// worked out with what the build noted its records hold, leaving unread what none holds. After
// every commit they must equal a walk that reads every record whole: through tables that gain
// and lose borders, decorations, handlers, focus, edit states, texts with extras, scales and
// group opacities, through memo runs reused and through records leaving with their parts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/transform_builders.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/table_summary.h"

namespace zarn::test::commit_table_summary_test {
namespace {

// What one row holds beside its text.
enum class Part : uint8_t {
  kPlain,
  kBorderHover,
  kImage,
  kStacking,
  kKeyUp,
  kDismiss,
  kFocus,
  kEditState,
  kTextExtras,
  kLiveText,
  kScaled,
  kGroupOpacity,
  kSticky,
  kViewport,
};

struct Row {
  Part part = Part::kPlain;
  int key = 0;  // a row keeps its key when one before it goes
};

struct RowsState {
  std::vector<Row> rows;
  bool memo = false;  // the rows in a memo view, reused while nothing changes
  int generation = 0;
};

Handler ignore() {
  return Handler::make([](Cx&, const Interaction&) { return false; });
}

El part_row(Part part, int i, int generation) {
  El r = keyed(sized(200, 20), "row" + std::to_string(i));
  r.visual.background = {0.1f, 0.1f, generation % 2 ? 0.3f : 0.2f, 1};
  El text = text_from_string("row " + std::to_string(i));
  switch (part) {
    case Part::kPlain: break;
    case Part::kBorderHover: r.visual.border.mut().hover_color = {1, 0, 0, 1}; break;
    case Part::kImage: r = el_image(std::move(r), pixels_new()); break;
    case Part::kStacking: r.visual.decoration.mut().motion.stacking_order = 2; break;
    case Part::kKeyUp: r = el_on_key_up(std::move(r), ignore()); break;
    case Part::kDismiss: r.handlers.mut().dismiss = DismissHandler{}; break;
    case Part::kFocus: r = el_focusable(std::move(r), true); break;
    case Part::kEditState: r.props.mut().edit_state = Box<EditState>(EditState{}); break;
    case Part::kTextExtras: text.text.mut().extras.mut().layout_param = 1; break;
    case Part::kLiveText: text = el_live_text(std::move(text), std::make_shared<LiveValue>(), "0123456789"); break;
    case Part::kScaled: r.scale = 0.5f; break;
    case Part::kGroupOpacity: r = el_group_opacity(std::move(r), 0.5f); break;
    case Part::kSticky: r = el_sticky(std::move(r), StickySetting{.edge = kStickyTop}); break;
    case Part::kViewport: r = el_scroll(std::move(r), 0, 0, 2, 3); break;
  }
  return el_child(std::move(r), std::move(text));
}

El rows_view(RowsState& s) {
  auto rows = [&s] {
    std::vector<El> kids;
    for (const Row& row : s.rows) kids.push_back(part_row(row.part, row.key, s.generation));
    return keyed(column(std::move(kids)), "rows");
  };
  El body = s.memo ? memo_view(7, uint64_t(s.generation), rows) : rows();
  return keyed(column({std::move(body), keyed(sized(200, 20), "tail")}), "root");
}

// Right after a commit: the frames after it may settle what the commit saw (a group reaching
// its rest), and the summary stands for the table as the commit left it.
void expect_summary_of_whole_records(const Runtime& rt, uint64_t& checked_stamp, const std::string& step) {
  SCOPED_TRACE(step);
  const CommitState& cs = rt.commit;
  if (!summary_stands(cs) || cs.stamp == checked_stamp) return;
  checked_stamp = cs.stamp;
  std::vector<uint32_t> viewports;
  UnseenChanges whole;
  const TableSummary s = table_summary(rt.build.elements, rt.build.elements.size(), TableBoxes{}, false, viewports,
                                       whole, cs.stamp);
  EXPECT_EQ(s.flags, cs.summary);
  EXPECT_EQ(viewports, cs.viewports);
  EXPECT_EQ(whole.fields, cs.unseen.fields);
}

std::vector<Row> every_row(Part part) {
  std::vector<Row> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({part, i});
  return rows;
}

TEST(CommitTableSummary, NotedSummaryEqualsAWalkOverWholeRecords) {
  AppWindow<RowsState> w(rows_view, 400, 600);
  uint64_t checked_stamp = 0;
  int commits = 0;
  const Part parts[] = {Part::kBorderHover, Part::kImage,      Part::kStacking,  Part::kKeyUp,
                        Part::kDismiss,     Part::kFocus,      Part::kEditState, Part::kTextExtras,
                        Part::kLiveText,    Part::kScaled,     Part::kGroupOpacity, Part::kSticky,
                        Part::kViewport};
  for (const bool memo : {false, true}) {
    for (const Part part : parts) {
      // Plain rows, one row holding the part, the part's row gone (leaving with its part while
      // the rows that stay hold none), and plain rows once more.
      std::vector<Row> one = every_row(Part::kPlain);
      one[2].part = part;
      std::vector<Row> dropped = one;
      dropped.erase(dropped.begin() + 2);
      const std::vector<std::vector<Row>> steps = {every_row(Part::kPlain), one, dropped, every_row(part),
                                                    every_row(Part::kPlain)};
      for (size_t k = 0; k < steps.size(); ++k) {
        w.state().rows = steps[k];
        w.state().memo = memo;
        // Even steps keep the generation: a memo view's run is reused.
        if (k % 2) ++w.state().generation;
        w.rt().rebuild_needed = true;
        const std::string name = "part " + std::to_string(int(part)) + (memo ? " in a memo" : "") + ", step " +
                                 std::to_string(k);
        for (int frame = 0; frame < 240; ++frame) {
          const bool more = w.turn();
          commits += w.rt().commit.stamp != checked_stamp;
          expect_summary_of_whole_records(w.rt(), checked_stamp, name + ", frame " + std::to_string(frame));
          if (!more) break;
        }
        ASSERT_FALSE(::testing::Test::HasFailure()) << name;
      }
    }
  }
  EXPECT_GE(commits, 2 * int(std::size(parts)) * 5) << "every step commits";
}

}  // namespace
}  // namespace zarn::test::commit_table_summary_test
