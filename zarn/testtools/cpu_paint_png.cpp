// Test tool: paints a hand-written JSON list of instances to a PNG on the CPU.
// Usage: cpu_paint_png SCENE.json OUT.png [THREADS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zarn/tests/cpu_scene.h"

// Reads a scene, paints it with the requested number of threads, one by default, and converts the
// BGRA pixels before writing the PNG. Exit code 2 means bad arguments or an unreadable scene, 1 a
// failed write.
int main(int argc, char** argv) {
  using namespace zarn::cpu_boot;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: cpu_paint_png SCENE.json OUT.png [THREADS]\n");
    return 2;
  }
  uint32_t threads = 1;
  if (argc == 4) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[3], &end, 10);
    // An empty argument parses as 0 and fails the lower bound; trailing characters, as in "4x",
    // leave end short of the terminator.
    if (*end != '\0' || n < 1 || n > 64) {
      std::fprintf(stderr, "cpu_paint_png: THREADS must be 1 to 64, not %s\n", argv[3]);
      return 2;
    }
    threads = static_cast<uint32_t>(n);
  }
  zarn::Result<Scene> scene = read_scene_file(argv[1]);
  if (!scene) {
    std::fprintf(stderr, "cpu_paint_png: %s\n", scene.error().c_str());
    return 2;
  }
  const auto px = paint_scene(*scene, threads);
  zarn::Status st = write_png(argv[2], bgra_to_image(px, scene->width, scene->height));
  if (!st) {
    std::fprintf(stderr, "cpu_paint_png: %s\n", st.error().c_str());
    return 1;
  }
  return 0;
}
