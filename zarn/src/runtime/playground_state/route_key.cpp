#include "zarn/src/runtime/playground_state/route_key.h"

#include <string>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {
namespace {

std::optional<size_t> element_with_key_path(const PlaygroundView& pv, const std::string& key) {
  const auto& t = pv.in.build.elements;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].key_path == key) return i;
  return std::nullopt;
}

}  // namespace

bool playground_route_key(const PlaygroundView& pv, const std::function<bool()>& key_handling) {
  PlaygroundState* s = pv.playground_state;
  if (!s || s->mode == PlaygroundMode::Closed) return key_handling();
  FocusPlace& place = s->focus_place;
  const uint8_t region = place.region;
  std::optional<Focused> saved;
  if (const std::string* focused = focused_key(pv.in.input.focus)) {
    const std::optional<size_t> at = element_with_key_path(pv, *focused);
    // Focus on the stage already is where the key goes.
    if (at && !stage_slot_of(pv.in.build.elements, *at)) saved = focus_take(pv.in.input.focus);
  }
  place.region = kRegionStage;
  s->key_routing = true;
  const bool result = key_handling();
  s->key_routing = false;
  if (saved && !focused_key(pv.in.input.focus)) {
    place.region = region;
    place.key = saved->key_path;
    playground_slot_assign(pv.in.input.focus, std::move(saved));
    playground_focus_slot(pv);
  } else {
    // A story handler that focused one of its elements keeps it; the next sync places it.
    place.region = region;
  }
  pv.in.rebuild_needed = true;
  return result;
}

std::optional<uint32_t> playground_routing_target(const PlaygroundView& pv) {
  const PlaygroundState* s = pv.playground_state;
  if (!s || !s->key_routing) return std::nullopt;
  const std::string stage = "playground-stage-" + std::to_string(s->stage_generation);
  const auto& t = pv.in.build.elements;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!t[i].key() || *t[i].key() != stage) continue;
    // The stage holds its content two levels down (under its clip, or a page's margin); the
    // elements of the table come in document order, so that is the first grandchild.
    if (i + 2 < t.size() && t[i + 1].parent && *t[i + 1].parent == i && t[i + 2].parent && *t[i + 2].parent == i + 1)
      return uint32_t(i + 2);
    return uint32_t(i);
  }
  return std::nullopt;
}

void playground_key_to_story(const PlaygroundView& pv, const KeyEvent& event) {
  interaction::KeyStroke stroke{event, false, false, false};
  stroke.to_story = true;
  push_interaction(pv.in.input.interactions, Interaction{std::move(stroke)});
  pv.in.rebuild_needed = true;
}

}  // namespace zarn
