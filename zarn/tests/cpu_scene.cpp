/*
 * Turns a JSON description of a frame into pixels and moves those pixels to and from PNG files.
 * Text is parsed into a Scene, the CPU painter fills a tightly packed BGRA buffer from it, and a
 * channel swap gives the RGBA Image that libpng writes or reads. Malformed scenes and PNG failures
 * come back as error results, whose messages gain context at each level, while a refused paint is
 * only reported on standard error. No state is kept between calls.
 */
#include "cpu_scene.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::cpu_boot {
namespace {

using nlohmann::json;

// The fallback covers only an absent key: one that is present but null, of the wrong length or
// holding a non-number is an error.
Result<Vec4> vec4(const json& obj, const char* key, Vec4 fallback) {
  if (!obj.contains(key)) return fallback;
  const json& v = obj.at(key);
  if (!v.is_array() || v.size() != 4) return error(std::string("\"") + key + "\" needs 4 numbers");
  float f[4];
  for (int i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return error(std::string("\"") + key + "\" needs 4 numbers");
    f[i] = v[i].get<float>();
  }
  return Vec4{f[0], f[1], f[2], f[3]};
}

Result<Instance> parse_instance(const json& o) {
  if (!o.is_object()) return error("an instance must be an object");
  Instance in;
  struct Field {
    const char* key;
    Vec4* dst;
    Vec4 fallback;
  };
  // Each listed field is overwritten, with its fallback if the key is absent. An absent clip
  // becomes unbounded, so it cuts nothing. This loop runs first because the steps below adjust
  // params.y and need the final clip.
  const Field fields[] = {{"rect", &in.rect, {}},   {"radii", &in.radii, {}}, {"fill", &in.fill, {}},
                          {"border", &in.border, {}}, {"params", &in.params, {}}, {"uv", &in.uv, {}},
                          {"clip", &in.clip, kUnboundedClip}};
  for (const Field& f : fields) {
    Result<Vec4> v = vec4(o, f.key, f.fallback);
    if (!v) return error(v.error());
    *f.dst = *v;
  }
  // Replaces the y just read from "params", so "kind" wins when both are given.
  if (o.contains("kind")) {
    if (!o["kind"].is_number()) return error("\"kind\" must be a number");
    in.params.y = o["kind"].get<float>();
  }
  // Raw words take precedence: "fades" is ignored when "fade" is present.
  if (o.contains("fade")) {
    const json& f = o["fade"];
    if (!f.is_array() || f.size() != 4) return error("\"fade\" needs 4 words");
    in.fade = {f[0].get<uint32_t>(), f[1].get<uint32_t>(), f[2].get<uint32_t>(), f[3].get<uint32_t>()};
  } else if (o.contains("fades")) {
    Result<Vec4> f = vec4(o, "fades", {});
    if (!f) return error(f.error());
    // Without its own origin, the fade is packed relative to the clip itself.
    Result<Vec4> origin = vec4(o, "fade_origin", in.clip);
    if (!origin) return error(origin.error());
    in.fade = pack_clip_fade({f->x, f->y, f->z, f->w}, *origin, in.clip);
  }
  if (o.contains("clip_radii")) {
    Result<Vec4> r = vec4(o, "clip_radii", {});
    if (!r) return error(r.error());
    // Replaces only the fourth fade word, so it must follow the fade packing, which would
    // otherwise overwrite the radii.
    in.fade.w = pack_clip_radii(in.clip, {r->x, r->y, r->z, r->w});
  }
  return in;
}

}  // namespace

Result<Scene> parse_scene_json(const std::string& text) {
  // With exceptions turned off, bad syntax yields a discarded value instead of a throw.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return error("the scene is not a JSON object");
  Scene s;
  if (!doc.contains("width") || !doc.contains("height") || !doc["width"].is_number_unsigned() ||
      !doc["height"].is_number_unsigned()) {
    return error("the scene needs a whole \"width\" and \"height\"");
  }
  // Read as 64 bits so the limit is checked before narrowing: 4294967297 is refused here, where a
  // 32-bit read would wrap it to 1.
  const uint64_t w = doc["width"].get<uint64_t>(), h = doc["height"].get<uint64_t>();
  if (w > 16384 || h > 16384) return error("the scene is larger than 16384 pixels a side");
  s.width = static_cast<uint32_t>(w);
  s.height = static_cast<uint32_t>(h);
  Result<Vec4> clear = vec4(doc, "clear", s.clear);
  if (!clear) return error(clear.error());
  s.clear = *clear;
  if (doc.contains("instances")) {
    if (!doc["instances"].is_array()) return error("\"instances\" must be a list");
    for (size_t i = 0; i < doc["instances"].size(); ++i) {
      Result<Instance> in = parse_instance(doc["instances"][i]);
      // The index counts from 0. With the file's path added by read_scene_file, a message reads
      // like: scene.json: instance 2: "rect" needs 4 numbers.
      if (!in) return error("instance " + std::to_string(i) + ": " + in.error());
      s.instances.push_back(*in);
    }
  }
  return s;
}

Result<Scene> read_scene_file(const std::string& path) {
  std::ifstream f(path);
  if (!f) return error("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  Result<Scene> s = parse_scene_json(ss.str());
  if (!s) return error(path + ": " + s.error());
  return s;
}

std::vector<uint8_t> paint_scene(const Scene& scene, uint32_t threads) {
  // Widening the width first makes the whole product size_t; at the parser's limit it is 16384 ×
  // 16384 × 4 = 1 GiB.
  std::vector<uint8_t> px(size_t{scene.width} * scene.height * 4, 0);
  CpuFrame frame;
  frame.instances = scene.instances;
  frame.width = scene.width;
  frame.height = scene.height;
  frame.clear_colour = scene.clear;
  FramePixels target{px.data(), px.size(), size_t{scene.width} * 4, scene.width, scene.height};
  CpuPainter painter = start_painting_pool(threads);
  const PaintOutcome done = cpu_paint_frame(painter, frame, target);
  if (const NeedsGpu* refused = std::get_if<NeedsGpu>(&done)) {
    std::fprintf(stderr, "the CPU cannot paint this scene: %s\n", std::string(needs_gpu_name(*refused)).c_str());
  }
  return px;
}

// Swaps bytes 0 and 2 of each pixel, so 10, 20, 30, 255 becomes 30, 20, 10, 255. The buffer must
// hold width × height × 4 bytes, since the sizes are copied unchecked and write_png relies on
// them.
Image bgra_to_image(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height) {
  Image img{width, height, std::vector<uint8_t>(bgra.size())};
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    img.rgba[i] = bgra[i + 2];
    img.rgba[i + 1] = bgra[i + 1];
    img.rgba[i + 2] = bgra[i];
    img.rgba[i + 3] = bgra[i + 3];
  }
  return img;
}

Status write_png(const std::string& path, const Image& image) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = image.width;
  p.height = image.height;
  p.format = PNG_FORMAT_RGBA;
  // The zero stride tells libpng that rows are tightly packed, as Image keeps them.
  if (!png_image_write_to_file(&p, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
    return error(path + ": " + p.message);
  }
  return {};
}

Result<Image> read_png(const std::string& path) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return error(path + ": " + p.message);
  // Set between the two read calls: it asks libpng to convert any source format to RGBA, and
  // PNG_IMAGE_SIZE below depends on it for the buffer's size.
  p.format = PNG_FORMAT_RGBA;
  Image img{p.width, p.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(p))};
  if (!png_image_finish_read(&p, nullptr, img.rgba.data(), 0, nullptr)) return error(path + ": " + p.message);
  return img;
}

}  // namespace zarn::cpu_boot
