#pragma once
// Ending a layer scope: a scope that holds a single plain record (or a single video surface,
// or nothing) is dissolved into it, its opacity and clip folded into the child; any other gets
// its kind-9 end.
#include <cstdint>

#include "zarn/src/runtime/paint/instance_stream.h"

namespace zarn {

// Ends the scope whose begin record is at `begin`; `video_mark` is the length of the stream's
// video list when the scope began. The spring ids must cover the records (padded after each
// element). Answers whether the scope was dissolved.
bool close_layer_scope(InstanceStream& stream, uint32_t begin, size_t video_mark);

}  // namespace zarn
