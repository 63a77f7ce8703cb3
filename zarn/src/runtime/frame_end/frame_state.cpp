/*
 * Defines the constructor and destructor where the three types held by unique_ptr are complete,
 * since the header only forward-declares them.
 */
#include "zarn/src/runtime/frame_end/frame_state.h"

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn {

FrameUpdateState::FrameUpdateState()
    : paint(std::make_unique<PaintBuildState>()),
      content(std::make_unique<ContentPaint>()),
      images(std::make_unique<ImageAtlas>()) {}
FrameUpdateState::~FrameUpdateState() = default;

}  // namespace zarn
