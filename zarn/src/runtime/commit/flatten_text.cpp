/*
 * Prepares an element's text for layout and hands back the input that measures it. The text is
 * copy-on-write, so each step first reads it and writes only when something must change, then
 * fetches the pointer again because a write may have moved the content to a copy of its own.
 * Direction, secure masking, isolates and spans are settled first, since the layout key is
 * computed from the result. The key is kept, carried over from the donor record's text or computed
 * afresh, and is then mixed with further text settings into the measure key. The view's foreground
 * colour goes in last, as it is no input of the key.
 */
#include "zarn/src/runtime/commit/flatten_steps.h"

#include <bit>
#include <span>

#include "zarn-base/src/log.h"
#include "zarn/src/el/isolates/isolates.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/el/text_prepare.h"
#include "zarn/src/text/first_strong.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace flatten_steps {

uint8_t strong_direction(std::string_view text, bool keep_going) {
  return static_cast<uint8_t>(first_strong_direction(text, keep_going));
}

namespace {

// A colour the text, edit state or icon has fixed for itself stays. The comparisons come before
// mut() so that content already in this colour is not made writable for nothing.
void foreground_apply(Cow<TextContent>& text, EditState* edit, VisualBlock& visual, const Color& c) {
  auto differs = [](const Color& a, const Color& b) {
    return !(a.r == b.r) || !(a.g == b.g) || !(a.b == b.b) || !(a.a == b.a);
  };
  if (const TextContent* t = text.get(); t && t->color_set != 1 && differs(t->color, c))
    text.mut().color = c;
  if (edit) {
    if (!edit->color0_fixed) edit->colors[0] = {c.r, c.g, c.b, 0.4f};
    if (!edit->color1_fixed) {
      edit->colors[1] = c;
      // Replaced only while it is exactly white at 0.2. A black foreground gives {0, 0, 0, 0.4} in
      // colors[0] and {0, 0, 0, 0.2} here; the alpha of c is not used in either.
      if (edit->colors[2] == Color{1, 1, 1, 0.2f}) edit->colors[2] = {c.r, c.g, c.b, 0.2f};
    }
  }
  if (const Decoration* d = visual.decoration.get();
      d && d->icon && !d->icon_tint_fixed && differs(d->icon_tint, c))
    visual.decoration.mut().icon_tint = c;
}

}  // namespace

}  // namespace flatten_steps

namespace {

// The previous text's key stands for this one's: both plain (no spans or inline objects) and
// equal in every input of the key, the direction salt's included.
bool layout_key_carries(const TextContent* before, const TextContent& t, float scale) {
  const auto no_objects = [](const TextContent& c) {
    const TextExtras* x = c.extras.get();
    return !x || x->objects.empty();
  };
  // The scale is compared by its bits, as in the test for keeping a key. layout_option counts only
  // as zero or not, since that is all text_layout_key receives: 1 and 3 carry, 0 and 1 do not. The
  // text and style comparisons come last, after the cheap tests.
  return before && before->secure != 1 && before->cached_key.tag == 1 &&
         std::bit_cast<uint32_t>(before->cached_key.scale) == std::bit_cast<uint32_t>(scale) &&
         before->direction_mode == t.direction_mode && before->rtl == t.rtl &&
         (before->layout_option != 0) == (t.layout_option != 0) && before->spans.empty() && t.spans.empty() &&
         no_objects(*before) && no_objects(t) && before->text == t.text &&
         text_layout_key_style_same(before->base, t.base);
}

// In line in the flatten's text step: a call more cost as much as the checks of a plain text.
[[gnu::always_inline]] inline MeasureInput prepare(Cow<TextContent>& text, const EditState* edit, uint8_t d,
                                                   float scale, const TextContent* before, bool& as_before) {
  const TextContent* t = text.get();
  if (!t) return {};

  // Direction.
  {
    const uint8_t m = t->direction_mode;
    const uint8_t f = t->rtl;
    bool rewrite;
    uint8_t target;
    if (m == 2) {
      target = 2;
      // d and the stored rtl use 2 for no direction given. Mode 2 stays mode 2, and only a changed
      // rtl forces a write.
      rewrite = ((d == 2) != (f == 2)) || (d != 2 && f != 2 && (d & 1) != (f & 1));
    } else {
      // Outside mode 2 a given direction makes mode 1, none makes mode 0. With m = 0 and d = 1 the
      // text is rewritten to mode 1, rtl 1; the next pass finds m = 1 and f = d and writes
      // nothing.
      target = d != 2 ? 1 : 0;
      rewrite = m != target || (m == 1 && f != d);
    }
    if (rewrite) {
      TextContent& w = text.mut();
      w.direction_mode = target;
      w.rtl = d;
      // The key is salted by mode and rtl, so the old one no longer holds.
      w.cached_key.tag = 0;
      t = text.get();
    }
  }

  // Secure text: nothing of it may be copied or kept beside it.
  if (t->secure == 1) {
    const TextExtras* x = t->extras.get();
    if (t->copyable != 0 || (x && (!x->marks.empty() || x->glyphs))) {
      TextContent& w = text.mut();
      w.copyable = 0;
      if (w.extras.has()) {
        TextExtras& xm = w.extras.mut();
        // The strings are wiped before clear(), which would release them without overwriting their
        // bytes.
        for (TextMark& mark : xm.marks) {
          wipe_string(mark.a);
          wipe_string(mark.b);
          wipe_string(mark.c);
        }
        xm.marks.clear();
        xm.glyphs.reset();
      }
      t = text.get();
    }
  }

  if (edit) {
    if (edit->secure == 1 && edit->mask_mode == kMaskFixed && edit->reveal == 0 && t->wrap_a == 1) {
      text.mut().wrap_a = 0;
      t = text.get();
    }
  } else if (t->secure == 1) {
    if (t->case_transform != 2) {
      text.mut().case_transform = 2;
      t = text.get();
    }
    const TextExtras* x = t->extras.get();
    // Masked once: a text already marked as masked is not put through it again.
    if (!x || x->masked == 0) {
      mask_secure_text(text);
      t = text.get();
    }
  }

  // Live text is drawn from a glyph table: one plain line only.
  if (const TextExtras* x = t->extras.get(); x && x->glyphs) {
    if (edit || t->secure == 1 || t->wrap_a != 0 || !t->spans.empty() || !(t->reveal_duration < 0) ||
        t->single_line_truncate != 0)
      fatal("live_text requires plain single-line text; use truncate_fade for overflow (runtime/commit/flatten)");
  }

  // These steps can change the text and spans, so they must run before the key is computed from
  // them. A text being edited skips them.
  if (!edit) {
    const TextExtras* x = t->extras.get();
    if (x && (!x->isolate_requests.empty() || !x->inline_runs.empty())) {
      isolates_apply(text.mut());
      t = text.get();
    }
    if (t->secure == 1 || t->case_transform != 2) {
      text_spans_prepare(text.mut());
      t = text.get();
    }
  }

  // The cached layout key, kept while the scale is the same.
  const bool secure = t->secure == 1;
  const bool keep = !secure && t->cached_key.tag == 1 &&
                    std::bit_cast<uint32_t>(t->cached_key.scale) == std::bit_cast<uint32_t>(scale);
  if (!keep) {
    if (secure) {
      // A secure text keeps no key, as a key is derived from its content.
      if (t->cached_key.tag != 0) text.mut().cached_key.tag = 0;
    } else if (layout_key_carries(before, *t, scale)) {
      const uint64_t k = before->cached_key.key;
      // A text rebuilt equal is its element's own: written without a call.
      TextContent* own = text.sole();
      (own ? *own : text.mut()).cached_key = {1, scale, k};
      // Set on this path alone: a text that kept its own key leaves it false, even if equal to the
      // donor's.
      as_before = true;
    } else {
      const TextExtras* x = t->extras.get();
      uint64_t k = text_layout_key(t->text, t->spans, t->base, t->layout_option != 0, scale,
                                   x ? std::span<const InlineObject>(x->objects) : std::span<const InlineObject>());
      if (t->direction_mode == 1) {
        k ^= t->rtl == 1 ? kRtlDirectionSalt : kLtrDirectionSalt;
      } else if (t->direction_mode == 2) {
        const uint8_t fs = flatten_steps::strong_direction(t->text, false);
        // In mode 2 the text's own first strong letter decides and rtl is the fallback: with rtl
        // 1, "abc" gets the left-to-right salt and "123", which has no strong letter, the
        // right-to-left one. Mode 0 adds no salt.
        k ^= fs == flatten_steps::kDirectionRtl || (fs == flatten_steps::kDirectionNone && t->rtl == 1)
                 ? kRtlDirectionSalt
                 : kLtrDirectionSalt;
      }
      TextContent& w = text.mut();
      w.cached_key = {1, scale, k};
    }
    t = text.get();
  }

  MeasureInput out;
  out.measured = true;
  out.secure = secure;
  if (!secure) {
    const TextExtras* x = t->extras.get();
    const uint64_t reveal = edit ? (edit->reveal == 1 ? 1 : 0) : (x ? x->masked : 0);
    // For wrap_a 1, no truncation, copyable 1, max_lines 3, layout_option 0 and reveal 0 the
    // settings give 1 ^ 2 ^ 12 = 15, mixed into the layout key. The scale enters through that key.
    // A secure text gets no key here, just its flag.
    out.key = uint64_t(t->wrap_a) ^ (t->single_line_truncate ? 2u : 2u * t->copyable) ^
              (t->max_lines << 2) ^ (t->cached_key.tag == 1 ? t->cached_key.key : 0) ^
              (uint64_t(t->layout_option) << 4) ^ (8 * reveal);
  }
  return out;
}

}  // namespace

MeasureInput text_prepare(Cow<TextContent>& text, const EditState* edit, uint8_t d, float scale,
                          const TextContent* before) {
  bool as_before = false;
  return prepare(text, edit, d, scale, before, as_before);
}

namespace flatten_steps {

void text_part(El& e, EditState* edit, uint8_t text_direction, const FlattenArgs& args, const Donor& donor,
               const FlattenContext& cx, Parts& out) {
  out.measure = prepare(e.text, edit, text_direction, args.scale,
                        donor.previous ? donor.previous->text.get() : nullptr, out.text_as_donor);
  if (cx.foreground) foreground_apply(e.text, edit, e.visual, *cx.foreground);
}

}  // namespace flatten_steps

}  // namespace zarn
