#pragma once
// The element records tools read of a frame: one per laid-out element in tree order, then the
// elements in flight. Crops and the chrome report look elements up by key or path here.
#include <cstdint>
#include <optional>
#include <string>

#include "zarn-motion/src/geometry.h"

namespace zarn {

struct ToolElement {
  std::optional<std::string> key;
  std::string path;
  std::string role;
  motion::Rect frame;  // points, window coordinates
  float opacity = 1;
  std::optional<uint32_t> parent;  // index of the parent record
  bool excluded = false;           // never matched by key or path
};

}  // namespace zarn
