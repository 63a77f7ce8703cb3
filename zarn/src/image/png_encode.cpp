#include "zarn/src/image/png_encode.h"

#include <png.h>

#include "zarn-base/src/output_file.h"

namespace zarn {

Result<std::string> png_encode(const RgbaPicture& image) {
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return error("the picture's size doesn't match its pixels");
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = image.width;
  p.height = image.height;
  p.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&p, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
    return error(p.message[0] ? p.message : "the PNG encoder failed");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&p, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return error(p.message[0] ? p.message : "the PNG encoder failed");
  out.resize(size);
  return out;
}

Status png_write_file(const std::filesystem::path& path, const RgbaPicture& image) {
  auto bytes = png_encode(image);
  if (!bytes) return error(path.string() + ": " + bytes.error());
  Result<OutputFile> out = OutputFile::create(path.string());
  if (!out) return error(out.error());
  out->write(*bytes);
  return out->finish();
}

}  // namespace zarn
