// Test tool: runs scroll motions through the per-frame offsets at 60 frames a second and prints
// offset against time as CSV (curve,time_s,offset_px,velocity_px_s), optionally drawing them to a
// PNG, one panel per curve, so that the curves can be looked at.
// Usage: scroll_curves [CURVE...] [--png OUT.png]
//   fling        a fling at 3000 px/s in long content
//   fling-end    a fling at 3000 px/s that reaches the end of the content
//   touch-fling  a touch lifted at 3000 px/s near the end: it crosses the end and springs back
//   spring       a programmatic scroll of 500 px with the default spring
//   bounce       the same with a spring of 0.4 s and bounce 0.4
// Without curves, all of them.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/touch.h"
#include "zarn/tests/runtime_fixture.h"

namespace {

using namespace zarn;

struct Sample {
  double t = 0;
  double offset = 0;
  double velocity = 0;
};

struct Curve {
  std::string name;
  std::vector<Sample> samples;
  double max_offset = 0;
};

// A window with one 600 px viewport and its content: the tests' runtime fixture.
struct Window {
  test::RuntimeFixture f;
  uint32_t list = 0;

  explicit Window(float content_height) {
    const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600}, false);
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}, false));
    f.add(list, "content", {0, 0, 800, content_height}, false);
  }
  ScrollState& state() { return f.scroll_state(list); }
  uint64_t node() const { return f.elements[list].node_id; }
  bool frame(float dt) { return scroll_offsets_update(f.scroll, f.scroll_tables(), nullptr, dt); }
};

double velocity_of(const ScrollState& s) {
  if (const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind)) return f->fling_velocity;
  if (const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind)) return a->anim_velocity;
  return 0;
}

// Frames until nothing moves (at most 10 s), with a second of rest before and after.
Curve record(const std::string& name, Window& w) {
  constexpr float kDt = 1.0f / 60;
  Curve c{name, {}, 0};
  w.frame(0);
  c.max_offset = w.state().max_offset;
  double t = 0;
  c.samples.push_back({t, w.state().offset, velocity_of(w.state())});
  int rest = 0;
  for (int i = 0; i < 600 && rest < 30; ++i) {
    const bool moving = w.frame(kDt);
    t += kDt;
    c.samples.push_back({t, w.state().offset, velocity_of(w.state())});
    rest = moving ? 0 : rest + 1;
  }
  return c;
}

Curve run(const std::string& name) {
  if (name == "fling") {
    Window w(20000);
    w.state().offset = 1000;
    scroll_set_fling(w.state(), 3000);
    return record(name, w);
  }
  if (name == "fling-end") {
    Window w(2400);
    w.state().offset = 1000;
    scroll_set_fling(w.state(), 3000);
    return record(name, w);
  }
  if (name == "touch-fling") {
    Window w(2400);
    w.state().offset = 1700;
    // A drag that was let go at 3000 px/s toward the end of the content; the capture owns the
    // axis until the fling rests.
    w.f.scroll.touch = {CaptureMode::Dragging, kAxisVertical, w.node(), 1700};
    const ScrollActionList lift =
        touch_scroll_capture_step(w.f.scroll.touch, touch_event::TouchRelease{w.node(), -3000.0f});
    scroll_action_apply(w.f.scroll, w.f.scroll_tables(), nullptr, lift);
    return record(name, w);
  }
  if (name == "spring" || name == "bounce") {
    Window w(20000);
    if (name == "bounce") w.state().custom_spring = motion::Spring{0.4f, 0.4f};
    w.state().mode.kind = scroll_mode::Animating{kAnimateToTarget, 500, 0};
    return record(name, w);
  }
  std::fprintf(stderr, "scroll_curves: unknown curve %s\n", name.c_str());
  std::exit(2);
}

void plot(const std::vector<Curve>& curves, const char* path) {
  constexpr int kW = 900, kPanel = 260, kPad = 50;
  const int height = int(curves.size()) * kPanel;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  for (size_t k = 0; k < curves.size(); ++k) {
    const Curve& c = curves[k];
    const double top = double(k) * kPanel + 30, bottom = double(k + 1) * kPanel - 30;
    const double left = kPad + 20, right = kW - 20;
    double lo = c.samples.front().offset, hi = lo, tmax = c.samples.back().t;
    for (const Sample& s : c.samples) {
      lo = std::min(lo, s.offset);
      hi = std::max(hi, s.offset);
    }
    lo = std::min(lo, c.max_offset);
    hi = std::max(hi, std::min(c.max_offset, hi + 1));
    const double span = hi - lo > 1e-9 ? hi - lo : 1;
    lo -= span * 0.05;
    hi += span * 0.05;
    auto x = [&](double t) { return left + (right - left) * t / tmax; };
    auto y = [&](double v) { return bottom - (bottom - top) * (v - lo) / (hi - lo); };
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    // The end of the content.
    if (c.max_offset >= lo && c.max_offset <= hi) {
      cairo_set_source_rgb(cr, 0.85, 0.3, 0.3);
      const double dash = 4;
      cairo_set_dash(cr, &dash, 1, 0);
      cairo_move_to(cr, left, y(c.max_offset));
      cairo_line_to(cr, right, y(c.max_offset));
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 2);
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const double px = x(c.samples[i].t), py = y(c.samples[i].offset);
      if (i == 0) {
        cairo_move_to(cr, px, py);
      } else {
        cairo_line_to(cr, px, py);
      }
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char label[160];
    std::snprintf(label, sizeof label,
                  "%s: offset px against time, %.2f s; end of content %.0f px (dashed)",
                  c.name.c_str(), tmax, c.max_offset);
    cairo_move_to(cr, left, top - 8);
    cairo_show_text(cr, label);
    std::snprintf(label, sizeof label, "%.0f", hi);
    cairo_move_to(cr, 4, top + 10);
    cairo_show_text(cr, label);
    std::snprintf(label, sizeof label, "%.0f", lo);
    cairo_move_to(cr, 4, bottom);
    cairo_show_text(cr, label);
  }
  cairo_destroy(cr);
  if (cairo_surface_write_to_png(surface, path) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "scroll_curves: cannot write %s\n", path);
    std::exit(1);
  }
  cairo_surface_destroy(surface);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  const char* png = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(
          stderr,
          "usage: scroll_curves [fling|fling-end|touch-fling|spring|bounce...] [--png OUT.png]\n");
      return 2;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) names = {"fling", "fling-end", "touch-fling", "spring", "bounce"};
  std::vector<Curve> curves;
  for (const std::string& n : names) curves.push_back(run(n));
  std::printf("curve,time_s,offset_px,velocity_px_s\n");
  for (const Curve& c : curves) {
    for (const Sample& s : c.samples)
      std::printf("%s,%.4f,%.3f,%.3f\n", c.name.c_str(), s.t, s.offset, s.velocity);
  }
  if (png) plot(curves, png);
  return 0;
}
