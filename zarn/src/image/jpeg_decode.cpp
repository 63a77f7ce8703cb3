/*
 * Decodes a JPEG to RGBA with libjpeg and keeps its EXIF block beside the picture, with the pixels
 * still as stored. jpeg_decode puts input and results in a JpegRead and runs decode, which reads
 * the header, checks the limits, copies the EXIF data and then reads row by row. A libjpeg error
 * leaves through error_exit and lands at decode's setjmp, which cleans up.
 */
#include "zarn/src/image/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "zarn/src/image/still.h"

namespace zarn {
namespace {

struct ErrorManager {
  // Must stay the first member, since error_exit casts libjpeg's pointer to it into a pointer to
  // the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void error_exit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->text);
  // libjpeg expects this handler not to return. The message is formatted first, while the error's
  // details are at hand.
  std::longjmp(e->jump, 1);
}

// Warnings about damaged data are let through, as viewers show such files; data that ends
// early is an error, since the rest of the picture would be made up.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) error_exit(cinfo);
}

// As with libpng, the state that libjpeg calls touch lives outside the setjmp frame.
struct JpegRead {
  std::span<const uint8_t> bytes;
  std::string error;
  StillPicture out;
  std::vector<uint8_t> cmyk_row;
  bool rows_done = false;
};

bool decode(JpegRead* r) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = error_exit;
  err.mgr.emit_message = on_message;
  err.text[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    // An error raised after the last row, while the file is being finished, does not cost the
    // picture.
    if (r->rows_done) return true;
    r->error = std::string("JPEG: ") + err.text;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, r->bytes.data(), static_cast<unsigned long>(r->bytes.size()));
  // Has to come before the header is read, as libjpeg otherwise skips these markers. 0xffff is
  // long enough to keep a whole one.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&cinfo, TRUE);
  const uint32_t w = cinfo.image_width, h = cinfo.image_height;
  if (Status s = decode_limits_check(w, h, uint32_t(cinfo.num_components)); !s) {
    r->error = s.error();
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      // The copy keeps its six-byte prefix, which exif_orientation accepts and skips.
      r->out.exif.assign(m->data, m->data + m->data_length);
      break;
    }
  }
  // libjpeg converts YCCK to CMYK but not to RGB, so both kinds take the detour through cmyk_row.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  r->out.picture.width = w;
  r->out.picture.height = h;
  r->out.picture.rgba.resize(size_t(w) * h * 4);
  if (cmyk) r->cmyk_row.resize(size_t(w) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* row = &r->out.picture.rgba[size_t(cinfo.output_scanline) * w * 4];
    JSAMPROW target = cmyk ? r->cmyk_row.data() : row;
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (!cmyk) continue;
    // Adobe's files store CMYK inverted, the usual case.
    const bool inverted = cinfo.saw_Adobe_marker;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &r->cmyk_row[size_t(x) * 4];
      const uint32_t k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = inverted ? p[c] : 255u - p[c];
        // Here v and k are both 255 where there is no ink. Adding 127 rounds to the nearest value:
        // 200 and 128 give 25727 / 255 = 100.
        row[x * 4 + c] = static_cast<uint8_t>((v * k + 127) / 255);
      }
      row[x * 4 + 3] = 255;
    }
  }
  r->rows_done = true;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool has_jpeg_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

Result<StillPicture> jpeg_decode(std::span<const uint8_t> bytes) {
  JpegRead r;
  r.bytes = bytes;
  if (!decode(&r)) return error(r.error);
  return std::move(r.out);
}

}  // namespace zarn
