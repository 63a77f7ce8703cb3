/*
 * Builds a window's creation attributes: each logical size comes from the spec, else the host,
 * else the default, and is then capped by the spec's maximum.
 */
#include "zarn/src/window/attributes.h"

#include <cmath>
#include <utility>

namespace zarn {
namespace {

LogicalSize capped(LogicalSize size, const std::optional<LogicalSize>& max) {
  if (!max) return size;
  // A NaN maximum leaves its axis unlimited: 1000 x 900 under NaN x 600 gives 1000 x 600.
  if (!std::isnan(max->width) && size.width > max->width) size.width = max->width;
  if (!std::isnan(max->height) && size.height > max->height) size.height = max->height;
  return size;
}

}  // namespace

WindowAttributes window_attributes_build(const WindowSpec& spec, std::string title,
                                         std::optional<LogicalSize> host_size, bool active,
                                         std::optional<LogicalSize> host_min_size) {
  WindowAttributes a;
  a.title = std::move(title);
  a.inner_size = capped(spec.size.value_or(host_size.value_or(kDefaultWindowSize)), spec.max_size);
  a.physical_size = spec.physical_size;
  // Capped too, so a default or host minimum can't exceed a smaller maximum.
  a.min_size = capped(spec.min_size.value_or(host_min_size.value_or(kDefaultWindowSize)), spec.max_size);
  a.max_size = spec.max_size;
  a.flags = spec.flags;
  a.visible = spec.flags.visible_at_creation;
  a.active = active;
  return a;
}

}  // namespace zarn
