#include "zarn/src/image/png_encode.h"

#include <png.h>

#include <memory>

#include "zarn-base/src/output_file.h"

namespace zarn {

namespace {

Result<std::string> encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t format,
                           size_t channels) {
  if (pixels.size() != static_cast<size_t>(width) * height * channels)
    return error("the picture's size doesn't match its pixels");
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = width;
  p.height = height;
  p.format = format;
  // One pass into a buffer no stream can outgrow: asking for the size first compresses twice.
  // The bound is far above what is written, so the buffer is left unfilled and untouched.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(p);
  png_alloc_size_t room = size;
  std::unique_ptr<char[]> buffer(new char[room]);
  if (!png_image_write_to_memory(&p, buffer.get(), &size, 0, pixels.data(), 0, nullptr)) {
    if (size <= room) return error(p.message[0] ? p.message : "the PNG encoder failed");
    // A zlib that compresses worse than its bound says: the encoder told what it needs.
    room = size;
    buffer.reset(new char[room]);
    if (!png_image_write_to_memory(&p, buffer.get(), &size, 0, pixels.data(), 0, nullptr))
      return error(p.message[0] ? p.message : "the PNG encoder failed");
  }
  return std::string(buffer.get(), size);
}

Status write_encoded(const std::filesystem::path& path, Result<std::string> bytes) {
  if (!bytes) return error(path.string() + ": " + bytes.error());
  Result<OutputFile> out = OutputFile::create(path.string());
  if (!out) return error(out.error());
  out->write(*bytes);
  return out->finish();
}

}  // namespace

Result<std::string> png_encode(const RgbaPicture& image) {
  return encode(image.width, image.height, image.rgba, PNG_FORMAT_RGBA, 4);
}

Status png_write_file(const std::filesystem::path& path, const RgbaPicture& image) {
  return write_encoded(path, png_encode(image));
}

Status png_write_rgb_file(const std::filesystem::path& path, uint32_t width, uint32_t height,
                          const std::vector<uint8_t>& rgb) {
  return write_encoded(path, encode(width, height, rgb, PNG_FORMAT_RGB, 3));
}

}  // namespace zarn
