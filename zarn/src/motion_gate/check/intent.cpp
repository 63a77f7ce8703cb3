/*
 * Maps a finding kind to the intent bits that excuse it, then tests those bits in the track's
 * paint records around the finding's frame.
 */
#include "zarn/src/motion_gate/check/intent.h"

#include <array>
#include <utility>

#include "zarn/src/motion_gate/check/kinds.h"

namespace zarn {
namespace {

using namespace gate_kind;

// One shared bit is enough, so the 0x04 that excuses kJiggle also excuses kReversal with its 0x06.
constexpr std::array<std::pair<std::string_view, uint16_t>, 17> kMasks = {{
    {kOvershoot, 0x01},   {kReversal, 0x06},   {kJiggle, 0x04},         {kJerk, 0x08},     {kStopStart, 0x08},
    {kJump, 0x10},        {kOffsetJump, 0x10}, {kAppearThenJump, 0x10}, {kChangesTwice, 0x10},
    {kSnap, 0x30},        {kPopIn, 0x20},      {kPopOut, 0x20},         {kCutExit, 0x20},  {kFadeSnap, 0x20},
    {kTextSwap, 0x20},    {kFlash, 0x40},      {kFlicker, 0x40},
}};

bool declares(const Track& t, uint64_t frame, uint16_t mask) {
  const PaintSample* p = t.paint_at(frame);
  return p && (p->intent & mask) != 0;
}

}  // namespace

uint16_t intent_mask(std::string_view kind) {
  for (const auto& [name, mask] : kMasks)
    if (name == kind) return mask;
  return 0;
}

bool kind_opted_out(const Track& track, uint64_t frame, std::string_view kind) {
  const uint16_t m = intent_mask(kind);
  if (m == 0) return false;
  // Either frame may carry the declaration. Frame 0 has none before it and is tested twice rather
  // than letting the unsigned subtraction wrap.
  return declares(track, frame == 0 ? 0 : frame - 1, m) || declares(track, frame, m);
}

}  // namespace zarn
