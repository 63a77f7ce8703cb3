/*
 * Decodes WebP bytes through libwebp, either as an animation read frame by frame or as one still
 * picture with its EXIF data. Both ways parse the header first and check the declared size before
 * a canvas is allocated. An animation's decoder lives in a shared object held by the reader's next
 * function, which advances it by one frame a call.
 */
#include "zarn/src/image/webp_decode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>

#include "zarn/src/image/still.h"

namespace zarn {
namespace {

std::string status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP: out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP: the bitstream is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP: unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP: the data ends early";
    default: return "WebP: decoding failed";
  }
}

// Owns the decoder and frees it, also when opening fails half-way. The width and height must be
// set before next(), which sizes its copy by them.
struct AnimDecoder {
  WebPAnimDecoder* dec = nullptr;
  uint32_t width = 0, height = 0;
  int last_timestamp = 0;
  ~AnimDecoder() {
    if (dec) WebPAnimDecoderDelete(dec);
  }
  Result<std::optional<AnimationFrame>> next() {
    // Running out of frames is a success holding an empty optional, which sets the end apart from
    // a failure.
    if (!WebPAnimDecoderHasMoreFrames(dec)) return std::optional<AnimationFrame>();
    uint8_t* buf = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp)) return error("WebP: a frame could not be decoded");
    AnimationFrame f;
    // buf belongs to the decoder, which reuses it for the next frame, so the whole canvas is
    // copied out.
    f.rgba.assign(buf, buf + size_t(width) * height * 4);
    // The decoder gives each frame's end time in milliseconds.
    f.delay_num = uint32_t(std::max(0, timestamp - last_timestamp));
    f.delay_den = 1;
    // Frames ending at 100 and 250 get delays of 100 and 150. An end time that runs backwards
    // gives 0, not a huge unsigned value.
    last_timestamp = timestamp;
    return std::optional<AnimationFrame>(std::move(f));
  }
};

}  // namespace

bool has_webp_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 13 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

std::optional<AnimationReader> webp_open_animation(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || !features.has_animation) {
    return std::nullopt;
  }
  // The decoder allocates the whole canvas the header declares before any frame: a canvas
  // past the animation limit is answered from the header alone, and the frames' reader then
  // refuses it before asking for a frame.
  if (!animation_canvas_allowed(uint32_t(features.width), uint32_t(features.height))) {
    AnimationReader r;
    r.info = {uint32_t(features.width), uint32_t(features.height), false, 0};
    r.next = [] { return Result<std::optional<AnimationFrame>>(error("animation is too large")); };
    return r;
  }
  WebPAnimDecoderOptions opts;
  // Fails when the library's ABI does not match the header this was built with.
  if (!WebPAnimDecoderOptionsInit(&opts)) return std::nullopt;
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  auto d = std::make_shared<AnimDecoder>();
  // The decoder keeps pointing into bytes, so the caller must keep them alive as long as the
  // reader.
  d->dec = WebPAnimDecoderNew(&data, &opts);
  if (!d->dec) return std::nullopt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(d->dec, &info)) return std::nullopt;
  d->width = info.canvas_width;
  d->height = info.canvas_height;
  AnimationReader r;
  // In WebP a loop count of 0 means endless, so the flag is true only for a finite count.
  r.info = {info.canvas_width, info.canvas_height, info.loop_count != 0, info.loop_count};
  // Copies of the reader share this one decoder, and so its position.
  r.next = [d] { return d->next(); };
  return r;
}

Result<StillPicture> webp_decode_still(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &features); s != VP8_STATUS_OK) {
    return error(status_text(s));
  }
  const uint32_t w = uint32_t(features.width), h = uint32_t(features.height);
  if (Status s = decode_limits_check(w, h, features.has_alpha ? 4 : 3); !s) return error(s.error());
  StillPicture out;
  out.picture = {w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.picture.rgba.data(), out.picture.rgba.size(), int(w) * 4)) {
    return error(features.has_animation ? "WebP: the animation's first frame could not be decoded"
                                        : "WebP: the picture could not be decoded");
  }
  const WebPData data{bytes.data(), bytes.size()};
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
      // Copied before the release, since the chunk points into memory that is not ours. A picture
      // without EXIF still succeeds.
      out.exif.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
      WebPDemuxReleaseChunkIterator(&it);
    }
    WebPDemuxDelete(demux);
  }
  return out;
}

}  // namespace zarn
