/*
 * Expands one list of names twice, first to declare a stories function for each and then to call
 * them in list order, so a new entry needs no other change here.
 */
#include "zarn/gallery/gallery.h"

#include <algorithm>

namespace zarn {

namespace gallery {
#define GALLERY_FILE(name) void name##_stories(std::vector<PlaygroundStory>& out);
#include "zarn/gallery/story_files.inc"
#undef GALLERY_FILE
}  // namespace gallery

void gallery_stories(std::vector<PlaygroundStory>& stories, std::vector<std::string>& group_order) {
#define GALLERY_FILE(name) gallery::name##_stories(stories);
#include "zarn/gallery/story_files.inc"
#undef GALLERY_FILE
  // Adds only the missing names, at the end, so an order the caller has already set is kept.
  for (const char* group : {"Scenes", "Zarn"})
    if (std::find(group_order.begin(), group_order.end(), group) == group_order.end()) group_order.push_back(group);
}

}  // namespace zarn
