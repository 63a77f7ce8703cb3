#pragma once
// What the picture and surface stories reach beyond the builders: pixels and the image cache,
// pictures as PNG bytes and back, an application's icon by its id, icons, live motion, native
// surfaces and video players.
#include "zarn/src/image/app_icon.h"
#include "zarn/src/image/cache.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/image/still.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/text/icon.h"
#include "zarn/src/video/player.h"
