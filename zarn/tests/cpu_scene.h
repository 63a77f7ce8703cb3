#pragma once
// Hand-written instance lists for the CPU rasterizer's tests and its PNG tool: a
// small JSON form of a frame, painting it, and PNG files of the result.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/instance/instance.h"

namespace zarn::cpu_boot {

struct Scene {
  uint32_t width = 0;
  uint32_t height = 0;
  Vec4 clear{0, 0, 0, 1};
  std::vector<Instance> instances;
};

// {"width":W,"height":H,"clear":[r,g,b,a],"instances":[{...}]} where an instance
// has "kind" and any of "rect", "radii", "fill", "border", "params", "uv", "clip"
// (4 numbers each; params.y is the kind), and either "fade" (4 raw words) or
// "fades" [l,t,r,b] with an optional "fade_origin" rect, and "clip_radii" [4].
Result<Scene> parse_scene_json(const std::string& text);
Result<Scene> read_scene_file(const std::string& path);

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // tightly packed rows
};

// Paints the scene with the frame painter and `threads` painting threads; B, G, R, A bytes. A
// scene the CPU cannot paint stays black, with a line on standard error saying why.
std::vector<uint8_t> paint_scene(const Scene& scene, uint32_t threads);
Image bgra_to_image(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height);

Status write_png(const std::string& path, const Image& image);
Result<Image> read_png(const std::string& path);

}  // namespace zarn::cpu_boot
