#pragma once
// The edit buffer of an editable field, as the element model and the tree build see it.
#include <cstdint>
#include <memory>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn-base/src/wiping_string.h"

namespace zarn {

struct EditOwner;

inline constexpr uint8_t kMaskFixed = 2;  // twelve bullets whatever the text's length

struct EditState {
  uint8_t secure = 0;
  uint8_t reveal = 0;
  uint8_t mask_mode = 0;
  uint8_t editable = 1;
  // Edit text may be a password: its buffers wipe themselves when they are let go of.
  WipingString text;
  WipingString second_text;  // shown when the main text is empty
  Color colors[3] = {{}, {}, {1, 1, 1, 0.2f}};
  uint8_t color0_fixed = 0;
  uint8_t color1_fixed = 0;
  uint8_t active = 0;
  std::shared_ptr<EditOwner> owner;
};

// A separately owned deep copy; shared parts stay shared.
inline EditState edit_state_clone(const EditState& e) { return e; }

}  // namespace zarn
