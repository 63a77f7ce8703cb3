#pragma once
// How a picture sits in the box it is drawn into.
#include <cstdint>

namespace zarn {

enum class FitMode : uint8_t { Contain = 0, Cover = 1, Fill = 2 };

enum class FitAlign : uint8_t { Start = 0, Center = 1, End = 2 };

struct ImageFit {
  FitMode mode = FitMode::Contain;
  bool unscaled = false;  // never scaled: at most its own size, cropped to the destination
  FitAlign horizontal = FitAlign::Center;
  FitAlign vertical = FitAlign::Center;
};

}  // namespace zarn
