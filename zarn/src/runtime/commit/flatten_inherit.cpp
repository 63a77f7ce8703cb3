/*
 * Works out what an element takes from its parent's record or sets itself: spring, growth,
 * entering, hidden, the text pair and the writing direction. inherit() fills one Inherited in
 * three steps, none of which reads another's result. They read the parent's record, so its values
 * must be resolved before its children get here. For a direction mode of Auto the two detect
 * functions call each other and search the subtree depth first until a strong direction turns up.
 */
#include "zarn/src/runtime/commit/flatten_steps.h"

#include <algorithm>
#include <string>

namespace zarn::flatten_steps {
namespace {

uint8_t direction_detect(const El& e);

// Shared children are asked before the element's own. A child with a direction mode of its own is
// skipped, so an Rtl child ahead of Latin text does not turn its parent around.
uint8_t detect_children(const El& e) {
  for (const std::vector<El>* list : {&e.shared_children(), &e.children})
    for (const El& c : *list) {
      if (el_direction_mode(c.flags) != DirectionMode::Inherit) continue;
      const uint8_t d = direction_detect(c);
      if (d != kDirectionNone) return d;
    }
  return kDirectionNone;
}

uint8_t direction_detect(const El& e) {
  const EditState* edit = e.props.has() ? e.props.get()->edit_state.get() : nullptr;
  const TextContent* t = e.text.get();
  if (edit && t && t->direction_mode == 2) {
    // The stretches between inline runs decide; the runs themselves are atoms.
    const std::string& s = t->text;
    uint32_t at = 0;
    auto stretch = [&](uint32_t from, uint32_t to) -> uint8_t {
      // Touching or overlapping runs give an empty stretch. A range past the end or inside a UTF-8
      // sequence counts as having no direction, so substr neither throws nor splits a character.
      if (from >= to || to > s.size()) return kDirectionNone;
      auto boundary = [&](uint32_t i) { return i == s.size() || (uint8_t(s[i]) & 0xC0) != 0x80; };
      if (!boundary(from) || !boundary(to)) return kDirectionNone;
      return strong_direction(std::string_view(s).substr(from, to - from), true);
    };
    const TextExtras* x = t->extras.get();
    if (x)
      for (const InlineRun& r : x->inline_runs) {
        if (uint8_t d = stretch(at, r.range.start); d != kDirectionNone) return d;
        // A run nested in an earlier one must not pull the position back: after 0-5 and 2-3 the
        // next stretch starts at 5.
        at = std::max(at, r.range.end);
      }
    return stretch(at, uint32_t(s.size()));
  }
  if (t) {
    if (uint8_t d = strong_direction(t->text, false); d != kDirectionNone) return d;
  }
  if (edit && edit->secure != 1) {
    std::string_view s = edit->text.empty() ? edit->second_text.view() : edit->text.view();
    if (uint8_t d = strong_direction(s, false); d != kDirectionNone) return d;
  }
  return detect_children(e);
}

// The spring, growth, entering and hidden values the element takes from its parent or sets.
void inherited_values(Inherited& h, const El& e, const ElProps& P, const ElementRecord* par, const FlattenArgs& args) {
  const bool parent_growth = par && par->semantics.has() && par->semantics.get()->growth;
  const bool bit2 = e.has_flag(kElPassTriState);
  h.spring_d = args.spring_duration;
  h.spring_b = args.spring_bounce;
  if (P.spring_override.tag != 2) {
    h.spring_d = P.spring_override.duration;
    h.spring_b = P.spring_override.bounce;
  }
  if (P.anchor) {
    h.growth = args.growth != 2 && !bit2 ? args.growth : 0;
  } else {
    // An incoming 1 becomes 2 under the flag, while 0 and 2 pass through. An anchored element,
    // above, drops a 2 to 0, and with the flag set drops everything to 0.
    h.growth = args.growth == 1 ? (bit2 ? 2 : 1) : args.growth;
  }
  h.child_growth = h.growth == 0 && parent_growth ? (bit2 ? 2 : 1) : h.growth;
  if (e.has_flag(kElInheritEntering)) {
    h.inherited_entering = 1;
  } else if (par) {
    h.inherited_entering = par->inherited_entering == 1 && P.bit3_inherit_stop == 0;
  }
  h.hidden = e.has_flag(kElHidden) ? 1 : (par ? par->hidden : 0);
}

void inherited_text_pair(Inherited& h, const ElProps& P, const ElementRecord* par) {
  // text_pair_a decides for both halves: a text_pair_b set without it is passed over and the
  // parent's pair is used.
  if (P.text_pair_a) {
    h.pair_a = P.text_pair_a;
    h.pair_b = P.text_pair_b;
  } else if (par && par->semantics.has()) {
    h.pair_a = par->semantics.get()->text_pair_a;
    h.pair_b = par->semantics.get()->text_pair_b;
  }
}

void inherited_direction(Inherited& h, const El& e, const ElementRecord* par) {
  h.rtl = par ? par->rtl : 0;
  h.direction_set = par ? par->direction_set : 0;
  switch (el_direction_mode(e.flags)) {
    case DirectionMode::Inherit:
      break;
    case DirectionMode::Ltr:
      h.rtl = 0;
      h.direction_set = 1;
      break;
    case DirectionMode::Rtl:
      h.rtl = 1;
      h.direction_set = 1;
      break;
    case DirectionMode::Auto: {
      const uint8_t d = direction_detect(e);
      // Without a strong direction the parent's side is kept, yet direction_set still becomes 1,
      // so the text is prepared with a definite direction.
      h.rtl = d == kDirectionRtl ? 1 : d == kDirectionLtr ? 0 : (par ? par->rtl : 0);
      h.direction_set = 1;
      break;
    }
  }
}

}  // namespace

Inherited inherit(const El& e, const ElProps& P, const ElementRecord* par, const FlattenArgs& args) {
  Inherited h;
  inherited_values(h, e, P, par, args);
  inherited_text_pair(h, P, par);
  inherited_direction(h, e, par);
  return h;
}

}  // namespace zarn::flatten_steps
