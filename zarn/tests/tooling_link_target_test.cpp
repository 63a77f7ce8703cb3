// A scripted pointer action may aim at a link by its target: a tool run of a small application
// clicks the link as a user would, and the text's link handler gets that link. The tree dump
// and the frame trace list each link beside the elements, with its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/app/headless.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/tooling/element_tree.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tool_core/trace_frame.h"
#include "zarn/tests/build_fixture.h"

namespace zarn::tooling_link_target_test {
namespace {

using namespace script_kind;

std::vector<std::string>& opened() {
  static std::vector<std::string> urls;
  return urls;
}

struct Page {};

El page_view(Page&, Cx&) {
  El t = text_from_str("read the guide or the notes");
  t = el_text_link(std::move(t), 9, 14, "docs:guide", LinkLooks{});
  t = el_text_link(std::move(t), 22, 27, "docs:notes", LinkLooks{});
  t = el_on_link(std::move(t), Handler::make([](Cx&, const Interaction& i) {
                   if (const auto* l = i.get_if<interaction::Link>()) opened().push_back(l->url);
                 }));
  return test::keyed(test::column({test::keyed(std::move(t), "links")}), "page");
}

AppSpec<Page> page_spec() {
  AppSpec<Page> spec;
  spec.title = "Page";
  spec.window_size = {300, 100};
  spec.initial_state = [] { return Page{}; };
  spec.view = page_view;
  return app_spec_build(std::move(spec));
}

TEST(ScriptedInput, AClickAimedAtALinksTargetOpensThatLink) {
  opened().clear();
  AppSpec<Page> spec = page_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  const Result<Point> notes = tool_element_point(*t, "docs:notes");
  ASSERT_TRUE(notes.ok());
  ASSERT_TRUE(tool_apply_input(*t, PrimaryDown{}, *notes).ok());
  (void)tool_frame_turn(*t, 1.0 / 60);
  ASSERT_TRUE(tool_apply_input(*t, PrimaryUp{}, *notes).ok());
  (void)tool_frame_turn(*t, 1.0 / 60);
  EXPECT_EQ(opened(), std::vector<std::string>{"docs:notes"});
  EXPECT_EQ(tool_element_point(*t, "docs:other").error(), "script: no element with key docs:other");

  std::string links;
  const nlohmann::json tree = write_tree_json(*t->runtime, 0);
  for (const nlohmann::json& e : tree["elements"]) {
    if (e.value("role", "") != "link") continue;
    const double x = e["rect"][0].get<double>(), w = e["rect"][2].get<double>();
    links += e.value("path", "") + " " + e.value("target", "") +
             (e.value("hovered", false) ? " hovered" : "") +
             (x <= notes->x && notes->x <= x + w ? " under-the-click" : "") + "\n";
  }
  EXPECT_EQ(links,
            "page/links#link-0 docs:guide\n"
            "page/links#link-1 docs:notes hovered under-the-click\n");

  // The trace names both links though they have no key of their own.
  Result<TraceWriter> trace = trace_jsonl_create(::testing::TempDir() + "links.trace.jsonl", "frame", 300, 100, 60, 1);
  ASSERT_TRUE(trace.ok());
  const std::string line = frame_trace_runtime_line(*trace, *t->runtime, 0, 0);
  EXPECT_NE(line.find("\"page/links#link-0\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"page/links#link-1\""), std::string::npos) << line;
}

}  // namespace
}  // namespace zarn::tooling_link_target_test
