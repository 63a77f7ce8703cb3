#pragma once
// Internal to the glyph code: the FreeType library of the calling thread, made on first use.
// FreeType libraries are not shared between threads; each thread that rasterizes has its own.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace zarn {

FT_Library thread_freetype();

}  // namespace zarn
