/*
 * Answers questions about the playground's entries by number: an index below the scene count is a
 * scene, and the rest, less that count, index the stories. Names carry the grouping, which is
 * worked out from their slashes on demand, both to order the list and to name an entry's groups.
 * Choosing a variant builds on the same lookups: it finds the entry by name, lists its variants,
 * records the index and drops a built story.
 */
#include "zarn/src/runtime/playground_state/playground_state.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/runtime/key_index/key_names.h"
#include "zarn/src/runtime/playground_state/story.h"

namespace zarn {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

// NaN fails `saved > 0`, so it takes the fallback like zero and negative widths; infinity needs
// the second test. With limits 150 and 520, a saved 600 gives 520 and 200.4 gives 200.
float restored(float saved, float fallback, float lo, float hi) {
  if (!(saved > 0) || !std::isfinite(saved)) return fallback;
  return round_half_away(std::clamp(saved, lo, hi));
}

}  // namespace

size_t playground_entry_count(const PlaygroundState& s) { return s.scenes.size() + s.stories.size(); }

const std::string& playground_entry_name(const PlaygroundState& s, uint32_t entry) {
  if (entry < s.scenes.size()) return s.scenes[entry];
  // The subtraction is unsigned, so it relies on the scene test above having returned first.
  if (entry - s.scenes.size() >= s.stories.size()) fatal("a playground entry lies outside its scenes and stories");
  return s.stories[entry - s.scenes.size()].name;
}

// The views point into the entry's stored name, so they last only as long as that string stays
// unchanged. The result has at least one element.
std::vector<std::string_view> playground_group_path(const PlaygroundState& s, uint32_t entry) {
  const std::string_view name = playground_entry_name(s, entry);
  const size_t last = name.rfind('/');
  if (last == std::string_view::npos) return {entry < s.scenes.size() ? "Scenes" : "Pages"};
  const std::string_view group = name.substr(0, last);
  std::vector<std::string_view> prefixes;
  // For "a/b/c" the group is "a/b": the slash at 1 yields "a", and the whole group is added after
  // the loop.
  for (size_t i = 0; i < group.size(); ++i)
    if (group[i] == '/') prefixes.push_back(group.substr(0, i));
  prefixes.push_back(group);
  return prefixes;
}

namespace {

// Buckets the entries by their prefix at `depth`, then recurses into each group one level deeper.
// Names "a/b/x", "c/y", "a/z" come out as "a/b/x", "a/z", "c/y", because both "a" entries share
// the first bucket.
void entry_order(const PlaygroundState& s, const std::vector<uint32_t>& entries, size_t depth,
                 const std::vector<std::string>& group_order, std::vector<uint32_t>& out) {
  struct Bucket {
    std::optional<std::string_view> key;
    std::vector<uint32_t> entries;
  };
  std::vector<Bucket> buckets;
  for (uint32_t e : entries) {
    const auto prefixes = playground_group_path(s, e);
    // The entry sits directly in the group being split, so it gets a bucket of its own and keeps
    // its place among the subgroups.
    if (depth >= prefixes.size()) {
      buckets.push_back({std::nullopt, {e}});
      continue;
    }
    auto it = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.key == prefixes[depth]; });
    if (it == buckets.end())
      buckets.push_back({prefixes[depth], {e}});
    else
      it->entries.push_back(e);
  }
  if (depth == 0 && buckets.size() >= 2) {
    auto rank = [&](const Bucket& b) {
      if (!b.key) return group_order.size();
      auto it = std::find(group_order.begin(), group_order.end(), *b.key);
      // A group missing from `group_order` ranks at its size, after the listed ones; the stable
      // sort leaves such groups in the order they were met.
      return size_t(it - group_order.begin());
    };
    std::stable_sort(buckets.begin(), buckets.end(), [&](const Bucket& a, const Bucket& b) { return rank(a) < rank(b); });
  }
  for (const Bucket& b : buckets) {
    if (b.key)
      entry_order(s, b.entries, depth + 1, group_order, out);
    else
      out.push_back(b.entries.front());
  }
}

}  // namespace

std::vector<uint32_t> playground_entry_order(const PlaygroundState& s, const std::vector<uint32_t>& entries,
                                             const std::vector<std::string>& group_order) {
  std::vector<uint32_t> out;
  out.reserve(entries.size());
  entry_order(s, entries, 0, group_order, out);
  return out;
}

std::optional<uint32_t> story_find(const PlaygroundState& s, std::string_view name,
                                   const std::vector<uint32_t>& entries) {
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (uint32_t e : entries) names.push_back(playground_entry_name(s, e));
  // `names` runs parallel to `entries`, so the matching position leads back to the entry number.
  if (auto i = key_name_find(name, names)) return entries[*i];
  return std::nullopt;
}

std::vector<std::string> entry_variant_names(const PlaygroundState& s, uint32_t entry) {
  std::vector<std::string> names;
  if (entry < s.scenes.size()) {
    for (const SceneVariant& v : s.scene_variants)
      if (v.scene == entry) names.push_back(v.name);
    return names;
  }
  // Scenes returned above, so this can't wrap; an entry past the stories has no variants rather
  // than being fatal.
  if (entry - s.scenes.size() >= s.stories.size()) return names;
  if (StoryObject* story = entry_live_story(s, entry)) names = story->variant_names();
  return names;
}

StoryObject* entry_live_story(const PlaygroundState& s, uint32_t entry) {
  if (entry < s.scenes.size() || entry - s.scenes.size() >= s.stories.size()) return nullptr;
  const PlaygroundStory& story = s.stories[entry - s.scenes.size()];
  return story.kind == kLiveStory ? story.object.get() : nullptr;
}

// The pointer goes into `live_stories` and is invalid once that vector reallocates.
LiveStory* selected_live_slot(PlaygroundState& s) {
  if (!entry_live_story(s, s.selected)) return nullptr;
  const size_t at = s.selected - s.scenes.size();
  return at < s.live_stories.size() ? &s.live_stories[at] : nullptr;
}

Status playground_apply_variant(PlaygroundState& s, const std::optional<std::string>& story,
                                const std::optional<std::string>& variant) {
  uint32_t entry = s.selected;
  if (story) {
    auto found = story_find(s, *story, s.list_order);
    if (!found) {
      std::vector<std::string> names;
      for (uint32_t e : s.list_order) names.push_back(playground_entry_name(s, e));
      return error("no story " + *story + " in the playground; it has: " + joined(names));
    }
    entry = *found;
  }
  // A story without a variant is only checked for existence; the selection stays as it is.
  if (!variant) return {};
  // With no entries, `selected` names nothing, and the messages below would reach the fatal call
  // in playground_entry_name.
  if (playground_entry_count(s) == 0) return error("the playground has no stories to choose a variant of");
  const std::vector<std::string> names = entry_variant_names(s, entry);
  std::optional<uint64_t> chosen;
  // A number in range wins over a name: with three variants, "2" picks index 1 even if another
  // variant is called "2". "7" falls through to the name search.
  if (auto n = read_u32_decimal(*variant); n && *n >= 1 && *n <= names.size()) chosen = *n - 1;
  if (!chosen) {
    if (names.empty()) return error(playground_entry_name(s, entry) + " has no variants");
    // Exact names are searched in full first, so "Dark" can be chosen even when "dark" comes
    // before it.
    for (size_t i = 0; i < names.size() && !chosen; ++i)
      if (names[i] == *variant) chosen = i;
    for (size_t i = 0; i < names.size() && !chosen; ++i)
      if (ascii_equal_ignore_case(names[i], *variant)) chosen = i;
  }
  if (!chosen)
    return error("no variant " + *variant + " of " + playground_entry_name(s, entry) +
                 "; it has: " + joined(names));
  // Relies on `chosen_variants` having a slot for this entry; `at` throws otherwise.
  s.chosen_variants.at(entry) = *chosen;
  // The next build creates the story again, with the new variant.
  if (entry >= s.scenes.size() && entry - s.scenes.size() < s.live_stories.size())
    s.live_stories[entry - s.scenes.size()].reset();
  return {};
}

void playground_widths_restore(PlaygroundState& s, float sidebar, float side) {
  s.sidebar_width = restored(sidebar, s.sidebar_width, kSidebarWidthMin, kSidebarWidthMax);
  s.side_width = restored(side, s.side_width, kSideWidthMin, kSideWidthMax);
}

std::optional<uint32_t> playground_check_scenes(const PlaygroundState& s, std::string_view scene) {
  // Positions equal scene numbers here, so what story_find returns is already a scene index.
  std::vector<uint32_t> all(s.scenes.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  if (auto found = story_find(s, scene, all)) return found;
  log("the playground has a trigger, side column or stage for " + std::string(scene) +
      ", which isn't one of AppSpec::scenes");
  return std::nullopt;
}

uint64_t playground_stage_size_next(const PlaygroundState& s) {
  // With two sizes the choice runs 0, 1, 2, 0; a stale choice of 7 gives 8 % 3 = 2.
  return (s.stage_size_choice + 1) % (uint64_t(s.stage_sizes.size()) + 1);
}

}  // namespace zarn
