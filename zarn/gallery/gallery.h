#pragma once
// The Zarn gallery: stories of the framework's own capabilities, listed in the application's
// playground under "Zarn/...". An application adds them to its playground declaration:
//
//   zarn::PlaygroundSpec<AppState> spec;
//   zarn::gallery_stories(spec);
#include <string>
#include <vector>

#include "zarn/src/app/playground_spec.h"

namespace zarn {

// Appends every gallery story and puts the groups "Scenes", then "Zarn", first in the list.
void gallery_stories(std::vector<PlaygroundStory>& stories, std::vector<std::string>& group_order);

template <class State>
void gallery_stories(PlaygroundSpec<State>& spec) {
  gallery_stories(spec.stories, spec.group_order);
}

}  // namespace zarn
