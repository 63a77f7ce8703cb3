/*
 * Compares two pictures pixel by pixel over their common top-left area and reports the result as
 * counts or as a line on stderr. drift_stats runs drift_between and prints what drift_line makes
 * of it.
 */
#include "zarn/src/render/cpu_boot/drift.h"

#include <algorithm>
#include <cstdio>

#include "zarn-base/src/log.h"

namespace zarn::cpu_boot {

DriftReport drift_between(const DriftImage& a, const DriftImage& b) {
  const uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  DriftReport r;
  r.pixels = uint64_t{w} * h;
  if (w == 0 || h == 0) return r;
  // Byte offsets of B, G, R, A in each picture.
  const int ao[4] = {a.rgba ? 2 : 0, 1, a.rgba ? 0 : 2, 3};
  const int bo[4] = {b.rgba ? 2 : 0, 1, b.rgba ? 0 : 2, 3};
  for (uint64_t y = 0; y < h; ++y) {
    // Checked before the row is read; the last row needs only its w × 4 bytes, not a full stride.
    if ((y * a.stride + uint64_t{w} * 4 > a.pixels.size()) || (y * b.stride + uint64_t{w} * 4 > b.pixels.size()))
      fatal("a drift picture shorter than its size");
    const uint8_t* pa = a.pixels.data() + y * a.stride;
    const uint8_t* pb = b.pixels.data() + y * b.stride;
    for (uint64_t x = 0; x < w; ++x) {
      int d = 0;
      // Alpha counts like a colour. Channel differences of 0, 1, 3 and 0 give d = 3, which adds
      // one to both diff and over_two.
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(pa[x * 4 + ao[c]]) - int(pb[x * 4 + bo[c]])));
      r.diff += d > 0 ? 1 : 0;
      r.over_two += d > 2 ? 1 : 0;
      r.max = std::max<uint8_t>(r.max, static_cast<uint8_t>(d));
    }
  }
  return r;
}

std::string drift_line(const DriftReport& r) {
  // Three 20-digit counts and the text still fit in 200 bytes.
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "zarn: cpu boot drift: %llu of %llu px differ from the GPU's first frame, %llu by more than 2 (max %u)",
                static_cast<unsigned long long>(r.diff), static_cast<unsigned long long>(r.pixels),
                static_cast<unsigned long long>(r.over_two), unsigned{r.max});
  return buf;
}

DriftReport drift_stats(const DriftImage& a, const DriftImage& b) {
  const DriftReport r = drift_between(a, b);
  std::fprintf(stderr, "%s\n", drift_line(r).c_str());
  std::fflush(stderr);
  return r;
}

}  // namespace zarn::cpu_boot
