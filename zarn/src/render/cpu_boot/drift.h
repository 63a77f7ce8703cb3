#pragma once
// How far the CPU picture of a frame lies from the GPU's: per pixel the largest channel
// difference, counted over the pixels both pictures have.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zarn::cpu_boot {

struct DriftImage {
  std::span<const uint8_t> pixels;
  size_t stride = 0;  // bytes per row
  uint32_t width = 0, height = 0;
  bool rgba = false;  // false: bytes B, G, R, A; true: R, G, B, A
};

struct DriftReport {
  uint64_t pixels = 0;    // compared
  uint64_t diff = 0;      // largest channel difference above 0
  uint64_t over_two = 0;  // above 2
  uint8_t max = 0;
  bool operator==(const DriftReport&) const = default;
};

// The comparison alone; drift_stats also prints its line.
DriftReport drift_between(const DriftImage& a, const DriftImage& b);
// "zarn: cpu boot drift: …" for the report, without a line feed.
std::string drift_line(const DriftReport& r);
DriftReport drift_stats(const DriftImage& a, const DriftImage& b);

}  // namespace zarn::cpu_boot
