// zarn-svg-renderer: the renderer that outside SVG documents are drawn in, a program of its own
// beside the application so that each render starts only what drawing needs. It serves a render
// before main, as any program holding the SVG code does; run otherwise, it says what it is for.
#include <cstdio>

#include "zarn/src/image/svg_bounded.h"

int main() {
  std::fprintf(stderr, "zarn-svg-renderer: renders SVG documents for the program that starts it (%s)\n",
               zarn::kSvgRendererVariable);
  return 2;
}
