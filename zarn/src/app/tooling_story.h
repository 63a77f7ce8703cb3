#pragma once
// What the tooling's own stories reach beyond the builders: the frame hook and the GPU pass it
// draws with, the window's runtime and paint it draws over, live values, and the key chords a
// menu item shows.
#include "zarn/src/image/atlas.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/plain_box.h"
#include "zarn/src/runtime/playground_state/story_window.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/shortcuts/keys.h"
#include "zarn/src/shortcuts/popup_shortcut.h"
#include "zarn/src/tooling/frame_hook.h"
