// Every fixture tree laid out by the engine matches the rectangles headless Chromium gave for the
// same tree (scripts/layout_fixtures.sh) to 0.01 px.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zarn-layout/src/engine/json_tree.h"

namespace zarn::layout::fixtures_test {
namespace {

namespace fs = std::filesystem;

// Turns each JSON file in this directory into a test of its own. The test reads a tree and a
// viewport from the file, lays the tree out, and walks the result side by side with the file of
// the same name under expected. Differences are gathered in a list and reported together at the
// end, so one run shows every box that is off.
const fs::path kDir = fs::path(TEST_SOURCE_DIR) / "tests" / "fixtures";

// Calls itself for each pair of children and extends the path as it goes, so a message might start
// with root/0/2.width for the third child of the first child.
void compare(const nlohmann::json& got, const nlohmann::json& want, const std::string& path,
             std::vector<std::string>* errors) {
  for (const char* k : {"x", "y", "width", "height"}) {
    double g = got[k].get<double>(), w = want[k].get<double>();
    if (std::abs(g - w) > 0.01) {
      errors->push_back(path + "." + k + ": engine " + std::to_string(g) + ", browser " +
                        std::to_string(w));
    }
  }
  const nlohmann::json& gc = got["children"];
  const nlohmann::json& wc = want["children"];
  if (gc.size() != wc.size()) {
    errors->push_back(path + ": child counts differ");
    // Without equal counts the children cannot be paired by index, and the loop below could read
    // past the end of the expected list.
    return;
  }
  for (size_t i = 0; i < gc.size(); ++i) {
    compare(gc[i], wc[i], path + "/" + std::to_string(i), errors);
  }
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  // The iterator does not descend into subdirectories, so the files under expected are not taken
  // for fixtures.
  for (const fs::directory_entry& e : fs::directory_iterator(kDir)) {
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  }
  // Directory order is unspecified; sorting keeps the order of the tests the same from one machine
  // to another.
  std::sort(names.begin(), names.end());
  return names;
}

class LayoutFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutFixture, MatchesBrowser) {
  std::ifstream in(kDir / (GetParam() + ".json"));
  std::ifstream exp(kDir / "expected" / (GetParam() + ".json"));
  ASSERT_TRUE(in && exp) << "fixture or expected file missing: " << GetParam();
  nlohmann::json doc = nlohmann::json::parse(in);
  nlohmann::json want = nlohmann::json::parse(exp);
  StandaloneTree tree;
  zarn::Result<uint32_t> root = standalone_from_json(tree, doc["tree"]);
  ASSERT_TRUE(root.ok()) << root.error();
  float vw = doc["viewport"][0].get<float>(), vh = doc["viewport"][1].get<float>();
  compute_root_layout(standalone_layout_tree(tree), *root,
                      {AvailableSpace::definite(vw), AvailableSpace::definite(vh)});
  std::vector<std::string> errors;
  compare(standalone_rects_json(tree, *root), want, "root", &errors);
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  EXPECT_TRUE(errors.empty()) << all;
}

// The file stem becomes the test name, and GoogleTest accepts only letters, digits and underscores
// there, so a fixture file must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Browser, LayoutFixture, ::testing::ValuesIn(fixture_names()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace zarn::layout::fixtures_test
