#pragma once
// The clip of a one-line text field's glyphs: its content box, widened to hold text that fits,
// and, when the text runs past the box, the soft edge the text fades out at.
#include <cstdint>

#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

enum class TextFieldClipTag : uint8_t { Fits = 0, Overflows = 1, NotAField = 2 };

struct TextFieldClip {
  Vec4 clip = kUnboundedClip;     // device px edges
  Vec4 content = kUnboundedClip;  // device px edges
  TextFieldClipTag tag = TextFieldClipTag::NotAField;
  // The overflow fade: its width (device px, 0 none) on the edges past which text lies, each
  // starting at that edge of the content box.
  float fade = 0;
  bool fade_left = false, fade_right = false;
};

// `box`: the element's painted box (device px edges); `scale`: its accumulated scale;
// `running_clip`: what its records are clipped by; `scrolled`: how far the field's text is
// scrolled back to keep its caret in view (device px, not negative).
TextFieldClip text_field_clip(const ElementRecord& rec, const Vec4& box, float scale, float device_scale,
                              const Vec4& running_clip, float scrolled);

}  // namespace zarn
