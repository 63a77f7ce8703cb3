#pragma once
// Helpers of the picture tests: temporary directories, files, decoded-level checks and a dump
// of decoded pictures to look at (ZARN_TEST_DUMP_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zarn/src/image/decoded.h"
#include "zarn/src/image/mips.h"
#include "zarn/tests/image_fixtures.h"
#include "zarn/tests/png_write.h"

namespace zarn::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarn-image-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path p = path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
};

// Level 0 of a decoded picture is the premultiplied form of the expected straight pixels.
inline Bytes premultiplied(const Bytes& straight, uint32_t w, uint32_t h) {
  Result<DecodedImage> d = mip_chain_build(w, h, straight);
  return d ? d->mips[0].rgba : Bytes{};
}

inline void dump(const std::string& name, const MipLevel& level) {
  const char* dir = std::getenv("ZARN_TEST_DUMP_DIR");
  if (!dir) return;
  std::filesystem::create_directories(dir);
  write_png(std::string(dir) + "/" + name + ".png", level.rgba, level.width, level.height);
}

}  // namespace zarn::testing
