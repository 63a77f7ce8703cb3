#include "app/src/icon.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/image/svg_render.h"

namespace vantorell {

// The tray's mark on a dark tile, with the connected dot.
const std::string_view kAppIconSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)svg"
    R"svg(<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">)svg"
    R"svg(<stop offset="0" stop-color="#2B303B"/><stop offset="1" stop-color="#14171D"/></linearGradient></defs>)svg"
    R"svg(<rect x="8" y="8" width="240" height="240" rx="56" fill="url(#tile)"/>)svg"
    R"svg(<rect x="9" y="9" width="238" height="238" rx="55" fill="none" stroke="#FFFFFF" stroke-opacity="0.08" stroke-width="2"/>)svg"
    R"svg(<g transform="translate(28 28) scale(3.125)">)svg"
    R"svg(<path transform="translate(6 2) scale(0.92)" fill="none" stroke="#F2F2F2" stroke-width="8.5")svg"
    R"svg( stroke-linecap="round" stroke-linejoin="round" d="M38 20C28 11 9 14 9 26C9 39 39 30 39 45C39 59 19 62 7 52"/>)svg"
    R"svg(<circle cx="51" cy="51" r="9" fill="#3DD68C"/></g></svg>)svg";

std::optional<uint32_t> parse_icon_size(std::string_view text) { return zarn::read_u32_decimal(text); }

zarn::Status write_icon(std::string_view size_text, const std::filesystem::path& path) {
  auto size = parse_icon_size(size_text);
  if (!size) return zarn::error("SIZE must be a number");
  if (*size == 0 || *size > kMaxIconSize) return zarn::error("icon size must be positive");
  auto image = zarn::render_svg(kAppIconSvg, *size, *size);
  if (!image) return zarn::error(image.error());
  return zarn::png_write_file(path, *image);
}

int write_icon_command(std::string_view size_text, const std::filesystem::path& path) {
  if (auto r = write_icon(size_text, path); !r) {
    zarn::log_line("vantorell-machine", r.error());
    return 1;
  }
  return 0;
}

}  // namespace vantorell
