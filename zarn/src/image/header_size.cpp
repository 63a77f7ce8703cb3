/*
 * Takes a picture's size from the first bytes of its file. image_header_size chooses a reader by
 * the extension alone, loads a bounded piece of the file and passes it on; the reader then checks
 * the format's signature, so a file whose name and content disagree gives an error and not a size.
 */
#include "zarn/src/image/header_size.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <vector>

#include <webp/decode.h>

#include "zarn-base/src/big_endian.h"
#include "zarn-base/src/os_error.h"

namespace zarn {
namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }

Result<PixelSize> png_size(const std::vector<uint8_t>& b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  // 24 bytes reach to the end of the two sides: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then width and height.
  if (b.size() < 24 || !std::equal(sig, sig + 8, b.begin()) || std::string(b.begin() + 12, b.begin() + 16) != "IHDR")
    return error("not a PNG file");
  return PixelSize{be32(&b[16]), be32(&b[20])};
}

// The first frame header (SOFn) after the markers before it.
Result<PixelSize> jpeg_size(const std::vector<uint8_t>& b) {
  if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return error("not a JPEG file");
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xff) return error("corrupt JPEG header");
    const uint8_t m = b[i + 1];
    // A marker may be preceded by extra 0xff bytes as fill, so go on by one byte and look again.
    if (m == 0xff) {
      ++i;
      continue;
    }
    const size_t len = be16(&b[i + 2]);
    // C4, C8 and CC lie within the range of frame headers but mean Huffman tables, a reserved code
    // and arithmetic coding conditions.
    const bool sof = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
    if (sof) {
      if (i + 9 > b.size()) break;
      // Marker, length and a precision byte take five bytes; the height comes next, ahead of the
      // width.
      return PixelSize{be16(&b[i + 7]), be16(&b[i + 5])};
    }
    if (len < 2) return error("corrupt JPEG header");
    // The length counts its own two bytes but not the marker's. A segment of length 16 at 2 puts
    // the next marker at 20.
    i += 2 + len;
  }
  return error("JPEG file ends before its frame header");
}

Result<PixelSize> webp_size(const std::vector<uint8_t>& b) {
  int w = 0, h = 0;
  if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return error("not a WebP file");
  return PixelSize{uint32_t(w), uint32_t(h)};
}

Result<PixelSize> gif_size(const std::vector<uint8_t>& b) {
  if (b.size() < 10 || std::string(b.begin(), b.begin() + 3) != "GIF") return error("not a GIF file");
  return PixelSize{le16(&b[6]), le16(&b[8])};
}

}  // namespace

Result<PixelSize> image_header_size(const std::string& path) {
  // Without a dot this starts at the end of the path, and the empty extension matches no reader.
  std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.') + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  Result<PixelSize> (*reader)(const std::vector<uint8_t>&) = nullptr;
  if (ext == "png" || ext == "apng") reader = png_size;
  else if (ext == "jpg" || ext == "jpeg") reader = jpeg_size;
  else if (ext == "webp") reader = webp_size;
  else if (ext == "gif") reader = gif_size;
  else return error("the image format could not be determined");
  std::ifstream in(path, std::ios::binary);
  if (!in) return error(os_error_text(errno));
  // Headers sit in the first bytes; a JPEG's frame header may follow a large metadata block.
  std::vector<uint8_t> bytes(ext == "jpg" || ext == "jpeg" ? 1 << 20 : 4096);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // Cuts off the unread tail, so that the readers' size tests count only bytes that came from the
  // file.
  bytes.resize(size_t(in.gcount()));
  return reader(bytes);
}

}  // namespace zarn
