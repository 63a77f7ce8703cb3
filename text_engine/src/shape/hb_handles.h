#pragma once
// Owning handles of HarfBuzz objects, and blobs that keep a font's bytes alive.
#include <hb.h>

#include <utility>

#include "text_engine/src/fonts/blob.h"

namespace text_engine {

template <class T, void (*Destroy)(T*)>
class HbHandle {
 public:
  HbHandle() = default;
  explicit HbHandle(T* p) : p_(p) {}
  HbHandle(HbHandle&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  HbHandle& operator=(HbHandle&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  HbHandle(const HbHandle&) = delete;
  HbHandle& operator=(const HbHandle&) = delete;
  ~HbHandle() {
    if (p_) Destroy(p_);
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

using HbBlob = HbHandle<hb_blob_t, hb_blob_destroy>;
using HbFace = HbHandle<hb_face_t, hb_face_destroy>;
using HbFont = HbHandle<hb_font_t, hb_font_destroy>;
using HbPlan = HbHandle<hb_shape_plan_t, hb_shape_plan_destroy>;
using HbBuffer = HbHandle<hb_buffer_t, hb_buffer_destroy>;

// A HarfBuzz blob over the font's bytes that holds a reference to the font blob.
HbBlob hb_blob_for(const FontBlob& blob);

}  // namespace text_engine
