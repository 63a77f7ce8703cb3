/*
 * Holds the setters that choose between a compact code inside the record and the separately
 * allocated rare parts, and the step that refills a moved-from source. Each setter also writes the
 * code or length its getter tests, so setter and getter must change together.
 */
#include "zarn/src/runtime/elements/element_record.h"

#include <bit>

namespace zarn {

namespace {

bool same_bits(float a, float b) {
  // A NaN equals itself here and -0.0 differs from 0.0, unlike with ==.
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Whether the plain values are the defaults, by bits: a negative zero is kept.
bool plain_default(const RecordRareParts& p) {
  const RecordRareParts& d = kNoRareParts;
  for (int i = 0; i < 4; ++i)
    if (!same_bits(p.insets[i], d.insets[i])) return false;
  return p.image.load_state == d.image.load_state && same_bits(p.image.aspect, d.image.aspect) &&
         !p.truncation && same_bits(p.time_scale, d.time_scale) && same_bits(p.scale, d.scale) &&
         same_bits(p.spring_duration, d.spring_duration) && same_bits(p.spring_bounce, d.spring_bounce) &&
         p.role_name.empty() && !p.key;
}

}  // namespace

void RareParts::keep_plain_of(const RecordRareParts& p) {
  // Returning before mut() spares the source an allocation, as when the moved parts held only a
  // focus.
  if (plain_default(p)) return;
  RecordRareParts& kept = mut();
  kept.image.load_state = p.image.load_state;
  kept.image.aspect = p.image.aspect;
  kept.truncation = p.truncation;
  for (int i = 0; i < 4; ++i) kept.insets[i] = p.insets[i];
  kept.time_scale = p.time_scale;
  kept.scale = p.scale;
  kept.spring_duration = p.spring_duration;
  kept.spring_bounce = p.spring_bounce;
  kept.role_name = p.role_name;
  // As a moved string: present and empty.
  if (p.key) kept.key.emplace();
}

void ElementRecord::set_key(std::optional<std::string_view> k) {
  if (!k) {
    key_tail.size = KeyTail::kNone;
    if (rare.has()) rare.mut().key.reset();
    return;
  }
  // With path "list/row" and key "row" only the length 3 is stored, and key() slices the last
  // three characters. Changing the path afterwards would change the key.
  if (k->size() < KeyTail::kApart && std::string_view(key_path).ends_with(*k)) {
    key_tail.size = uint16_t(k->size());
    if (rare.has() && rare.get().key) rare.mut().key.reset();
    return;
  }
  std::string held(*k);  // `k` may view the held key
  rare.mut().key = std::move(held);
  key_tail.size = KeyTail::kApart;
}

void ElementRecord::set_spring_apart(float duration, float bounce) {
  RecordRareParts& p = rare.mut();
  p.spring_duration = duration;
  p.spring_bounce = bounce;
  spring_code = 2;
}

void ElementRecord::set_role_name(std::string_view name) {
  if (std::optional<uint8_t> code = role_code_of(name)) {
    role = *code;
    // Clears a former custom name, but only where rare parts already exist, so a known role never
    // allocates.
    if (rare.has()) rare.mut().role_name = {};
    return;
  }
  role = uint8_t(Role::Custom);
  // Only the view is stored: its characters must outlive the record and its copies.
  rare.mut().role_name = name;
}

ElementRecord::ElementRecord() = default;
ElementRecord::~ElementRecord() = default;
ElementRecord::ElementRecord(const ElementRecord&) = default;
ElementRecord& ElementRecord::operator=(const ElementRecord&) = default;
ElementRecord::ElementRecord(ElementRecord&&) noexcept = default;
ElementRecord& ElementRecord::operator=(ElementRecord&&) noexcept = default;

}  // namespace zarn
