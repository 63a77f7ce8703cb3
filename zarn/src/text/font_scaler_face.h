#pragma once
// Internal to the glyph code: the FreeType face behind a ScalerFace, for readers that walk
// FreeType's own tables (the colour glyph walker).
#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/freetype_library.h"

namespace zarn {

// The opened face with the coordinates applied, or null when the data is no font FreeType reads.
FT_Face scaler_ft_face(FontScaler& s, const ScalerFace& face);

}  // namespace zarn
