#pragma once
// Finding an element of the build's table by its exact key path, through its stable id.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

struct RuntimeBuildState;

// The element whose key path is exactly `key`, leaving ones included.
std::optional<uint32_t> key_index_find(const RuntimeBuildState& build, std::string_view key);

}  // namespace zarn
