#include "zarn/src/image/png_encode.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  if (!bytes) return error(bytes.error());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return error(path.string() + ": " + std::strerror(errno));
  const char* at = bytes->data();
  size_t left = bytes->size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return error(path.string() + ": " + why);
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return error(path.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace zarn
