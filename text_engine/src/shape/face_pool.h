#pragma once
// HarfBuzz faces shared by a thread's layout contexts.
#include <cstdint>

#include "text_engine/src/shape/hb_handles.h"

namespace text_engine {

// A new reference to the face `index` of the blob that the thread's recent layout contexts
// share: the tables HarfBuzz loads on first use and the plans it keeps with the face are made
// once for all of them. The thread keeps its few most recent faces (and so their blobs).
HbFace shared_face(const FontBlob& blob, uint32_t index);

// Sets up the calling thread's (empty) pool ahead of its first face.
void face_pool_thread_warm();

}  // namespace text_engine
