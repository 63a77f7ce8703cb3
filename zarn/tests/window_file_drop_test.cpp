// Files dragged onto a window: SDL's drop events, each file of one drop gathered into one
// group and handed to the window's runtime as one drop at the pointer.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/window/host_file_drops.h"
#include "zarn/src/window/sdl_drop.h"

namespace zarn::window_file_drop_test {
namespace {

// One step of a scripted drop. File and Text steps carry a string in path; Begin and Complete
// leave it null, as SDL does for those two events.
struct Sdl {
  enum Kind { Begin, File, Text, Complete } kind;
  const char* path = nullptr;
};

SDL_Event sdl_event(const Sdl& s, uint32_t window) {
  SDL_Event e{};
  e.type = s.kind == Sdl::Begin      ? SDL_DROPBEGIN
           : s.kind == Sdl::File     ? SDL_DROPFILE
           : s.kind == Sdl::Text     ? SDL_DROPTEXT
                                     : SDL_DROPCOMPLETE;
  e.drop.windowID = window;
  // SDL gives the receiver of a drop event a string to release with SDL_free, so the path is
  // copied with SDL's own allocator; a pointer to the literal could not be freed.
  e.drop.file = s.path ? SDL_strdup(s.path) : nullptr;
  return e;
}

// Copies out the path lists of the queued drops in queue order and skips other interactions. The
// phase check doesn't stop the walk, so a wrong phase still shows the paths it came with.
std::vector<std::vector<std::string>> drops_of(const InteractionQueue& queue) {
  std::vector<std::vector<std::string>> out;
  for (const InteractionEntry& e : queue) {
    const auto* d = e.interaction.get_if<interaction::DropFiles>();
    if (!d) continue;
    EXPECT_EQ(d->phase, kFileDropDropped);
    out.push_back(d->paths);
  }
  return out;
}

TEST(FileDrops, SdlDropEventsBecomeOneDropPerGesture) {
  using Paths = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::vector<Sdl> events;
    Paths drops;
  };
  const std::vector<Case> cases = {
      {"three files at once",
       {{Sdl::Begin}, {Sdl::File, "/a"}, {Sdl::File, "/b"}, {Sdl::File, "/c"}, {Sdl::Complete}},
       {{"/a", "/b", "/c"}}},
      {"two drops in a row stay two",
       {{Sdl::Begin}, {Sdl::File, "/a"}, {Sdl::Complete}, {Sdl::Begin}, {Sdl::File, "/b"}, {Sdl::Complete}},
       {{"/a"}, {"/b"}}},
      {"a drop whose complete never came ends at the next begin",
       {{Sdl::Begin}, {Sdl::File, "/a"}, {Sdl::Begin}, {Sdl::File, "/b"}, {Sdl::Complete}},
       {{"/a"}, {"/b"}}},
      {"files without a begin are drops of their own", {{Sdl::File, "/a"}, {Sdl::File, "/b"}}, {{"/a"}, {"/b"}}},
      {"dropped text is no file and an empty drop is nothing",
       {{Sdl::Begin}, {Sdl::Text, "hello"}, {Sdl::Complete}, {Sdl::Begin}, {Sdl::Complete}},
       {}},
  };
  for (const Case& c : cases) {
    // New gathering state per case, so files left from an unfinished group can't join the next
    // case's first drop.
    HostFileDrops drops;
    InputState input;
    InteractionQueue& queue = input.interactions;
    for (const Sdl& s : c.events) {
      SDL_Event e = sdl_event(s, 7);
      // Every kind but Text converts to a window id and an event. A Text step comes back empty and
      // never reaches the gathering, which is why the "hello" case expects no drop.
      if (auto ev = sdl_drop_event(e)) {
        EXPECT_EQ(ev->first, 7u) << c.what;
        // True is expected for Begin and Complete too, even around an empty group: the return
        // doesn't say that something was queued.
        EXPECT_TRUE(host_file_drop_event(drops, input, Point{4, 5}, ev->second)) << c.what;
      } else {
        EXPECT_EQ(s.kind, Sdl::Text) << c.what << ": only texts are not drop events";
      }
    }
    EXPECT_EQ(drops_of(queue), c.drops) << c.what;
  }
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(sdl_drop_event(motion));
}

TEST(FileDrops, TheHostQueuesTheDropAtThePointerForItsRuntime) {
  struct Plain {};
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.initial_state = [] { return Plain{}; };
  spec.open_at_start = false;
  LoopProxy proxy = loop_proxy_new([] {});
  auto built = windowed_host_build(app_spec_build(std::move(spec)), std::nullopt, ToolingArgs{},
                                   HostBuildContext{proxy, nullptr, 0, false, true});
  ASSERT_TRUE(built);
  auto* h = static_cast<WindowedHost*>(built->owner.get());
  // The scripted events hold no position, so the drop's point has to come from the last known
  // pointer place: (30, 40) here, checked below.
  h->rt->input.pointer.pointer_position = Point{30, 40};
  ActiveLoop loop;
  for (const Sdl& s : std::vector<Sdl>{{Sdl::Begin}, {Sdl::File, "/tmp/x y"}, {Sdl::File, "/tmp/z"}, {Sdl::Complete}}) {
    SDL_Event e = sdl_event(s, 1);
    auto ev = sdl_drop_event(e);
    ASSERT_TRUE(ev);
    built->window_event(loop, ev->first, ev->second);
  }
  ASSERT_EQ(h->rt->input.interactions.size(), 1u);
  const auto* d = h->rt->input.interactions[0].interaction.get_if<interaction::DropFiles>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->paths, (std::vector<std::string>{"/tmp/x y", "/tmp/z"}));
  ASSERT_TRUE(d->point);
  EXPECT_EQ(d->point->x, 30);
  EXPECT_EQ(d->point->y, 40);
  // Complete leaves the gathered list empty; paths left in it could be handed over again with the
  // next drop.
  EXPECT_TRUE(h->file_drops.list.empty());
}

}  // namespace
}  // namespace zarn::window_file_drop_test
