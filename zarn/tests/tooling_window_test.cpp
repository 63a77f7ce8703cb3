// The tool window selection and the script file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tooling/tool_window.h"
#include "zarn/src/window/loop_handler.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::tooling_window_test {
namespace {

namespace fs = std::filesystem;

// Covers how a command line and a list of windows turn into one choice of run, and how a script
// file is read or refused. The window tests build bare runners that have little more than a key,
// flatten nested ones with window_list_collect and pass the list to select_tool_window. The answer
// is a variant, so each test names the kind of run it expects through std::get. Picked windows are
// indices into the flattened list, not into the tree. The script tests write small files into a
// temporary directory and compare whole error messages.
ToolingArgs options(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  if (auto* p = std::get_if<ParsedTooling>(&s)) return p->args;
  ADD_FAILURE() << "refused";
  return {};
}

AppRunner window(std::string key, std::vector<AppRunner> children = {}) {
  AppRunner r;
  r.key = [key] { return key; };
  // A std::function has to be copyable, and copies of a runner share this one vector. The exchange
  // empties it, so the children are handed out once and a later call on any copy returns none.
  auto kids = std::make_shared<std::vector<AppRunner>>(std::move(children));
  r.take_children = [kids] { return std::exchange(*kids, {}); };
  return r;
}

// A window with an argument list of its own.
AppRunner window_with_args(std::string key, std::vector<std::string> own) {
  AppRunner r = window(std::move(key));
  // The arguments passed in are ignored, so a test can tell the window's own list from the command
  // line.
  r.options = [own](const ToolingArgs&) { return tooling_options_parse(own); };
  return r;
}

std::vector<AppRunner> flat(std::vector<AppRunner> app) { return window_list_collect(std::move(app)); }

const std::vector<ToolDisplay> kOneDisplay = {{2.0, true}};

TEST(ToolWindow, TheListIsDepthFirst) {
  std::vector<AppRunner> tree;
  // The children are moved into a vector by a lambda that is called on the spot, which keeps the
  // whole tree in one expression.
  tree.push_back(window("main", [] {
    std::vector<AppRunner> c;
    c.push_back(window("child", {window("grandchild")}));
    return c;
  }()));
  tree.push_back(window("second"));
  const std::vector<AppRunner> app = flat(std::move(tree));
  std::vector<std::string> keys;
  for (const AppRunner& r : app) keys.push_back(r.key());
  // Each window comes before its children, and the children before the next sibling.
  EXPECT_EQ(keys, (std::vector<std::string>{"main", "child", "grandchild", "second"}));

  Result<ToolWindowChoice> listed =
      select_tool_window(app, kOneDisplay, options({"--list-windows"}));
  ASSERT_TRUE(listed.ok());
  // The listing has the same order as the flattened list, so a key's position in it is also its
  // picked index.
  EXPECT_EQ(std::get<ListWindowKeys>(*listed).keys, keys);

  Result<ToolWindowChoice> first =
      select_tool_window(app, kOneDisplay, options({"--snap", "s.png"}));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(std::get<RunToolHeadless>(*first).picked, 0u)
      << "without --window the parent is picked";

  Result<ToolWindowChoice> grandchild =
      select_tool_window(app, kOneDisplay, options({"--snap", "s.png", "--window", "grandchild"}));
  ASSERT_TRUE(grandchild.ok());
  // Index 2 counts main, child and grandchild from 0, so a nested window can be picked by key like
  // any other.
  EXPECT_EQ(std::get<RunToolHeadless>(*grandchild).picked, 2u);
}

TEST(ToolWindow, ChoicesAndRefusals) {
  const std::vector<AppRunner> one = {window("main")};
  struct Case {
    std::vector<AppRunner> app;
    std::vector<std::string> args;
    const char* refusal;  // nullptr: accepted
  };
  // Keys are compared with their case, and an empty --window counts as a name that was given, not
  // as an absent option. Duplicate and empty keys are refused whatever the run asks for, even a
  // plain listing. An empty application is refused for --snap but accepted for --list-windows. A
  // quote inside a key is escaped in the message.
  const Case cases[] = {
      {one, {"--window", "Main", "--snap", "s"}, "no window \"Main\"; use --list-windows"},
      {one, {"--window", "", "--snap", "s"}, "no window \"\"; use --list-windows"},
      {{}, {"--snap", "s"}, "the app created no windows"},
      {{window("a"), window("a")}, {"--list-windows"}, "empty or duplicate window key: \"a\""},
      {flat({window("a", {window("")})}), {"--snap", "s"}, "empty or duplicate window key: \"\""},
      {{window("a\"b"), window("a\"b")},
       {"--snap", "s"},
       "empty or duplicate window key: \"a\\\"b\""},
      {{}, {"--list-windows"}, nullptr},
      {one, {"--window", "main", "--snap", "s"}, nullptr},
  };
  for (const Case& c : cases) {
    Result<ToolWindowChoice> r = select_tool_window(c.app, kOneDisplay, options(c.args));
    if (c.refusal) {
      // Stops the test on an unexpected success, as the next line reads an error that would not be
      // there.
      ASSERT_FALSE(r.ok()) << ::testing::PrintToString(c.args);
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
}

TEST(ToolWindow, DesktopHeadlessOrWindowed) {
  const std::vector<AppRunner> app = {window("main"), window("panel")};
  Result<ToolWindowChoice> desktop =
      select_tool_window(app, kOneDisplay, options({"--desktop", "bg.png", "--window", "panel"}));
  ASSERT_TRUE(desktop.ok());
  // --desktop selects a desktop run, and --window still chooses the tool window within it: panel
  // is index 1.
  EXPECT_EQ(std::get<RunOnDesktop>(*desktop).picked, 1u);

  // The headless scale is the primary display's, else the first display's.
  const ToolingArgs snap = options({"--snap", "s"});
  // The primary display is second here, so taking the first one would give 1.0 instead of 1.5.
  Result<ToolWindowChoice> second = select_tool_window(app, {{1.0, false}, {1.5, true}}, snap);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(std::get<RunToolHeadless>(*second).scale, 1.5f);
  Result<ToolWindowChoice> none = select_tool_window(app, {{1.25, false}, {3.0, false}}, snap);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(std::get<RunToolHeadless>(*none).scale, 1.25f);
  // A window with no list of its own gets the command line's options unchanged.
  EXPECT_EQ(std::get<RunToolHeadless>(*none).options, snap);

  // A window with an argument list of its own takes its options from it.
  Result<ToolWindowChoice> windowed =
      select_tool_window({window_with_args("main", {"--demo"})}, kOneDisplay, snap);
  ASSERT_TRUE(windowed.ok());
  EXPECT_TRUE(std::holds_alternative<RunWindowed>(*windowed))
      << "its own options ask for no tooling run";
  // The reverse case: the command line is empty, and the window's own --tree is enough to start a
  // headless run.
  Result<ToolWindowChoice> traced = select_tool_window(
      {window_with_args("main", {"--tree", "t.json"})}, kOneDisplay, ToolingArgs{});
  ASSERT_TRUE(traced.ok());
  EXPECT_EQ(std::get<RunToolHeadless>(*traced).options.tree, "t.json");
}

class ScriptFile : public ::testing::Test {
 protected:
  // The text is written byte for byte, so a case can hold bytes that are not valid UTF-8. Returns
  // the full path.
  std::string file(const std::string& name, const std::string& text) {
    return tmp_.file(name, testing::Bytes(text.begin(), text.end()));
  }
  // Googletest makes a new fixture for each test, so each one gets its own directory. Declared
  // before dir_, which refers to its path.
  testing::TempDir tmp_;
  const fs::path& dir_ = tmp_.path;
};

TEST_F(ScriptFile, ReadsOneJsonDocument) {
  const std::string p = file("s.json", R"([{"type":"mark","name":"intro","t":0.5}])");
  Result<nlohmann::json> doc = read_script_document(p);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ((*doc)[0]["name"], "intro");
  // Without --script there is no document, and this is not an error.
  EXPECT_FALSE(read_script_json(ToolingArgs{}));
}

TEST_F(ScriptFile, FailuresNameThePath) {
  const std::string missing = (dir_ / "missing.json").string();
  struct Case {
    std::string path;
    std::string message;
  };
  // In comma.json the second line is " 2,]", so the bracket is at column 4. The byte 0xff can't
  // occur in UTF-8. /dev/zero never ends, so the limit has to stop the reading itself. The last
  // path is built with its length, 3, because a plain literal would end at the NUL and name the
  // file "a".
  const Case cases[] = {
      {missing, missing + ": No such file or directory (os error 2)"},
      {dir_.string(), dir_.string() + ": Is a directory (os error 21)"},
      {file("comma.json", "[1,\n 2,]"), (dir_ / "comma.json").string() +
                                            ": parse error at line 2, column 4: syntax error while "
                                            "parsing value - unexpected ']'; expected '[', "
                                            "'{', or a literal"},
      {file("bad.json", "[\"\xff\"]"),
       (dir_ / "bad.json").string() + ": stream did not contain valid UTF-8"},
      {"/dev/zero", "/dev/zero: a script may be at most 67108864 bytes"},
      {std::string("a\0b", 3),
       std::string("a\0b", 3) + ": file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    Result<nlohmann::json> doc = read_script_document(c.path);
    ASSERT_FALSE(doc.ok()) << c.path;
    EXPECT_EQ(doc.error(), c.message);
  }
  // read_script_json ends the process with code 2 where read_script_document returns the error.
  // The anchors require the message to be the one line on standard error, with nothing before or
  // after it.
  EXPECT_EXIT(read_script_json(options({"--script", missing})), ::testing::ExitedWithCode(2),
              "^.*/missing\\.json: No such file or directory \\(os error 2\\)\n$");
}

}  // namespace
}  // namespace zarn::tooling_window_test
