#pragma once
// Application icons: a picture file, or a desktop entry whose Icon key is looked up in the
// XDG data directories' hicolor theme and pixmaps. Blocking file-system work, run on the
// image workers only.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

inline constexpr uint64_t kIconMaxBytes = 16777216;

// The last path component has a non-empty stem and the extension svg or svgz (any case).
bool path_is_svg(const std::string& path);

// Following links; any error counts as no.
bool path_is_regular_file(const std::string& path);

// The data home, then XDG_DATA_DIRS (or its default), in lookup order.
std::vector<std::string> icon_data_dirs();

Result<RgbaPicture> app_icon_load(const std::string& name, uint32_t size);

}  // namespace zarn
