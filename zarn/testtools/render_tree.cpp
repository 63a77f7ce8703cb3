// zarn-render-tree [--cpu|--gpu] [--scale S] [--viewport WxH] TREE.json OUT.png: renders one
// frame of a JSON element tree (the tree form of zarn-layout-dump, with paint properties and
// leaf texts) through the window runtime and one of the two rasterizers, and writes it as PNG.
#include <cstdio>
#include <optional>
#include <string>

#include "zarn-base/src/number_read.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/tooling/png_file.h"
#include "zarn/src/tooling/tree/tree_frame.h"

namespace {

// Turns the command line into one painted frame and a PNG. All arguments are parsed before any
// file is read, so options may also follow the file names. The tree is then read for the chosen
// viewport, made into a frame and painted once, and only the step to pixels differs between CPU
// and GPU. Usage errors exit with 2, later failures with 1.
constexpr const char* kUsage = "usage: zarn-render-tree [--cpu|--gpu] [--scale S] [--viewport WxH] TREE.json OUT.png\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "zarn-render-tree: %s\n%s", what.c_str(), kUsage);
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "zarn: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarn;
  bool cpu = false;
  float scale = 1, vw = 800, vh = 600;
  std::string files[2];
  int nfiles = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cpu") {
      cpu = true;
    } else if (a == "--gpu") {
      // The GPU is the default, and the last of --cpu and --gpu wins.
      cpu = false;
    } else if (a == "--scale") {
      std::optional<float> s = i + 1 < argc ? read_decimal_f32(argv[++i]) : std::nullopt;
      // Written as !(*s > 0) so that NaN is refused too, since every comparison with NaN is false.
      // A missing value ends here as well, as an empty optional.
      if (!s || !(*s > 0) || *s > 16) return usage_error("--scale wants a number above 0 and at most 16");
      scale = *s;
    } else if (a == "--viewport") {
      const std::string v = i + 1 < argc ? argv[++i] : "";
      const size_t x = v.find('x');
      // Without an 'x' both sides stay empty, which keeps substr from being called with npos.
      // "800x600" splits into 800 and 600.
      std::optional<float> w = x == std::string::npos ? std::nullopt : read_decimal_f32(v.substr(0, x));
      std::optional<float> h = x == std::string::npos ? std::nullopt : read_decimal_f32(v.substr(x + 1));
      if (!w || !h || !(*w >= 1) || !(*h >= 1)) return usage_error("--viewport wants WIDTHxHEIGHT, each at least 1");
      vw = *w;
      vh = *h;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // A lone "-" is not taken for an option and goes on as a file name.
      return usage_error("unknown option " + a);
    } else if (nfiles < 2) {
      // The first name is the tree, the second the picture.
      files[nfiles++] = a;
    } else {
      return usage_error("one tree and one picture, not more");
    }
  }
  if (nfiles != 2) return usage_error("a tree and a picture file are needed");

  Result<TreeDocument> doc = tree_document_read(files[0], vw, vh);
  if (!doc) return fail(doc.error());
  Result<std::unique_ptr<TreeFrame>> frame = tree_frame_new(std::move(*doc), scale);
  if (!frame) return fail(frame.error());
  TreeFrame& f = **frame;
  // Must come before either rasterizer, as both take their pixels from this one frame.
  tree_frame_paint(f);

  // Starts out as an error because a Result needs some state; both branches below replace it or
  // return early.
  Result<FrameBytes> px = error("");
  if (cpu) {
    cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
    px = tree_frame_cpu(f, painter);
  } else {
    Result<gpu::Instance> inst = gpu::shared_gpu_instance();
    if (!inst) return fail("no Vulkan: " + inst.error());
    Result<gpu::GpuContext> ctx = gpu::pick_gpu_adapter(*inst, nullptr, 0, 0, false);
    if (!ctx) return fail("no GPU device: " + ctx.error());
    // Handed over empty, and declared out here so that whatever the call puts in it lives until
    // the pixels are returned.
    std::optional<render::Renderer> renderer;
    px = tree_frame_gpu(f, *ctx, renderer);
  }
  if (!px) return fail(px.error());
  if (Status st = write_png_file(files[1], f.width, f.height, std::move(*px)); !st) return fail(st.error());
  return 0;
}
