// The desktop's file dialog through a FileChooser portal written here on a private bus: a
// window's pending request shown and answered back to the handler that asked, a response forged
// by another connection ignored, a cancel, a bus without a portal; and the URI rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/file_dialog/portal.h"
#include "zarn/src/shortcuts/wayland.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/portal_fixture.h"

namespace zarn::file_dialog_portal_test {
namespace {

using namespace std::chrono_literals;
using testing::FakePortal;
using testing::PrivateBus;
using Dict = std::map<std::string, sdbus::Variant>;

// Runs file dialog jobs against a fake portal on a private bus and checks answers, URI decoding,
// filter patterns and the options sent. ChooserPortal records a call, sends a forged Response from
// a second connection, then the real one from its own; wait_answer polls the job until it yields
// an answer. Answers are compared as short texts, so one string covers path, error and cancel. The
// last test goes through a real window host in a child process, where repeated draws carry the
// request out and the answer back.
std::string text_of(const FileDialogAnswer& a) {
  if (const auto* p = std::get_if<file_dialog_answer::Path>(&a)) return "path " + p->path;
  if (const auto* e = std::get_if<file_dialog_answer::Error>(&a)) return "error " + e->text;
  return "cancel";
}

FileDialogRequest open_request(std::string title) {
  FileDialogRequest r;
  r.title = std::move(title);
  return r;
}

TEST(FileDialogPortal, UriRules) {
  struct Case {
    uint32_t code;
    std::vector<std::string> uris;
    std::string answer;
  };
  // The code is judged before the URIs: code 1 cancels even with a URI present. With code 0 only
  // the first URI counts, and an empty list is a cancel. The host may be empty or localhost in any
  // case, but the scheme must be lower case. Query and fragment are cut, %2f becomes a slash,
  // while a malformed %zz and a plus sign stay as written.
  const std::vector<Case> cases = {
      {1, {"file:///a"}, "cancel"},
      {2, {}, "cancel"},
      {3, {}, "error file dialog portal response 3"},
      {0, {}, "cancel"},
      {0, {"file:///home/a%20b.txt", "file:///other"}, "path /home/a b.txt"},
      {0, {"file://LocalHost/x%2fy?q#f"}, "path /x/y"},
      {0, {"file:///50%zz+1"}, "path /50%zz+1"},
      {0, {"file://host/x"}, "error file dialog returned a non-local URI: file://host/x"},
      {0, {"FILE:///x"}, "error file dialog returned a non-local URI: FILE:///x"},
      {0, {"file://"}, "error file dialog returned a non-local URI: file://"},
      {0, {"file:///a%00b"}, "error file dialog returned a path with a NUL byte: file:///a%00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(file_uri_to_path(c.code, c.uris)), c.answer) << c.answer;
}

// The focused window is kept outside the test, across calls. The test therefore needs a start
// without focus, and its last loss leaves none behind.
TEST(FileDialogPortal, TheParentIsTheWindowThatLastGainedTheFocus) {
  EXPECT_EQ(portal_parent_window_text(), "");
  portal_parent_window_focus(0x3a00007, true);
  EXPECT_EQ(portal_parent_window_text(), "x11:3a00007");
  portal_parent_window_focus(0x4100001, false);
  EXPECT_EQ(portal_parent_window_text(), "x11:3a00007") << "another window's loss leaves it";
  portal_parent_window_focus(0x3a00007, false);
  EXPECT_EQ(portal_parent_window_text(), "");
}

// Answers OpenFile and SaveFile with the Response a test gives, after a forger sent its own on
// the same path; keeps what each call was sent.
class ChooserPortal {
 public:
  ChooserPortal(const PrivateBus& bus, uint32_t code, std::string uri) : portal_(bus, true), forger_(bus, false) {
    sdbus::IObject& o = portal_.object();
    for (const char* method : {"OpenFile", "SaveFile"})
      o.registerMethod(method).onInterface("org.freedesktop.portal.FileChooser").implementedAs(
          [this, &o, code, uri, method](std::string parent, std::string title, Dict options) {
            // The Request path is worked out from the caller's bus name and its handle_token, the
            // same two things the caller has, so both sides arrive at one path without exchanging
            // it.
            const std::string sender = o.getCurrentlyProcessedMessage()->getSender();
            const std::string path = *portal_request_path(sender, options["handle_token"].get<std::string>());
            {
              // Filled in before either Response goes out, so a test that has its answer finds the
              // fields of that very call. The lock ends with this block and is not held through
              // the sleep.
              std::lock_guard lock(mu_);
              seen_title = title + (parent.empty() ? "" : " " + parent);
              seen_method = method;
              seen_options = options;
            }
            // If this were accepted, the answer would be "path /forged", which no test here
            // expects. The pause gives it time to arrive well ahead of the real one.
            respond(forger_.connection(), path, 0, "file:///forged");
            std::this_thread::sleep_for(100ms);
            // Sent before the method returns its path, so a job that subscribed only after the
            // reply would miss it.
            respond(portal_.connection(), path, code, uri);
            return sdbus::ObjectPath(path);
          });
    portal_.serve();
    forger_.serve();
  }
  std::string seen_title;
  std::string seen_method;
  Dict seen_options;
  std::mutex mu_;

 private:
  static void respond(sdbus::IConnection& c, const std::string& path, uint32_t code, const std::string& uri) {
    // The object lives only for this one signal; a Response needs no lasting Request object on the
    // path.
    auto request = sdbus::createObject(c, path);
    request->registerSignal("Response").onInterface("org.freedesktop.portal.Request").withParameters<uint32_t, Dict>();
    request->finishRegistration();
    request->emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(
        code, Dict{{"uris", sdbus::Variant(std::vector<std::string>{uri})}});
  }
  // Declared after the fields and the mutex, hence destroyed before them: the handler writes to
  // those through this.
  FakePortal portal_;
  FakePortal forger_;
};

FileDialogAnswer wait_answer(FileDialogJob& job) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    if (auto a = job.poll()) return *a;
    std::this_thread::sleep_for(5ms);
  }
  // Running out of time becomes an error text, so a lost answer fails the comparison instead of
  // hanging the test.
  return file_dialog_answer::Error{"no answer within the limit"};
}

TEST(FileDialogPortal, ACancelAndABusWithoutAPortal) {
  {
    PrivateBus bus;
    ChooserPortal portal(bus, 1, "file:///x");
    auto job = FileDialogJob::start(open_request("Pick"), "", [] {});
    EXPECT_EQ(text_of(wait_answer(*job)), "cancel");
  }
  PrivateBus empty;
  auto job = FileDialogJob::start(open_request("Pick"), "", [] {});
  EXPECT_EQ(text_of(wait_answer(*job)), "error no XDG desktop portal FileChooser is available");
}

TEST(FileDialogPortal, FilterPatterns) {
  // Leading stars and dots are stripped before "*." is put in front: "png", ".jpg" and "**..svg"
  // all end up in one form. An extension with nothing left, "*" or "", becomes a plain "*". An
  // empty name is replaced by the joined patterns, and a filter without extensions is dropped.
  const std::vector<FileFilter> filters = {
      {"Images", {"png", ".jpg", "*.webp"}},
      {"", {"tar.gz", "*", ""}},
      {"Nothing", {}},
      {"", {"**..svg"}},
  };
  std::vector<std::string> got;
  for (const PortalFilter& f : file_filter_patterns(filters)) {
    std::string line = f.name + ":";
    for (const std::string& p : f.patterns) line += " " + p;
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Images: *.png *.jpg *.webp", "*.tar.gz, *, *: *.tar.gz * *", "*.svg: *.svg"}));
}

using Globs = std::vector<sdbus::Struct<uint32_t, std::string>>;
using Filters = std::vector<sdbus::Struct<std::string, Globs>>;

// What the portal was sent for each kind: filters, the start folder and the proposed name only
// where the kind takes them.
TEST(FileDialogPortal, TheRequestsFieldsReachThePortal) {
  struct Case {
    FileDialogRequest request;
    std::string method;
    // Whether each option must be present in the sent dictionary; as size_t they compare directly
    // with count, which is 0 or 1 for a map.
    bool filters, folder, name, directory;
  };
  const std::vector<FileFilter> images = {{"Images", {"png"}}, {"", {}}};
  // The Save folder holds a byte that is not UTF-8 and must arrive unchanged. An empty folder and
  // one with a NUL inside are left out, as is the filter list when no filter has extensions. A
  // proposed name is sent for Save but not for Open.
  const std::vector<Case> cases = {
      {{FileDialogMode::Save, "Save", images, std::string("/tmp/r\xffs"), std::string("report.png")}, "SaveFile", true, true, true, false},
      {{FileDialogMode::Open, "Open", images, std::string(""), std::string("ignored.png")}, "OpenFile", true, false, false, false},
      {{FileDialogMode::Folder, "Folder", images, std::string("/srv"), std::nullopt}, "OpenFile", false, true, false, true},
      {{FileDialogMode::Open, "Open", {{"", {}}}, std::string("/a\0b", 4), std::nullopt}, "OpenFile", false, false, false, false},
  };
  PrivateBus bus;
  ChooserPortal portal(bus, 1, "file:///x");
  for (const Case& c : cases) {
    auto job = FileDialogJob::start(c.request, "", [] {});
    ASSERT_EQ(text_of(wait_answer(*job)), "cancel") << c.request.title;
    std::lock_guard lock(portal.mu_);
    Dict& o = portal.seen_options;
    EXPECT_EQ(portal.seen_method, c.method);
    EXPECT_TRUE(o["modal"].get<bool>());
    // Presence is asserted before the value is read, because indexing the map would insert a
    // missing key.
    ASSERT_EQ(o.count("filters"), size_t(c.filters)) << c.request.title;
    if (c.filters) {
      const Filters f = o["filters"].get<Filters>();
      ASSERT_EQ(f.size(), 1u) << "a filter without extensions is left out";
      EXPECT_EQ(f[0].get<0>(), "Images");
      ASSERT_EQ(f[0].get<1>().size(), 1u);
      EXPECT_EQ(f[0].get<1>()[0].get<0>(), 0u);
      EXPECT_EQ(f[0].get<1>()[0].get<1>(), "*.png");
    }
    ASSERT_EQ(o.count("current_folder"), size_t(c.folder)) << c.request.title;
    if (c.folder) {
      std::vector<uint8_t> want(c.request.directory->begin(), c.request.directory->end());
      // The folder travels as raw bytes with a closing NUL, not as a string.
      want.push_back(0);
      EXPECT_EQ(o["current_folder"].get<std::vector<uint8_t>>(), want);
    }
    ASSERT_EQ(o.count("current_name"), size_t(c.name)) << c.request.title;
    if (c.name) {
      EXPECT_EQ(o["current_name"].get<std::string>(), "report.png");
    }
    ASSERT_EQ(o.count("directory"), size_t(c.directory)) << c.request.title;
    o.clear();
  }
}

struct Blank {};

// A window's handler asked for a dialog (its request waits in the runtime); the host shows it
// through the portal and the answer reaches the handler's callback in a later turn.
int a_window_dialog_is_answered() {
  // Each failing step returns its own code, which tells where the child stopped: 2 no host, 3 no
  // window, 4 no answer in time, 5 a wrong answer, 6 a wrong title, 7 a dialog state left over or
  // no wake.
  PrivateBus bus;
  ChooserPortal portal(bus, 0, "file:///tmp/report%201.txt");
  // Atomic, so that the wake may come from another thread than the one that draws.
  std::atomic<int> wakes{0};
  LoopProxy proxy = loop_proxy_new([&] { ++wakes; });
  AppSpec<Blank> spec;
  spec.title = "Blank";
  spec.window_size = {200, 120};
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 2;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 3;
  std::optional<std::string> got;
  FileDialogs& d = h->rt->file_dialogs;
  // Sets by hand what a handler's request leaves waiting. The id 1 has to agree in the counter,
  // the waiting callback and the stored request, since it ties the answer to its callback.
  d.counter = 1;
  d.waiting.emplace_back(1, [&](Cx&, const FileDialogAnswer& a) { got = text_of(a); });
  d.stored = std::pair{uint64_t{1}, open_request("Open a report")};
  d.state = kFileDialogPending;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!got && std::chrono::steady_clock::now() < end) {
    // Nothing else drives the host here: a draw has to pick up the pending request, and a later
    // one has to deliver the answer.
    host_draw(*h);
    std::this_thread::sleep_for(10ms);
  }
  if (!got) return 4;
  if (*got != "path /tmp/report 1.txt") {
    fprintf(stderr, "answer: %s\n", got->c_str());
    return 5;
  }
  // Only the start is compared, because the portal appends the parent window to the title when it
  // was given one.
  if (portal.seen_title.rfind("Open a report", 0) != 0) return 6;
  if (d.state != kFileDialogNone || wakes == 0) return 7;
  host.reset();
  return 0;
}

TEST(FileDialogPortal, AWindowsDialogIsShownAndAnsweredToItsHandler) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  // Run in a child process, so that the environment variable, the video setup and the window's
  // focus do not reach the other tests.
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(a_window_dialog_is_answered());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::file_dialog_portal_test
