#pragma once
// The runtime's elements as the tools describe them: one snapshot per live element in table
// order, leaving ones passed over, with the focus, the motion scene's values and secure text
// masked as the display shows it; then the sources of texts in flight ("flight-source/" and the
// destination's key) and the links of texts ("#link-" and the link's index).
#include <optional>
#include <vector>

#include "zarn/src/runtime/elements/snapshot.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

std::vector<ElementSnapshot> collect_element_snapshots(Runtime& rt);

// How far a running repeating animation on the element has gone, 0..1; none while it rests.
std::optional<double> element_loop_phase(const Runtime& rt, const ElementRecord& r);

// Whether the element is a secure text entry: its properties, its text or its edit state say so.
bool element_is_secure(const ElementRecord& r);

}  // namespace zarn
