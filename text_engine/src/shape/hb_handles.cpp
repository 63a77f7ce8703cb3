/*
 * Wraps the font's bytes uncopied; the heap-allocated FontBlob keeps them alive until HarfBuzz
 * runs the destroy callback.
 */
#include "text_engine/src/shape/hb_handles.h"

namespace text_engine {

HbBlob hb_blob_for(const FontBlob& blob) {
  auto* keep = new FontBlob(blob);
  return HbBlob(hb_blob_create(reinterpret_cast<const char*>(blob->bytes.data()), unsigned(blob->bytes.size()),
                               HB_MEMORY_MODE_READONLY, keep, [](void* p) { delete static_cast<FontBlob*>(p); }));
}

}  // namespace text_engine
