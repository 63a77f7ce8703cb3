/*
 * Tracks which modifier keys are held as bits in one mask and turns each change into a key event.
 * modifier_changes works out what an input presses or releases without altering the tracker, and
 * modifier_key_events applies that answer and builds the events. The tracker's last flags matter
 * as much as its mask: a family counts as lost only when its flag goes from on to off.
 */
#include "zarn/src/runtime/input/modifier_tracker.h"

#include <variant>

namespace zarn {
namespace {

constexpr uint16_t bit(ModifierKey k) { return uint16_t(1u << uint8_t(k)); }
constexpr uint16_t kShiftBits = bit(ModifierKey::ShiftLeft) | bit(ModifierKey::ShiftRight);
constexpr uint16_t kControlBits = bit(ModifierKey::ControlLeft) | bit(ModifierKey::ControlRight);
constexpr uint16_t kAltBits = bit(ModifierKey::AltLeft) | bit(ModifierKey::AltRight);
constexpr uint16_t kSuperBits = bit(ModifierKey::SuperLeft) | bit(ModifierKey::SuperRight);
constexpr uint16_t kAllBits = 0x1FF;

// A family whose flag went off releases its held keys.
uint16_t lost_families(const ModifierTracker& t, const Modifiers& now) {
  // Judged by the change of flag, not by the mask alone: a Shift key recorded before shift was
  // ever reported on is not taken for lost. Fn has no family, so this never releases it.
  uint16_t out = 0;
  if (t.flags.shift && !now.shift) out |= kShiftBits;
  if (t.flags.command && !now.command) out |= kControlBits;
  if (t.flags.alt && !now.alt) out |= kAltBits;
  if (t.flags.super && !now.super) out |= kSuperBits;
  return out & t.held;
}

}  // namespace

std::optional<ModifierKey> modifier_key_of_code(uint8_t code) {
  switch (code) {
    case key_code::kShiftLeft: return ModifierKey::ShiftLeft;
    case key_code::kShiftRight: return ModifierKey::ShiftRight;
    case key_code::kControlLeft: return ModifierKey::ControlLeft;
    case key_code::kControlRight: return ModifierKey::ControlRight;
    case key_code::kAltLeft: return ModifierKey::AltLeft;
    case key_code::kAltRight: return ModifierKey::AltRight;
    case key_code::kSuperLeft: return ModifierKey::SuperLeft;
    case key_code::kSuperRight: return ModifierKey::SuperRight;
    case key_code::kFn: return ModifierKey::Fn;
    default: return std::nullopt;
  }
}

bool modifier_or_caps_code(uint8_t code) { return code == key_code::kCapsLock || modifier_key_of_code(code); }

ModifierChanges modifier_changes(const ModifierTracker& t, const KeyInput& input) {
  if (!t.enabled) return {};
  if (const auto* k = std::get_if<key_input::Key>(&input)) {
    const std::optional<ModifierKey> m = modifier_key_of_code(k->code);
    if (!m || k->repeat) return {};
    const bool held = (t.held & bit(*m)) != 0;
    // A press of a held key or a release of one not held changes nothing. The second case also
    // drops the release of a key whose press was suppressed.
    if (held == k->pressed) return {};
    return k->pressed ? ModifierChanges{bit(*m), 0} : ModifierChanges{0, bit(*m)};
  }
  if (const auto* c = std::get_if<key_input::ModifiersChanged>(&input)) return {0, lost_families(t, c->modifiers)};
  return {0, uint16_t(t.held & kAllBits)};
}

std::vector<KeyEvent> modifier_key_events(ModifierTracker& t, const KeyInput& input, bool suppress) {
  // Must come before t.flags is overwritten; afterwards old and new flags would be equal and no
  // family would be found lost.
  const ModifierChanges changes = modifier_changes(t, input);
  Modifiers flags;
  if (const auto* k = std::get_if<key_input::Key>(&input)) {
    flags = k->modifiers;
  } else if (const auto* c = std::get_if<key_input::ModifiersChanged>(&input)) {
    flags = c->modifiers;
    t.flags = flags;
  } else {
    t.flags = Modifiers{};
  }
  std::vector<KeyEvent> out;
  for (uint8_t n = 0; n <= uint8_t(ModifierKey::Fn); ++n) {
    const auto m = ModifierKey(n);
    bool pressed;
    if (changes.released & bit(m)) {
      // The bit is cleared even under suppress, so a key can't stay held because its release went
      // untold.
      t.held &= uint16_t(~bit(m));
      if (suppress) continue;
      pressed = false;
    } else if ((changes.pressed & bit(m)) && !suppress) {
      t.held |= bit(m);
      pressed = true;
    } else {
      continue;
    }
    // Bits change one at a time, and the flag follows what is left. If both Shift keys are lost at
    // once, the event for the first still says shift is on, and the second says it is off.
    Modifiers f = flags;
    if (bit(m) & kShiftBits) f.shift = (t.held & kShiftBits) != 0;
    if (bit(m) & kControlBits) f.control = f.command = (t.held & kControlBits) != 0;
    if (bit(m) & kAltBits) f.alt = (t.held & kAltBits) != 0;
    if (bit(m) & kSuperBits) f.super = (t.held & kSuperBits) != 0;
    out.push_back(KeyEvent{key::Modifier{m, pressed}, f});
  }
  return out;
}

}  // namespace zarn
