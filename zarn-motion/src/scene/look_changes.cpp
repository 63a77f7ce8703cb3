// The scene's list of nodes whose look changed for the paint's short way, noted where outputs
// are written and trimmed once the paint has read it.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

namespace {

// More changes than this unread: the readers start afresh rather than the list growing on.
constexpr size_t kLookChangesKept = size_t(1) << 14;

template <class T>
bool bits_differ(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) != 0;
}

}  // namespace

uint64_t scene_look_origin() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed) << 40;
}

bool output_look_differs(const NodeOutput& a, const NodeOutput& b) {
  // Bits, not values: a negative zero or a NaN the reader tests counts as a change.
  return a.tag != b.tag || bits_differ(a.rect, b.rect) || bits_differ(a.mask, b.mask) ||
         bits_differ(a.feather, b.feather) || bits_differ(a.opacity, b.opacity) || bits_differ(a.scale, b.scale) ||
         bits_differ(a.rotation, b.rotation) || bits_differ(a.blur, b.blur);
}

void scene_note_look(MotionScene& scene, NodeId id) {
  ++scene.look_serial;
  if (scene.look_changes.size() >= kLookChangesKept) {
    scene.look_changes.clear();
    scene.look_base = scene.look_serial;
    return;
  }
  scene.look_changes.push_back(id);
}

void scene_look_seen(MotionScene& scene, uint64_t serial) {
  if (serial <= scene.look_base || serial > scene.look_serial) return;
  const size_t seen = std::min<uint64_t>(serial - scene.look_base, scene.look_changes.size());
  scene.look_changes.erase(scene.look_changes.begin(), scene.look_changes.begin() + ptrdiff_t(seen));
  scene.look_base += seen;
}

}  // namespace zarn::motion
