/*
 * Looks a face up by blob id and index in a small array per thread, makes it on a miss, and once
 * sixteen are held replaces the entry with the smallest stamp.
 */
#include "text_engine/src/shape/face_pool.h"

#include <vector>

namespace text_engine {

namespace {

struct PooledFace {
  uint64_t blob = 0;
  uint32_t index = 0;
  uint64_t stamp = 0;
  HbFace face;
};

struct FacePool {
  static constexpr size_t kFaces = 16;
  std::vector<PooledFace> faces;
  uint64_t clock = 0;
};

FacePool& face_pool() {
  thread_local FacePool pool;
  return pool;
}

}  // namespace

void face_pool_thread_warm() { (void)face_pool(); }

HbFace shared_face(const FontBlob& blob, uint32_t index) {
  FacePool& pool = face_pool();
  PooledFace* oldest = nullptr;
  for (PooledFace& f : pool.faces) {
    if (f.blob == blob->id && f.index == index) {
      f.stamp = ++pool.clock;
      return HbFace(hb_face_reference(f.face.get()));
    }
    if (!oldest || f.stamp < oldest->stamp) oldest = &f;
  }
  const HbBlob bytes = hb_blob_for(blob);
  HbFace face(hb_face_create(bytes.get(), index));
  // While there is room, `oldest` is pointed at a fresh entry instead, after emplace_back has
  // grown the array and may have moved it.
  if (pool.faces.size() < FacePool::kFaces) oldest = &pool.faces.emplace_back();
  *oldest = PooledFace{blob->id, index, ++pool.clock, HbFace(hb_face_reference(face.get()))};
  return face;
}

}  // namespace text_engine
