// Windows: an overlay the framework places at the top centre of the monitor under the pointer
// and moves to its corner when asked, a second window placed on the display under the pointer that can raise the first, and a badge
// at the top centre that pointer input passes through, and a window that counts the times it
// stopped being seen and was seen again.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/story_windows.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace windows {
namespace {

// Declares extra windows when the stories are registered and builds the pages whose buttons show,
// move or hide them. windows_stories calls the declaring functions first and passes the handles
// they return into the page states, so the pages' handlers have a queue to send requests to.
// Controls inside a declared window have other ways out: a weak handle to themselves, a lookup of
// the main window, or the window handle kept from a creation callback. The last story declares no
// extra window and counts what its own window's visibility hook reports. A window's declaration
// and its page share one of these names, so each is written once here.
constexpr const char* kOverlayStory = "Zarn/Windows/Overlay";
constexpr const char* kSecondStory = "Zarn/Windows/Second window";
constexpr const char* kBadgeStory = "Zarn/Windows/Click-through badge";
constexpr const char* kHandleStory = "Zarn/Windows/Window handle";
constexpr const char* kClearStory = "Zarn/Windows/Transparent window";
constexpr const char* kSeenStory = "Zarn/Windows/Seen and hidden";

using Handle = std::shared_ptr<UpdateQueue>;
using SelfHandle = std::shared_ptr<std::weak_ptr<UpdateQueue>>;

// A window's view that knows its own handle once it is declared.
Handle declare(StoryWindowDecl decl, const SelfHandle& self) {
  // The view was built before this handle existed and has captured only the slot, so the slot is
  // filled as soon as the handle is known. It holds a weak pointer: a strong one could let the
  // view keep its own window alive.
  Handle h = story_window_declare(std::move(decl));
  *self = h;
  return h;
}

// The view fills the window exactly: the bar repeats the 360 by 64 of the declared size, so the
// two must be changed together.
Handle overlay_window() {
  // A shared slot holding a weak pointer. The lambdas copy the outer pointer, so they all see the
  // handle that declare() writes later; copying the weak pointer itself would leave them with an
  // empty one.
  auto self = std::make_shared<std::weak_ptr<UpdateQueue>>();
  StoryWindowDecl d;
  d.story = kOverlayStory;
  d.key = "gallery-overlay";
  d.title = "Gallery overlay";
  d.size = {360, 64};
  d.flags.undecorated = true;
  d.flags.always_on_top = true;
  d.flags.resizable = false;
  d.overlay_monitor = monitor_target::Pointer{};
  d.overlay_placement = overlay_place::TopCentre{};
  d.view = [self](Cx& cx) {
    (void)cx;
    // The declared windows use the dark palette throughout, while the pages follow cx.dark.
    const StoryColors c = story_colors(true);
    El bar = keyed(space_between(items_center(pad(el_fill(size(row(), 360, 64), c.raised), 16, 16, 0, 0))), "overlay-bar");
    bar = el_child(std::move(bar), text("An overlay at the top of this monitor", 13, 500, c.text));
    return el_child(std::move(bar), accent_button("overlay-hide", "Hide", c, Handler::make([self](Cx&, const Interaction&) {
                                             // The lock is taken at the press, not when the view
                                             // is built. If the window's queue is gone, the press
                                             // does nothing.
                                             if (Handle h = self->lock()) request_window_hide(*h);
                                           })));
  };
  return declare(std::move(d), self);
}

Handle second_window() {
  auto self = std::make_shared<std::weak_ptr<UpdateQueue>>();
  StoryWindowDecl d;
  d.story = kSecondStory;
  d.key = "gallery-second";
  d.title = "Gallery second window";
  d.size = {320, 160};
  d.view = [](Cx&) {
    const StoryColors c = story_colors(true);
    El p = keyed(page(c), "second-page");
    p = el_child(std::move(p), text("A second window of the application", 14, 500, c.text));
    return el_child(std::move(p), accent_button("second-focus-first", "Focus the first", c, Handler::make([](Cx&, const Interaction&) {
                                           // The main window is looked up at each press, so no
                                           // handle to it is kept here; when there is none, the
                                           // press is ignored.
                                           if (Handle main = story_window_main()) request_window_activate(*main, std::nullopt);
                                         })));
  };
  return declare(std::move(d), self);
}

// Presses, moves and wheels over the badge reach whatever lies below it.
Handle badge_window() {
  // No self slot is needed, since the view has no controls: with click_through set, a press would
  // not reach them.
  StoryWindowDecl d;
  d.story = kBadgeStory;
  d.key = "gallery-badge";
  d.title = "Gallery badge";
  d.size = {240, 40};
  d.flags.undecorated = true;
  d.flags.always_on_top = true;
  d.flags.resizable = false;
  d.flags.click_through = true;
  d.overlay_monitor = monitor_target::Pointer{};
  d.overlay_placement = overlay_place::TopCentre{};
  d.view = [](Cx&) {
    const StoryColors c = story_colors(true);
    // Same size as the declared window, so the accent fill leaves no edge uncovered.
    El bar = keyed(center(el_fill(size(row(), 240, 40), c.accent)), "badge-bar");
    return el_child(std::move(bar), text("Clicks pass through me", 13, 500, c.on_accent));
  };
  return story_window_declare(std::move(d));
}

// The handlers dereference window without a check, so a Badge must be made with a declared handle,
// as the create function in windows_stories does.
struct Badge {
  Handle window;
  uint32_t presses = 0;
};

El badge(std::shared_ptr<Badge> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El show = accent_button("badge-show", "Show the badge", c, Handler::make([live](Cx&, const Interaction&) {
                     request_window_show(*live->window);
                   }));
  El count = accent_button("badge-under", "Press me through the badge", c, Handler::make([live](Cx&, const Interaction&) {
                      // This button is meant to lie under the badge: the count going up while the
                      // badge covers it shows that the press went through.
                      ++live->presses;
                    }));
  El p = el_child(page(c), std::move(show));
  p = el_child(std::move(p), std::move(count));
  return el_child(std::move(p), caption("Pressed " + std::to_string(live->presses) + (live->presses == 1 ? " time" : " times"),
                                        "badge-presses", c));
}

// As with Badge, window must be set before a button is pressed; the handlers do not test it.
struct Overlay {
  Handle window;
  bool shown = false;
};

// Where the overlay goes instead: the bottom end corner of the same monitor, clear of its edges.
constexpr float kOverlayCornerMargin = 24;

El overlay(std::shared_ptr<Overlay> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El show = accent_button("overlay-show", "Show overlay", c, Handler::make([live](Cx&, const Interaction&) {
                     live->shown = true;
                     request_window_show(*live->window);
                   }));
  El corner = accent_button("overlay-corner", "Move it to the corner", c, Handler::make([live](Cx&, const Interaction&) {
                       // Asks for a new placement and nothing else: this button neither shows the
                       // window nor changes shown. The one margin serves both directions, 24 from
                       // the end edge and 24 from the bottom.
                       request_overlay_placement(*live->window, monitor_target::Pointer{},
                                                 overlay_place::Anchored{OverlayAcross::End, kOverlayCornerMargin,
                                                                         OverlayDown::Bottom, kOverlayCornerMargin});
                     }));
  El p = el_child(page(c), std::move(show));
  p = el_child(std::move(p), std::move(corner));
  p = el_child(std::move(p), text("It opens atop the pointer's monitor.", 13, 400, c.muted));
  return el_child(std::move(p), caption(live->shown ? "Overlay shown" : "Overlay hidden", "overlay-status", c));
}

struct Second {
  Handle window;
  // Set by the button's handler, and read by the caption at the next render.
  bool opened = false;
};

El second(std::shared_ptr<Second> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El open = accent_button("second-open", "Open a second window", c, Handler::make([live](Cx&, const Interaction&) {
                     live->opened = true;
                     // The placement is asked for before the window is shown, so that it opens in
                     // its place instead of appearing elsewhere first. It is sent at each press,
                     // so the display is chosen by where the pointer is then.
                     request_window_placement(*live->window, Placement{placement_display::UnderPointer{},
                                                                       placement_mode::TopCenter{}});
                     request_window_show(*live->window);
                   }));
  El p = el_child(page(c), std::move(open));
  p = el_child(std::move(p), text("It opens on the pointer's display.", 13, 400, c.muted));
  return el_child(std::move(p), caption(live->opened ? "Second window open" : "One window", "second-status", c));
}

// What the story window's callbacks leave: its handle and how often a window was made for it.
struct HandleSeen {
  // Empty until on_created delivers it, so users test it first.
  WindowHandle handle;
  // Kept apart from attached because the two callbacks are separate events, and the page shows
  // both figures.
  uint32_t created = 0;
  uint32_t attached = 0;
};

// The application's window shows what changed in the other window's callbacks.
void main_window_refresh() {
  // The posted function does no work: the callers have already changed the record, and the update
  // only makes the main window take notice. Without a main window nothing is posted.
  if (Handle main = story_window_main()) app_update_post(*main, [](void*) { return true; });
}

// The parameter is a reference, but the lambdas capture a copy of the shared pointer, so the
// record outlives this call for as long as the window's callbacks do.
Handle handle_window(const std::shared_ptr<HandleSeen>& seen) {
  StoryWindowDecl d;
  d.story = kHandleStory;
  d.key = "gallery-handle";
  d.title = "Gallery handle window";
  d.size = {320, 120};
  d.on_created = [seen](WindowHandle h) {
    // The handle and the count are stored before the refresh is posted, so the page drawn in
    // answer already finds them.
    seen->handle = std::move(h);
    ++seen->created;
    main_window_refresh();
  };
  // The handle passed here is left alone; the one from on_created stays in use.
  d.on_attached = [seen](WindowHandle) {
    ++seen->attached;
    main_window_refresh();
  };
  d.view = [seen](Cx&) {
    const StoryColors c = story_colors(true);
    El p = keyed(page(c), "handle-page");
    p = el_child(std::move(p), text("This window hides through its own handle", 14, 500, c.text));
    return el_child(std::move(p), accent_button("handle-self-hide", "Hide me", c, Handler::make([seen](Cx&, const Interaction&) {
                                             // Read from the record at the press, because the view
                                             // may have been built before the handle arrived.
                                             if (seen->handle) window_handle_ask(seen->handle, WindowRequest::Hide);
                                           })));
  };
  return story_window_declare(std::move(d));
}

// Both pointers must be set: handle_story dereferences seen directly, without the null check that
// seen_page makes.
struct HandleStory {
  Handle window;
  std::shared_ptr<HandleSeen> seen;
};

// What the window's visibility hook heard: it runs on the UI thread, the page reads it.
struct SeenCounts {
  uint32_t seen = 0;
  uint32_t hidden = 0;
  // Written for both kinds of change, so it does not tell which of the two came last.
  double last = 0;  // the runtime clock when the last change came (seconds)
};

struct Seen {
  std::shared_ptr<SeenCounts> counts;
};

// Gives "1 time" for 1 and the plural for everything else, including "0 times".
std::string times(uint32_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

El handle_story(std::shared_ptr<HandleStory> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // A reference is enough while the page is built, since live keeps the record. The handlers run
  // later and therefore go through live, which they own a share of.
  const HandleSeen& seen = *live->seen;
  El show = accent_button("handle-show", "Show the window", c, Handler::make([live](Cx&, const Interaction&) {
                     request_window_show(*live->window);
                   }));
  El hide = accent_button("handle-hide", "Hide it through its handle", c, Handler::make([live](Cx&, const Interaction&) {
                     // Goes to the window through its own handle, unlike the show button, which
                     // uses the declared queue. Before the window has been made there is no
                     // handle, and the press does nothing.
                     if (live->seen->handle) window_handle_ask(live->seen->handle, WindowRequest::Hide);
                   }));
  // This text stands in two cases: no handle yet, or a handle that yields no native id.
  std::string native = "No native window";
  if (seen.handle)
    if (std::optional<uint32_t> id = window_handle_native_window(seen.handle)) {
      // Long enough for any 32-bit id: "0x", eight digits and the closing zero take 11 of the 16.
      // An id of 255 is shown as 0xff.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", unsigned(*id));
      native = std::string("Native window ") + hex;
    }
  El p = el_child(page(c), std::move(show));
  p = el_child(std::move(p), std::move(hide));
  // While created is 0 the attached count is left out and the caption only says that no window was
  // made.
  p = el_child(std::move(p), caption(seen.created == 0 ? "Not made yet"
                                                       : "Made " + times(seen.created) + ", attached " + times(seen.attached),
                                     "handle-made", c));
  return el_child(std::move(p), caption(native, "handle-native", c));
}

// A rounded card in a window that clears to nothing: where a compositor runs, the desktop
// shows through around the card's corners.
Handle clear_window() {
  StoryWindowDecl d;
  d.story = kClearStory;
  d.key = "gallery-clear";
  d.title = "Gallery transparent window";
  d.size = {280, 120};
  d.flags.transparent = true;
  d.flags.undecorated = true;
  d.view = [](Cx&) {
    const StoryColors c = story_colors(true);
    // The card covers the full 280 by 120 of the window, so the rounded corners are the only
    // places left unpainted.
    El card = keyed(center(el_corner_radius(el_fill(size(column(), 280, 120), c.raised), 28)), "clear-card");
    return el_child(std::move(card), text("Only the card is drawn", 14, 500, c.text));
  };
  return story_window_declare(std::move(d));
}

// The handle must be set here too, since the show button uses it unchecked.
struct ClearStory {
  Handle window;
};

El clear_story(std::shared_ptr<ClearStory> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El show = accent_button("clear-show", "Show the transparent window", c, Handler::make([live](Cx&, const Interaction&) {
                     request_window_show(*live->window);
                   }));
  El p = el_child(page(c), std::move(show));
  return el_child(std::move(p), text("Its corners let the desktop through.", 13, 400, c.muted));
}

El seen_page(std::shared_ptr<Seen> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // Takes one copy for both captions. A page without counts shows zeros and a last change at 0.0
  // s.
  const SeenCounts n = live->counts ? *live->counts : SeenCounts{};
  El p = el_child(page(c), el_wrap(text("Run on its own, the story hears each time its window stops being seen "
                                        "(hidden or minimized) and each time it is seen again.",
                                        13, 400, c.muted),
                                   true));
  p = el_child(std::move(p), caption("Seen " + times(n.seen) + ", hidden " + times(n.hidden), "seen-counts", c));
  // Rounds to whole tenths first and splits afterwards, so a carry reaches the seconds: 3.27
  // becomes 33 and reads 3.3, while 2.96 becomes 30 and reads 3.0.
  const long tenths = std::lround(n.last * 10);
  return el_child(std::move(p), caption("Last change at " + std::to_string(tenths / 10) + "." +
                                            std::to_string(tenths % 10) + " s",
                                        "seen-last", c));
}

// Returns a StoryWindow for the story's own run rather than a declared window, so there is no
// handle to show or hide.
std::shared_ptr<StoryWindow> seen_window(const std::shared_ptr<SeenCounts>& counts) {
  auto w = std::make_shared<StoryWindow>();
  w->visibility_hook = [counts](bool visible, Cx&, double clock) {
    // The condition picks which counter is raised, so one call changes exactly one of them.
    ++(visible ? counts->seen : counts->hidden);
    counts->last = clock;
  };
  return w;
}

}  // namespace
}  // namespace windows

void windows_stories(std::vector<PlaygroundStory>& out) {
  using namespace windows;
  // The windows are declared before the stories that use them, because the create functions
  // capture the handles by value. Those captured handles share ownership of the queues for as long
  // as the stories are kept.
  Handle overlay_handle = overlay_window(), second_handle = second_window(), badge_handle = badge_window();
  out.push_back(live_story(LiveStoryDef<Overlay>{
      .name = kOverlayStory, .create = [overlay_handle](uint64_t) { return Overlay{overlay_handle}; }, .render = overlay}));
  out.push_back(live_story(LiveStoryDef<Second>{
      .name = kSecondStory, .create = [second_handle](uint64_t) { return Second{second_handle}; }, .render = second}));
  out.push_back(live_story(LiveStoryDef<Badge>{
      .name = kBadgeStory, .create = [badge_handle](uint64_t) { return Badge{badge_handle}; }, .render = badge}));
  // Must exist before handle_window is called: its callbacks write to the record that the page
  // state below is given.
  auto seen = std::make_shared<HandleSeen>();
  Handle handle_handle = handle_window(seen);
  out.push_back(live_story(LiveStoryDef<HandleStory>{
      .name = kHandleStory,
      .create = [handle_handle, seen](uint64_t) { return HandleStory{handle_handle, seen}; },
      .render = handle_story}));
  Handle clear_handle = clear_window();
  out.push_back(live_story(LiveStoryDef<ClearStory>{
      .name = kClearStory, .create = [clear_handle](uint64_t) { return ClearStory{clear_handle}; }, .render = clear_story}));
  // The same pointer goes to the visibility hook and to the page, which is how the page sees what
  // the hook counted.
  auto counts = std::make_shared<SeenCounts>();
  out.push_back(live_story(LiveStoryDef<Seen>{.name = kSeenStory,
                                              .window = seen_window(counts),
                                              .create = [counts](uint64_t) { return Seen{counts}; },
                                              .render = seen_page}));
}

}  // namespace zarn::gallery
