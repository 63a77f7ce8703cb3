#pragma once
// The PNG files of the tools (snapshots, crops, strips, frame dumps): 8-bit RGBA with an sRGB
// chunk (rendering intent 0), the missing parent folders made first, the file created or replaced.
#include <string>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

// The failure is "<path>: <system or encoder error>".
Status write_png_file(const std::string& path, uint32_t width, uint32_t height, FrameBytes pixels);
Status write_png_file(const std::string& path, const RgbaPicture& picture);

}  // namespace zarn
