#include "zarn/src/tooling/png_file.h"

#include "zarn-base/src/output_file.h"
#include "zarn/src/image/png_encode.h"

namespace zarn {

Status write_png_file(const std::string& path, const RgbaPicture& picture) {
  // A folder that cannot be made shows as the file's own failure, which names the file.
  (void)create_parent_folders(path);
  return png_write_file(path, picture);
}

Status write_png_file(const std::string& path, uint32_t width, uint32_t height, FrameBytes pixels) {
  return write_png_file(path, RgbaPicture{width, height, std::move(pixels)});
}

}  // namespace zarn
