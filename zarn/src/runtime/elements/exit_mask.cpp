/*
 * Finds whether an element is exiting, itself or through an ancestor, from a byte table or by
 * climbing parent links. The rebuild hands each parent's answer down to its children, so in a
 * table with parents first an element costs at most one scene lookup. Readers fetch the table
 * through exit_mask_table and pass it to element_exit_masked, which climbs when the lengths
 * differ.
 */
#include "zarn/src/runtime/elements/exit_mask.h"

#include <algorithm>

#include "zarn-base/src/log.h"

namespace zarn {

bool scene_node_exiting(const motion::MotionScene& scene, uint64_t node_id) {
  const std::optional<motion::PublishedPresence> p = motion::scene_presence_state(scene, motion::NodeId(node_id));
  return p && p->state == motion::kPublishedExiting;
}

bool element_exit_masked(std::span<const ElementRecord> elements, const motion::MotionScene* scene,
                         std::span<const uint8_t> exit_mask, uint32_t index) {
  if (index >= elements.size()) return false;
  if (exit_mask.size() == elements.size()) return exit_mask[index] != 0;
  if (!scene) return false;
  // An index past the table ends the climb just as a missing parent does.
  for (std::optional<uint64_t> i = index; i && *i < elements.size(); i = elements[*i].parent) {
    if (scene_node_exiting(*scene, elements[*i].node_id)) return true;
  }
  return false;
}

std::span<const uint8_t> exit_mask_table(const ExitMaskCache& cache, uint64_t generation, size_t count) {
  if (!cache.generation || *cache.generation != generation || cache.bytes.size() != count) return {};
  return cache.bytes;
}

void exit_masks_rebuild(std::span<const ElementRecord> elements, const motion::MotionScene& scene,
                        uint64_t generation, ExitMaskCache& cache) {
  const bool any_exiting = scene.exiting != 0;
#ifndef NDEBUG
  size_t counted = 0;
  for (const motion::SceneNode& n : scene.nodes) counted += n.presence.state == motion::kExiting;
  if (counted != scene.exiting) fatal("the scene's count of exiting nodes is off");
#endif
  // No node leaves: nothing is masked, and no element needs its node looked up. A table that
  // was all clear is written only where it grows, so that the frame does not scale with it.
  if (!any_exiting) {
    // A clear table growing from 1000 to 1200 elements writes 200 bytes; after a rebuild with
    // exits, all 1200 are written.
    if (cache.all_clear) {
      cache.bytes.resize(elements.size(), 0);
    } else {
      cache.bytes.assign(elements.size(), 0);
    }
#ifndef NDEBUG
    if (std::any_of(cache.bytes.begin(), cache.bytes.end(), [](uint8_t b) { return b != 0; }))
      fatal("the exit mask marked all clear has a masked element");
#endif
    cache.all_clear = true;
    cache.generation = generation;
    return;
  }
  // Moving the bytes out reuses their capacity, and the cache reads as stale until the new table
  // is complete.
  std::vector<uint8_t> bytes = std::move(cache.bytes);
  cache.bytes.clear();
  cache.generation.reset();
  cache.all_clear = false;
  bytes.clear();
  bytes.reserve(elements.size());
  const bool any_nodes = !scene.index.empty();
  for (uint32_t i = 0; i < elements.size(); ++i) {
    bool masked = false;
    // If element 2 is masked, its child 5 copies bytes[2] and skips its own lookup. Only entries
    // before i exist yet; for a later parent the empty mask cannot match the table's length, which
    // forces the climb.
    if (const auto p = elements[i].parent) {
      // A parent after its child is walked in full.
      masked = *p < i ? bytes[*p] != 0 : element_exit_masked(elements, &scene, {}, static_cast<uint32_t>(*p));
    }
    if (!masked && any_nodes) masked = scene_node_exiting(scene, elements[i].node_id);
    bytes.push_back(masked ? 1 : 0);
  }
  cache.bytes = std::move(bytes);
  cache.generation = generation;
}

}  // namespace zarn
