#pragma once
// What the paint's short way for elements off the window reads of a record, and which records
// of a new table differ in it from the table before. The commit works the list out for each
// table it installs, so that a paint of the table after the last one it painted can leave the
// entries of the others as they are.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

inline constexpr uint8_t kNoScrollMode = 2;  // the props' scroll mode of an element that is no viewport

// Nothing of the record itself sends the element the full way: it does not paint apart from its
// parent, clip, show a video or a cutout, blur what lies behind it, edit, anchor, loop, stick,
// bind live values or scroll. Without `kSecondLine` the record is known to hold no edit state
// and no decoration, and its second line is left unread; without `kScaled` it is known to be at
// scale 1 with no group rest.
template <bool kSecondLine = true, bool kScaled = true>
inline bool unseen_record_plain(const ElementRecord& rec) {
  constexpr uint32_t kApart = kTailTopLayer | kTailCacheLayer | kTailDetached | kTailNotUpright;
  if (rec.tail_flags & kApart) return false;
  if constexpr (kScaled) {
    if (rec.scale() != 1.0f || rec.group_rest != 0) return false;
  }
  if constexpr (kSecondLine) {
    if (rec.edit_state()) return false;
    const Decoration* deco = rec.visual.decoration.get();
    if (deco && (deco->clip_content || deco->clip_radii || deco->video || deco->cutout || deco->backdrop_blur > 0.0f))
      return false;
  }
  const ElProps* props = rec.semantics.get();
  // A scroll viewport keeps its setting in the same props.
  return !(props && (props->anchor || props->loop || props->sticky || !props->live_bindings.empty() ||
                     props->scroll_mode != kNoScrollMode));
}

// The element's own hover tint follows its node's hover value.
template <bool kSecondLine = true>
inline bool unseen_hover_effect(const ElementRecord& rec) {
  if constexpr (kSecondLine) {
    const Border* border = rec.visual.border.get();
    if (border && border->hover_color.a > 0.0f) return true;
  }
  return rec.tail_flags & kTailHoverEffect;
}

// The record as the short way sees it. The key path goes with the node id: an id is given to one
// path only. A long table's list is read whole each commit: 24 bytes a record, compared as bytes.
struct UnseenFields {
  uint64_t node_id = 0;
  uint64_t size = 0;    // the bits of the laid-out width and height
  uint32_t parent = 0;  // index + 1, 0 for a root (a table's indices are 32 bits)
  uint8_t plain = 0;
  uint8_t hover_effect = 0;
  uint16_t unused = 0;
  friend bool operator==(const UnseenFields& a, const UnseenFields& b) {
    return std::memcmp(&a, &b, sizeof(UnseenFields)) == 0;
  }
};
static_assert(sizeof(UnseenFields) == 24 && std::has_unique_object_representations_v<UnseenFields>);

template <bool kSecondLine = true, bool kScaled = true>
inline UnseenFields unseen_fields(const ElementRecord& rec) {
  UnseenFields f;
  f.node_id = rec.node_id;
  f.parent = rec.parent ? uint32_t(*rec.parent + 1) : 0;
  f.size = uint64_t(std::bit_cast<uint32_t>(rec.rect[2])) << 32 | std::bit_cast<uint32_t>(rec.rect[3]);
  // Only a plain record's other fields are read; any other one takes the full way.
  f.plain = unseen_record_plain<kSecondLine, kScaled>(rec) ? 1 : 0;
  f.hover_effect = f.plain && unseen_hover_effect<kSecondLine>(rec) ? 1 : 0;
  return f;
}

// The records of the table under `stamp` whose fields differ from those of the table under
// `from_stamp` at the same index, in table order (an index past the older table counts).
struct UnseenChanges {
  std::vector<UnseenFields> fields;  // of the table under `stamp`
  std::vector<uint32_t> changed;
  std::optional<uint64_t> from_stamp;  // none: nothing to compare with
  bool parents_kept = false;  // same length and parents as the table under `from_stamp`
  uint64_t stamp = 0;
  bool noted = false;  // some table was noted
};

// Notes the fields of a new table under `stamp`, the last one noted standing before it, record
// by record, so that another walk over the table's first lines takes it on the way: begin with
// the table's length, then give every record in table order. Begin returns how many of the
// fields noted before are compared.
size_t unseen_changes_begin(UnseenChanges& changes, size_t table_size, uint64_t stamp);
template <bool kSecondLine = true, bool kScaled = true>
inline void unseen_changes_record(UnseenChanges& changes, size_t kept, size_t i, const ElementRecord& rec) {
  const UnseenFields f = unseen_fields<kSecondLine, kScaled>(rec);
  if (i < kept && changes.fields[i] == f) return;
  if (i < kept && changes.fields[i].parent != f.parent) changes.parents_kept = false;
  changes.fields[i] = f;
  changes.changed.push_back(uint32_t(i));
}

}  // namespace zarn
