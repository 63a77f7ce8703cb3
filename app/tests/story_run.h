#pragma once
// A story of the playground run headless as a developer runs it, and the lookups its tree
// wants: by key, by path, the text under an element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell_test {

struct StoryRunOptions {
  std::vector<std::string> extra;  // more flags of the program
  double end = 0.6;  // the closing mark's time
  bool whole_window = true;  // the tree and picture of the whole playground, not the stage
  bool trace = false;
  bool snap = true;
  std::string env;  // more variables of the program's environment, as "NAME=value " words
};

struct StoryRun {
  nlohmann::json tree;
  std::string trace;
  std::optional<Picture> picture;
  std::string output;
};

// One run of the story with `script` (events, without the closing mark).
inline StoryRun run_story(const std::string& story, const std::string& script, const StoryRunOptions& o = {}) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path tree = dir.path / "tree.json", events = dir.path / "script.json", trace = dir.path / "trace.json",
                 snap = dir.path / "snap.png";
  std::ofstream(events) << "[" << script << (script.empty() ? "" : ", ")
                        << R"({"type": "mark", "name": "end", "t": )" << o.end << "}]";
  std::vector<std::string> args = {"--playground", story};
  if (o.whole_window) args.push_back("--whole-window");
  for (const char* a : {"--scale", "1", "--script"}) args.push_back(a);
  args.push_back(events.string());
  args.push_back("--tree");
  args.push_back(tree.string());
  if (o.trace) {
    args.push_back("--trace");
    args.push_back(trace.string());
  }
  if (o.snap) {
    args.push_back("--snap");
    args.push_back(snap.string());
  }
  args.insert(args.end(), o.extra.begin(), o.extra.end());
  // Stories show what the renderer draws: their pictures stay the device's, a CPU one's too.
  auto ran = run_program(args, "ZARN_PREFS_DIR=/nonexistent/prefs ZARN_SNAP_ON_DEVICE=1 " + o.env);
  StoryRun r;
  r.output = ran.output;
  EXPECT_EQ(ran.status, 0) << ran.output;
  if (ran.status != 0) return r;
  std::ifstream in(tree);
  r.tree = nlohmann::json::parse(in);
  if (o.trace) {
    std::ifstream t(trace);
    r.trace.assign(std::istreambuf_iterator<char>(t), std::istreambuf_iterator<char>());
  }
  if (o.snap) r.picture = read_png(snap);
  return r;
}

// The first element whose own key (the last segment of its path) is `key`.
inline const nlohmann::json* keyed(const nlohmann::json& tree, const std::string& key) {
  for (const nlohmann::json& e : tree["elements"])
    if (e.value("key", "") == key) return &e;
  return nullptr;
}

inline const nlohmann::json* at_path(const nlohmann::json& tree, const std::string& path) {
  for (const nlohmann::json& e : tree["elements"])
    if (e.value("path", "") == path) return &e;
  return nullptr;
}

// The first text under the element of that key.
inline std::string text_under(const nlohmann::json& tree, const std::string& key) {
  const nlohmann::json* k = keyed(tree, key);
  if (!k) return "";
  const std::string path = (*k)["path"];
  for (const nlohmann::json& e : tree["elements"]) {
    const std::string p = e.value("path", "");
    if ((p == path || p.starts_with(path + "/")) && e.contains("text")) return e["text"];
  }
  return "";
}

}  // namespace vantorell_test
