#pragma once
// The complete layout record behind a TextLayout handle.
#include "text_engine/src/line/layout.h"
#include "zarn/src/text/layout_handle.h"
