// The accessibility tree of the program's views, as `--demo --scene NAME --tree` writes it under
// "accessibility": the nodes a screen reader is told of, with roles, names and states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"

namespace vantorell::app_accessibility_tree_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::TempDir;

json find_key(const json& node, const std::string& key) {
  if (!node.is_object()) return nullptr;
  if (node.value("key", "") == key) return node;
  if (node.contains("children"))
    for (const json& c : node["children"])
      if (json f = find_key(c, key); !f.is_null()) return f;
  return nullptr;
}

struct NodeCase {
  const char* scene;
  const char* key;
  json want;  // members that must match; "bounds" and "children" are not compared
  bool on_screen = true;  // has bounds: a node scrolled out of its viewport's drawn part has none
};

const NodeCase kNodes[] = {
    {"unpaired", "menu-button", {{"role", "button"}, {"name", "More"}, {"actions", {"click", "focus"}}}},
    // Its tooltip "Close (Esc)" begins with its name, so it tells the reader nothing more.
    {"unpaired", "close-button", {{"role", "button"}, {"name", "Close"}, {"description", nullptr}, {"actions", {"click", "focus"}}}},
    {"unpaired", "connect-computer", {{"role", "button"}, {"name", "Zadevid this computer"}, {"actions", {"click", "focus"}}}},
    {"connected", "toggle", {{"role", "switch"}, {"name", "Connected"}, {"states", {"checked"}}, {"actions", {"click", "focus"}}}},
    {"pairing", "open-approval", {{"role", "button"}, {"name", "Open approval page"}}},
    {"agents", "tab-agents", {{"role", "tab"}, {"name", "Coding agents"}, {"states", {"checked", "selected"}}}},
    {"agents", "tab-sessions", {{"role", "tab"}, {"name", "Sessions"}, {"states", {"unchecked", "unselected"}}}},
    {"provider-add", "advanced",
     {{"role", "button"},
      {"name", "Advanced"},
      {"states", {"collapsed"}},
      {"actions", {"click", "focus", "expand", "scroll-into-view"}}}},
    // The picker has no label of its own; the field's label above it names it.
    {"provider-add", "agent-picker", {{"role", "radio-group"}, {"name", "Coding agent"}}},
    // The hints under the fields describe them.
    {"provider-add", "provider-name",
     {{"role", "text-input"}, {"name", "Name"}, {"description", "Used in prompts and pickers, e.g. claude-work."}}},
    {"provider-add", "config-folder",
     {{"description", "Sets CLAUDE_CONFIG_DIR, so this setup signs in separately. Empty uses the default folder."}}},
    {"provider-variables", "advanced",
     {{"states", {"expanded"}}, {"actions", {"click", "focus", "collapse", "scroll-into-view"}}}},
    // A sensitive value is masked: a password input that tells no value.
    {"provider-variables", "variable-value-0",
     {{"role", "password-input"}, {"name", "Value of OPENAI_API_KEY"}, {"value", nullptr}},
     false},
};

json scene_tree(const std::string& scene) {
  TempDir dir;
  const fs::path tree_path = dir.path / "tree.json";
  auto ran = run_program({"--demo", "--scene", scene, "--tree", tree_path.string()});
  EXPECT_EQ(ran.status, 0) << ran.output;
  std::ifstream in(tree_path);
  return json::parse(in, nullptr, false);
}

TEST(AccessibilityTrees, TheViewsNodesHaveTheirRolesNamesAndStates) {
  std::map<std::string, json> trees;
  for (const NodeCase& c : kNodes) {
    if (!trees.count(c.scene)) trees[c.scene] = scene_tree(c.scene)["accessibility"];
    const json& root = trees[c.scene];
    json node = find_key(root, c.key);
    ASSERT_TRUE(node.is_object()) << c.scene << ": no node " << c.key << "\n" << root.dump(1);
    EXPECT_TRUE(!c.on_screen || node.contains("bounds")) << c.key;
    for (const auto& [member, value] : c.want.items())
      EXPECT_EQ(node[member], value) << c.scene << " " << c.key << " " << member;
  }
}

TEST(AccessibilityTrees, TheWindowIsTheRootAndEndsInItsStatusNode) {
  const json root = scene_tree("unpaired")["accessibility"];
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root["role"], "window");
  EXPECT_EQ(root["name"], "Vantorell Zadevid");
  ASSERT_TRUE(root.contains("children"));
  EXPECT_EQ(root["children"].back()["role"], "status");
  EXPECT_FALSE(root.contains("states")) << "the root never shows focus";
}

}  // namespace
}  // namespace vantorell::app_accessibility_tree_test
