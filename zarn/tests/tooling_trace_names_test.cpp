// A trace lists an element under the name, class and host it declares, keyed or not, and leaves
// out an element the commit holds back, together with the parent link to it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "zarn/src/app/headless.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/trace_builders.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tool_core/trace_frame.h"
#include "zarn/tests/build_fixture.h"

namespace zarn::tooling_trace_names_test {
namespace {

struct Page {};

AppSpec<Page> page_spec() {
  AppSpec<Page> spec;
  spec.title = "Page";
  spec.window_size = {200, 100};
  spec.initial_state = [] { return Page{}; };
  // The four children cover the naming cases: a name with class and host, a name alone, neither
  // name nor key, and a keyed column that the test later holds back.
  spec.view = [](Page&, Cx&) -> El {
    El named = el_trace_host(el_trace_class(el_trace_name(test::sized(10, 10), "badge"), "Badge"), "shop");
    El plain = el_trace_name(test::sized(10, 10), "plain");
    El unnamed = test::sized(10, 10);
    // The child inside has its own key, so once the column is held there is still a listed element
    // whose parent is missing.
    El held = test::keyed(test::column({test::keyed(test::sized(10, 10), "held-child")}), "held");
    return test::keyed(test::column({std::move(named), std::move(plain), std::move(unnamed), std::move(held)}), "page");
  };
  return app_spec_build(std::move(spec));
}

// Indexes the line's "m" entries by their "nm". A line without "m" gives an empty map, and entries
// that share a name collapse into one, so the map's size counts distinct names.
std::map<std::string, nlohmann::json> metadata(const std::string& line) {
  std::map<std::string, nlohmann::json> out;
  const nlohmann::json doc = nlohmann::json::parse(line);
  for (const nlohmann::json& m : doc.value("m", nlohmann::json::array())) out[m["nm"]] = m;
  return out;
}

TEST(FrameTrace, ElementsGoUnderTheirTraceNamesAndHeldOnesStayOut) {
  AppSpec<Page> spec = page_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  Runtime& rt = *t->runtime;
  // The hold is set by hand after the frame has filled the element list and before the trace line
  // is made. The suffix "/held" matches the column but not ".../held-child".
  for (const ElementRecord& r : rt.build.elements)
    if (r.key_path.ends_with("/held")) rt.commit.held_nodes.insert(r.node_id);

  Result<TraceWriter> trace = trace_jsonl_create(::testing::TempDir() + "names.trace.jsonl", "frame", 200, 100, 60, 1);
  ASSERT_TRUE(trace.ok());
  const std::string line = frame_trace_runtime_line(*trace, rt, 0, 0);
  std::map<std::string, nlohmann::json> m = metadata(line);
  // The count is asserted first because operator[] on the map inserts an empty entry for a missing
  // name, which would also upset the size check below.
  ASSERT_TRUE(m.count("badge")) << line;
  EXPECT_EQ(m["badge"]["cls"], "Badge");
  EXPECT_EQ(m["badge"]["host"], "shop");
  ASSERT_TRUE(m.count("plain")) << line;
  // An element that declares a name but no class or host gets "zarn" for both.
  EXPECT_EQ(m["plain"]["cls"], "zarn");
  EXPECT_EQ(m["plain"]["host"], "zarn");
  std::string held_child;
  // The keyed child declares no trace name, so it is found by the end of its key path.
  for (const auto& [name, entry] : m) {
    EXPECT_FALSE(name.ends_with("/held")) << "a held element is not traced: " << line;
    if (name.ends_with("/held-child")) held_child = name;
  }
  ASSERT_FALSE(held_child.empty()) << line;
  EXPECT_FALSE(m[held_child].contains("pv")) << "its parent is held";
  // The element with neither key nor trace name adds no name of its own, and the held column is
  // left out, which leaves four.
  EXPECT_EQ(m.size(), 4u) << "page, badge, plain and the held element's child: " << line;

  // Metadata already written is not written again.
  const std::string again = frame_trace_runtime_line(*trace, rt, 16, 0);
  EXPECT_EQ(nlohmann::json::parse(again).count("m"), 0u) << again;
}

}  // namespace
}  // namespace zarn::tooling_trace_names_test
