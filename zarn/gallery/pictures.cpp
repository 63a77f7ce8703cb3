// Pictures: an application's icon found by its desktop entry id, with the fallback drawing when
// no entry or icon answers, and the process's icon hook swapping that drawing for another.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn-base/src/blake3.h"
#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/picture_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace pictures {
namespace {

constexpr uint32_t kIconPixels = 128;
constexpr float kIconSide = 64;

// A rounded square with a question mark: an application without an icon of its own.
const IconDesc kFallbackIcon{
    "gallery-app-fallback",
    "<rect x=\"2.5\" y=\"2.5\" width=\"19\" height=\"19\" rx=\"5\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.5\"/><path fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.75\" "
    "stroke-linecap=\"round\" d=\"M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6v.6M12 17h.01\"/>",
    24};
// The same place in another drawing, for the hook to substitute.
const IconDesc kFallbackCircle{
    "gallery-app-fallback-circle",
    "<circle cx=\"12\" cy=\"12\" r=\"9.5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\"/>"
    "<path fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.75\" stroke-linecap=\"round\" "
    "d=\"M8 12h8\"/>",
    24};

struct AppIcon {
  EditState id;
  std::unique_ptr<ImageCache> cache = image_worker_spawn([] {});
  std::optional<std::string> looked_up;  // the id the picture below is for
  std::optional<LoadedImage> image;
  std::string problem;  // why the fallback shows
  bool substituted = false;
  bool drawn_pending = false;  // the last view showed the lookup under way
};

AppIcon app_icon_new(uint64_t) {
  AppIcon a;
  edit_set_text(a.id, "vantorell-connect");
  return a;
}

// An id names a file in the applications folders: nothing that leaves them.
bool plain_id(const std::string& id) {
  return !id.empty() && id.find('/') == std::string::npos && id.front() != '.';
}

std::optional<std::string> desktop_entry_of(const std::string& id) {
  for (const std::string& dir : icon_data_dirs()) {
    const std::string path = dir + "/applications/" + id + ".desktop";
    if (path_is_regular_file(path)) return path;
  }
  return std::nullopt;
}

ImageKey app_icon_key(const std::string& entry, uint32_t size) {
  std::vector<uint8_t> bytes = {'z', 'a', 'r', 'n', '-', 'a', 'p', 'p', '-', 'i', 'c', 'o', 'n', 0};
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(size >> (8 * i)));
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  return blake3(bytes);
}

// Starts the lookup for the id in the field when it changed since the last one.
void look_up(AppIcon& a) {
  const std::string id(a.id.text.view());
  if (a.looked_up == id) return;
  a.looked_up = id;
  a.image.reset();
  a.problem.clear();
  if (!plain_id(id)) {
    a.problem = id.empty() ? "Type a desktop entry id" : "Not a desktop entry id: " + id;
    return;
  }
  const std::optional<std::string> entry = desktop_entry_of(id);
  if (!entry) {
    a.problem = "No desktop entry " + id;
    return;
  }
  a.image = image_cache_load(*a.cache, app_icon_key(*entry, kIconPixels), AppIconSource{*entry, kIconPixels});
}

bool pending(const AppIcon& a) { return a.image && loaded_image_state(*a.image) == LoadState::Pending; }

void substitute(AppIcon& a, bool on) {
  a.substituted = on;
  if (!on) {
    icon_hooks_set(std::nullopt, std::nullopt);
    return;
  }
  // Substituted drawings come a quarter smaller, as their circle fills more of its box.
  icon_hooks_set([](const IconDesc* icon) { return icon == &kFallbackIcon ? &kFallbackCircle : nullptr; },
                 [](float size) { return size * 0.75f; });
}

El app_icon_view(std::shared_ptr<AppIcon> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  AppIcon& a = *live;
  look_up(a);
  if (a.image && loaded_image_state(*a.image) == LoadState::Failed) a.problem = loaded_image_failure(*a.image);
  a.drawn_pending = pending(a);
  El picture = keyed(center(size(El{}, kIconSide, kIconSide)), "app-icon-picture");
  std::string caption;
  if (a.image && loaded_image_state(*a.image) == LoadState::Decoded) {
    picture = el_image(std::move(picture), a.image->pixels);
    caption = std::string(a.id.text.view());
  } else if (pending(a)) {
    caption = "Looking up…";
  } else {
    picture = el_child(std::move(picture), keyed(el_text_color(icon_el(&kFallbackIcon, kIconSide), c.muted), "app-icon-fallback"));
    caption = a.problem;
  }
  El p = gap(center(el_fill(column(), c.surface)), 12);
  p = el_child(std::move(p), el_label(el_role(std::move(picture), "img"), caption));
  p = el_child(std::move(p), keyed(text(caption, 13, 400, c.muted), "app-icon-caption"));
  p = el_child(std::move(p), field(live, a.id, "app-icon-id", "Desktop entry id", c));
  const char* swap = a.substituted ? "Keep the fallback" : "Substitute the fallback";
  return el_child(std::move(p), accent_button("app-icon-substitute", swap, c, Handler::make([live](Cx&, const Interaction&) {
                                         substitute(*live, !live->substituted);
                                       })));
}

}  // namespace
}  // namespace pictures

void pictures_stories(std::vector<PlaygroundStory>& out) {
  using namespace pictures;
  out.push_back(live_story(LiveStoryDef<AppIcon>{
      .name = "Zarn/Pictures/App icon",
      .create = app_icon_new,
      .render = app_icon_view,
      // Frames come while the lookup runs, and one more to show its outcome.
      .active = [](const AppIcon& a) { return pending(a) || a.drawn_pending; },
      .leave = [](AppIcon& a) { substitute(a, false); },
  }));
}

}  // namespace zarn::gallery
