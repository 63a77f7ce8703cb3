/*
 * Settles a window spec and the host's wishes into one plain record.
 */
#include "zarn/src/platform/attributes.h"

#include <utility>

#include "zarn/src/platform/size_request.h"

namespace zarn {

WindowAttributes window_attributes_build(const WindowSpec& spec, std::string title,
                                         std::optional<LogicalSize> host_size, bool active,
                                         std::optional<LogicalSize> host_min_size) {
  WindowAttributes a;
  a.title = std::move(title);
  // With no spec size, a host size of 900 by 600 under a maximum of 800 by 800 gives 800 by 600.
  a.inner_size = size_capped(spec.size.value_or(host_size.value_or(kDefaultWindowSize)), spec.max_size);
  a.physical_size = spec.physical_size;
  a.min_size = window_min_size(spec, host_min_size);
  a.max_size = spec.max_size;
  a.flags = spec.flags;
  a.visible = spec.flags.visible_at_creation;
  a.active = active;
  return a;
}

}  // namespace zarn
