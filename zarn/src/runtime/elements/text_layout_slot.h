#pragma once
// The laid-out text of a record: one layout, a paragraph set, or none yet. Read as an optional
// of the layout; none is an empty single layout, so the slot is the layout's sixteen bytes and
// the bytes past the variant's tag stay free for the record's own fields.
#include <utility>
#include <variant>

#include "zarn/src/text/paragraph_set.h"

namespace zarn {

class TextLayoutSlot {
 public:
  TextLayoutSlot() = default;
  TextLayoutSlot(std::nullopt_t) {}
  TextLayoutSlot(ElementTextLayout v) : v_(std::move(v)) {}
  TextLayoutSlot& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  // The held layout goes and the given one is moved in, as an optional's assignment.
  TextLayoutSlot& operator=(ElementTextLayout&& v) {
    if (TextLayout* one = std::get_if<TextLayout>(&v)) v_.emplace<TextLayout>(std::move(*one));
    else v_.emplace<ParagraphsHandle>(std::move(*std::get_if<ParagraphsHandle>(&v)));
    return *this;
  }

  bool has_value() const { return v_.index() != 0 || bool(*std::get_if<TextLayout>(&v_)); }
  explicit operator bool() const { return has_value(); }
  ElementTextLayout& operator*() { return v_; }
  const ElementTextLayout& operator*() const { return v_; }
  ElementTextLayout* operator->() { return &v_; }
  const ElementTextLayout* operator->() const { return &v_; }

  void reset() {
    if (has_value()) v_.emplace<TextLayout>();
  }
  // Made in place: a carried layout is moved once.
  template <class T, class... Args>
  ElementTextLayout& emplace(std::in_place_type_t<T>, Args&&... args) {
    v_.template emplace<T>(std::forward<Args>(args)...);
    return v_;
  }
  ElementTextLayout& emplace(ElementTextLayout&& v) {
    *this = std::move(v);
    return v_;
  }

 private:
  // Its tail past the tag may hold the next fields of the record that keeps the slot so.
  [[no_unique_address]] ElementTextLayout v_;
};

}  // namespace zarn
