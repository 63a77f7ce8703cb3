#pragma once
// The instance stream: a window's paint output for one frame. The records in draw order, the
// spring node id of each record (kept only while the GPU springs are on; it may lag behind the
// records until the walk pads it after an element) and the video surfaces drawn beside the
// records. The paint build clears and refills it every frame; the capacity stays.
#include <cstdint>
#include <memory>
#include <vector>

#include "zarn/src/instance/instance.h"

namespace zarn {

// A video element's or producer's surface (zarn/src/native_surface).
struct NativeSurface;

// A video drawn at its place in the stream, after the records before `stream_index`.
struct VideoSurfaceDraw {
  Vec4 rect;   // the element's box, device pixels
  Vec4 radii;  // negative = continuous corners
  Vec4 clip;   // the element's running clip (edges)
  UVec4 fade;  // packed fades of that clip; fade.w the rounded-clip radii
  std::shared_ptr<NativeSurface> surface;
  // How the picture sits in the box (natural size, alignment, cover), for the surface renderer.
  uint8_t natural_size = 0;
  uint8_t align_x = 1, align_y = 1;
  uint8_t cover = 0;
  uint32_t stream_index = 0;
  float opacity = 1.0f;
};

struct InstanceStream {
  std::vector<Instance> instances;
  std::vector<uint32_t> spring_ids;  // one per record once padded; empty while springs are off
  std::vector<VideoSurfaceDraw> videos;
  bool gpu_springs = false;  // whether this frame keeps spring ids
};

// The start of a paint build: every list emptied (video players released), capacity kept.
void instance_stream_clear(InstanceStream& stream, bool gpu_springs);

// Appends one record and answers its index. Records are never inserted in the middle.
uint32_t instance_stream_push(InstanceStream& stream, const Instance& record);

// After an element: extends the spring ids up to the records with the element's spring node
// id. Nothing while the GPU springs are off.
void instance_stream_pad_spring_ids(InstanceStream& stream, uint32_t spring_id);

// The spring node id recorded for a record; 0 when none is recorded.
uint32_t instance_stream_spring_id(const InstanceStream& stream, uint32_t index);

// The layer cache's drop of a scope that painted nothing: `begin` must be the last record and a
// scope begin. Spring ids are cut back to the records.
void instance_stream_drop_empty_begin(InstanceStream& stream, uint32_t begin);

// The kind-9 record that ends a layer scope: zero but for its kind.
Instance layer_end_instance();

// The checks at the end of a paint build, fatal when they fail: every scope begin has its end
// and no end comes without a begin; with GPU springs, one spring id per record and each end
// carrying its begin's id.
void instance_stream_check(const InstanceStream& stream);

}  // namespace zarn
