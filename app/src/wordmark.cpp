/*
 * Holds the wordmark as SVG text and has it rasterized through the image cache's worker.
 * load_wordmark starts the load and returns a Wordmark whose image may still be pending;
 * wordmark_load_status turns the image's load state into a number and can be asked again later.
 */
#include "app/src/wordmark.h"

#include <span>
#include <utility>
#include <vector>

#include "zarn/src/image/cache.h"

namespace vantorell {

// The product's name in lower case, in round strokes, with the accent dot.
const std::string_view kWordmarkSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="500" height="100" viewBox="0 0 500 100")svg"
    R"svg( role="img" aria-label="vantorell">)svg" "\n"
    R"svg(  <title>vantorell</title>)svg" "\n"
    R"svg(  <desc>The Vantorell Zadevid wordmark: the product's name in lower case, drawn in round strokes)svg"
    R"svg( of one width, with the small blue accent dot after it. It is rasterized 300 pixels wide for the)svg"
    R"svg( window's connect card.</desc>)svg" "\n"
    R"svg(  <g fill="none" stroke="#ECECEE" stroke-width="10" stroke-linecap="round" stroke-linejoin="round")svg" "\n"
    R"svg(     transform="translate(40 0)">)svg" "\n"
    R"svg(    <path id="letter-1-v" d="M20 35 37 75 54 35"/>)svg" "\n"
    R"svg(    <path id="letter-2-a" d="M108 35V75M108 55A20 20 0 1 1 68 55 20 20 0 1 1 108 55"/>)svg" "\n"
    R"svg(    <path id="letter-3-n" d="M128 75V35M128 55A20 20 0 0 1 168 55V75"/>)svg" "\n"
    R"svg(    <path id="letter-4-t" d="M188 15V65A10 10 0 0 0 198 75H206M178 35H204"/>)svg" "\n"
    R"svg(    <path id="letter-5-o" d="M256 55A20 20 0 1 1 216 55 20 20 0 1 1 256 55"/>)svg" "\n"
    R"svg(    <path id="letter-6-r" d="M276 75V35M276 57A22 22 0 0 1 298 35H304"/>)svg" "\n"
    R"svg(    <path id="letter-7-e" d="M318 55H358A20 20 0 1 0 352 69"/>)svg" "\n"
    R"svg(    <path id="letter-8-l" d="M378 15V75"/>)svg" "\n"
    R"svg(    <path id="letter-9-l" d="M400 15V75"/>)svg" "\n"
    R"svg(  </g>)svg" "\n"
    R"svg(  <circle cx="463" cy="72" r="5.5" fill="#0A84FF"/>)svg" "\n"
    R"svg(</svg>)svg" "\n";

// The callback is handed to the image worker. The stored status is a snapshot taken right after
// the load is requested, so a later change is seen only by calling wordmark_load_status again.
Wordmark load_wordmark(std::function<void()> ready) {
  // A view of the literal's bytes, which last as long as the program; nothing is copied yet.
  const std::span<const uint8_t> document(reinterpret_cast<const uint8_t*>(kWordmarkSvg.data()), kWordmarkSvg.size());
  std::unique_ptr<zarn::ImageCache> cache = zarn::image_worker_spawn(std::move(ready));
  // The source gets its own copy of the bytes. Its width must stay the same as the one in the key
  // below, or the key would describe a different raster from the one made.
  zarn::SvgSource source{kWordmarkRasterWidth, zarn::shared_bytes(std::vector<uint8_t>(document.begin(), document.end()))};
  Wordmark mark;
  mark.image = zarn::image_cache_load(*cache, zarn::svg_image_key(kWordmarkRasterWidth, document), std::move(source));
  mark.status = wordmark_load_status(mark);
  return mark;
}

// 0 stands for decoded, 1 for pending and 2 for failed.
uint32_t wordmark_load_status(const Wordmark& mark) {
  // An image without a load counts as failed, and is sorted out before loaded_image_state is asked
  // about it.
  if (!mark.image.load) return 2;
  switch (zarn::loaded_image_state(mark.image)) {
    case zarn::LoadState::Decoded: return 0;
    case zarn::LoadState::Pending: return 1;
    case zarn::LoadState::Failed: return 2;
  }
  // A state outside the enumerators counts as failed too.
  return 2;
}

}  // namespace vantorell
