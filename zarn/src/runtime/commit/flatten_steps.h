#pragma once
// The steps of flattening one element, shared by the files of the walk (flatten.cpp): what it
// inherits (flatten_inherit.cpp), the style of its parts (flatten_parts.cpp), its text
// (flatten_text.cpp). Internal to the commit; the runtime calls what flatten.h declares.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn/src/el/role.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/node_ids.h"

namespace zarn::flatten_steps {

constexpr uint8_t kDirectionLtr = 0;
constexpr uint8_t kDirectionRtl = 1;
constexpr uint8_t kDirectionNone = 255;

// At namespace scope, so that asking for it is no call and no guard test.
inline constinit const ElProps kNoProps;

inline const ElProps& default_props() { return kNoProps; }

// The first strong direction of the text, or kDirectionNone.
uint8_t strong_direction(std::string_view text, bool keep_going);

// What an element inherits and how it is laid out, worked out before its record is built.
struct Inherited {
  float spring_d = 0;
  float spring_b = 0;
  uint8_t growth = 0;
  uint8_t child_growth = 0;
  uint8_t inherited_entering = 0;
  uint8_t hidden = 0;
  uint8_t rtl = 0;
  uint8_t direction_set = 0;
  std::optional<std::string_view> pair_a, pair_b;
};
// What the element takes from its parent, its props and its flags.
Inherited inherit(const El& e, const ElProps& P, const ElementRecord* par, const FlattenArgs& args);

// The flags that change what an element takes from its parent.
inline constexpr uint16_t kOwnInheritFlags = kElPassTriState | kElInheritEntering | kElHidden | kElDirectionMask;

// Without props or those flags the parent's values pass down as they are: what `inherit` gives
// for the default props. In line: most elements are such.
inline Inherited inherit_plain(const ElementRecord* par, const FlattenArgs& args) {
  Inherited h;
  h.spring_d = args.spring_duration;
  h.spring_b = args.spring_bounce;
  h.growth = args.growth;
  h.child_growth = args.growth;
  if (!par) return h;
  const ElProps* ps = par->semantics.get();
  if (ps) {
    if (args.growth == 0 && ps->growth) h.child_growth = 1;
    h.pair_a = ps->text_pair_a;
    h.pair_b = ps->text_pair_b;
  }
  h.inherited_entering = par->inherited_entering == 1;
  h.hidden = par->hidden;
  h.rtl = par->rtl;
  h.direction_set = par->direction_set;
  return h;
}

// What the element's parts decide besides its record: its layout node's measure input and what
// its children receive.
struct Parts {
  MeasureInput measure;
  std::optional<uint64_t> ratio_key;
  uint8_t child_content = 2;
  uint8_t child_cross = 0;
  bool text_as_donor = false;  // the text step found it equal to the donor record's
};

// The paint block's corners and decoration mirrored for a right-to-left element.
void visual_mirror(VisualBlock& v);

// An element without props, text or decoration, not in a scroll container and given no text
// pair: every part but the mirroring leaves it as it is. In line, as the next two: a row is
// mostly such an element, and the calls cost more than the tests.
inline bool plain_element(const El& e, const Inherited& h, const FlattenArgs& args) {
  return !e.props.has() && !e.text.has() && !e.visual.decoration.get() && args.scroll_content == 2 &&
         !h.pair_a;
}
// The parent's transitions, or none without a parent. Out of line: few records have any.
void inherit_transitions(const ElementRecord* par, ElementRecord& r);

// For a plain element: its mirroring, transitions and role.
inline void plain_parts(El& e, const Inherited& h, const ElementRecord* par, ElementRecord& r) {
  if (h.rtl) visual_mirror(e.visual);
  // Most records and their parents have no rare parts: nothing to take or to clear.
  if ((par && par->rare.has()) || r.rare.has()) [[unlikely]] inherit_transitions(par, r);
  // A new record already names role 0, the group; a custom role's name is in its props.
  if (e.role != 0) r.set_role(e.role, nullptr);
}

// An element with a text and nothing else the parts read: no props, decoration or text pair, not
// in a scroll container.
inline bool text_only_element(const El& e, const Inherited& h, const FlattenArgs& args) {
  return !e.props.has() && !e.visual.decoration.get() && args.scroll_content == 2 && !h.pair_a;
}

// The element's text prepared, in the direction it was given, and coloured by the view's
// foreground; its measure input goes to `out`.
void text_part(El& e, EditState* edit, uint8_t text_direction, const FlattenArgs& args, const Donor& donor,
               const FlattenContext& cx, Parts& out);

// For a text-only element: what element_parts does for it, in line, as most texts are such.
inline void text_only_parts(El& e, const Inherited& h, const FlattenArgs& args, const ElementRecord* par,
                            const Donor& donor, const FlattenContext& cx, ElementRecord& r, Parts& out) {
  text_part(e, nullptr, h.direction_set ? h.rtl : 2, args, donor, cx, out);
  plain_parts(e, h, par, r);
}

// Text, borders, mirroring, transitions, images, scroll containers and semantics. `S` is the
// element's style, adjusted here; `r` its record, the table's last, whose parts are written
// here; anchors are looked up among the records before it.
void element_parts(El& e, const El* shared_src, const Inherited& h, const FlattenArgs& args,
                   const ElementRecord* par, const Donor& donor, layout::LayoutStyle& S,
                   const std::vector<ElementRecord>& table, FlattenContext& cx, ElementRecord& r,
                   Parts& out);

}  // namespace zarn::flatten_steps
