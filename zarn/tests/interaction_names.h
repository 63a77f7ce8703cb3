#pragma once
// The interaction kinds by name, for tests that list what a run queued.
#include <cstddef>
#include <string_view>

namespace zarn {

// The variant's name ("Press").
std::string_view interaction_name(size_t index);

}  // namespace zarn
