/*
 * Paints frames on the CPU, logs a JSON line for each, and compares one snapshot frame with the
 * GPU's picture of it. The state is made once and passed to every call, because the painter and
 * its target buffer carry over from frame to frame. The snapshot frame leaves a pending picture
 * and report in that state; the GPU step consumes them, adds the drift and prints the report.
 * Finishing the log comes after the last frame.
 */
#include "zarn/src/tooling/cpu_boot_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zarn-base/src/output_file.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/tooling/png_file.h"

namespace zarn {
namespace {

void put_u32(std::string& out, uint64_t v) {
  const uint32_t w = static_cast<uint32_t>(v);  // wider counts keep their low 32 bits
  // Shifting fixes the byte order whatever the host's: 0x01020304 is written as 04 03 02 01.
  char b[4] = {char(w & 0xff), char((w >> 8) & 0xff), char((w >> 16) & 0xff), char((w >> 24) & 0xff)};
  out.append(b, 4);
}

void put_f32(std::string& out, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  put_u32(out, w);
}

nlohmann::json paint_json(const cpu_boot::PaintReport& r) {
  nlohmann::json rects = nlohmann::json::array();
  uint64_t dirty_px = 0;
  for (const cpu_boot::DamageRect& d : r.rects) {
    rects.push_back({d.x0, d.y0, d.x1, d.y1});
    // Widened to 64 bits before multiplying, so a large area cannot overflow. A rectangle from (0,
    // 0) to (64, 32) adds 2048; overlapping rectangles would count their shared pixels twice.
    dirty_px += uint64_t{d.x1 - d.x0} * (d.y1 - d.y0);
  }
  nlohmann::json scrolled = nullptr;
  if (r.scrolled) {
    const cpu_boot::ScrolledRegion& s = *r.scrolled;
    scrolled = nlohmann::json::array({nlohmann::json::array({s.x0, s.y0, s.x1, s.y1}), s.dy});
  }
  return {{"bin_ns", r.bin_ns},         {"blur_ns", r.blur_ns},
          {"dirty_px", dirty_px},       {"dirty_tiles", r.dirty_tiles},
          {"glyph_px", r.glyph_px},     {"hash_ns", r.hash_ns},
          {"move_ns", r.move_ns},       {"plan_ns", r.plan_ns},
          {"raster_ns", r.raster_ns},   {"rects", std::move(rects)},
          {"scrolled", std::move(scrolled)}, {"shaded_px", r.shaded_px},
          {"slowest_tile_ns", r.slowest_tile_ns}, {"span_px", r.span_px},
          {"threads", r.threads},       {"tiles", r.tiles},
          {"total_ns", r.total_ns}};
}

uint64_t update_ns(double ms) {
  const double ns = std::trunc(ms * 1e6);
  // Written as a negation so that NaN also ends up as 0, along with zero and negative times. 1.5
  // ms passes on as 1500000.
  if (!(ns > 0)) return 0;
  // As a double this limit rounds up to 2^64, so whatever gets past it fits the cast, which would
  // otherwise be undefined.
  if (ns >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(ns);
}

Status write_file(const std::string& path, std::string_view bytes) {
  Result<OutputFile> f = OutputFile::create(path);
  if (!f) return error(f.error());
  f->write(bytes);
  // The outcome of the write is taken from finish(), so its status has to reach the caller.
  return f->finish();
}

}  // namespace

CpuBootState cpu_boot_state(CpuBootRecord record) {
  CpuBootState s;
  s.record = std::move(record);
  // cpu_boot_frame dereferences the workers without a test, so a record that arrives without a
  // pool gets one here.
  if (!s.record.painter.workers) s.record.painter = cpu_boot::start_painting_pool(s.record.threads);
  return s;
}

cpu_boot::FramePixels cpu_boot_target(CpuBootState& s, uint32_t width, uint32_t height) {
  const size_t need = size_t{width} * 4;
  // Either dimension can force a new buffer, and neither ever shrinks. Going from 800×600 to
  // 1000×500 raises the stride from 3200 to 4000 bytes and keeps 600 rows. A later 640-wide frame
  // still has 4000-byte rows, so rows must be addressed by stride, not by width.
  if (need > s.stride || height > s.rows) {
    s.stride = std::max(s.stride, need);
    s.rows = std::max(s.rows, height);
    s.target.assign(s.stride * s.rows, 0);
    // The new buffer is all zeros, so the painter must not skip tiles it believes are already
    // painted.
    cpu_boot::forget_painted_frame(s.record.painter);
  }
  return {s.target.data(), s.target.size(), s.stride, width, height};
}

std::vector<uint64_t> kind_counts(std::span<const Instance> instances) {
  std::vector<uint64_t> counts(16, 0);
  for (const Instance& in : instances) {
    // NaN is tested first because std::max would hand it back here, and casting it to an integer
    // is undefined. The cap below is likewise checked before the cast: 3.7 counts as kind 3, 40 as
    // kind 15.
    const float k = std::isnan(in.params.y) ? 0.0f : std::max(in.params.y, 0.0f);
    counts[k >= 15.0f ? 15 : static_cast<size_t>(k)] += 1;
  }
  return counts;
}

nlohmann::json cpu_boot_frame_report(const CpuBootState& s, const CpuBootFrameFacts& facts, uint64_t cpu_ns,
                                     uint64_t instances, const cpu_boot::AtlasFillStats& fill,
                                     const cpu_boot::PaintOutcome& paint) {
  nlohmann::json r = {
      {"k", facts.k},
      {"vendor", s.record.vendor},
      {"update_ns", update_ns(facts.update_ms)},
      {"cpu_ns", cpu_ns},
      {"instances", instances},
      {"threads", s.record.threads},
      {"fill", {{"copy_ns", fill.copy_ns}, {"cover_ns", fill.cover_ns}, {"masks", fill.masks}, {"texels", fill.texels}}},
  };
  // A frame the painter could not do carries the reason under "needs_gpu" in place of the "paint"
  // figures.
  if (const cpu_boot::NeedsGpu* why = std::get_if<cpu_boot::NeedsGpu>(&paint)) {
    r["needs_gpu"] = std::string(cpu_boot::needs_gpu_name(*why));
  } else {
    r["paint"] = paint_json(std::get<cpu_boot::PaintReport>(paint));
  }
  return r;
}

std::string draw_bin_bytes(const cpu_boot::CpuFrame& f) {
  std::string out = "ZCB1";
  put_u32(out, f.width);
  put_u32(out, f.height);
  put_f32(out, f.clear_colour.x);
  put_f32(out, f.clear_colour.y);
  put_f32(out, f.clear_colour.z);
  put_f32(out, f.clear_colour.w);
  put_u32(out, f.settings.atlas_mode);
  put_u32(out, f.instances.size());
  out.append(reinterpret_cast<const char*>(f.instances.data()), f.instances.size_bytes());
  put_u32(out, f.atlas_pages.size());
  // Whole pages: rows the atlas has not reached yet are zero.
  for (std::span<const uint8_t> page : f.atlas_pages) {
    // Each page takes exactly kAtlasPageBytes, cut or padded with zeros, so the page count alone
    // tells a reader where the pictures begin.
    out.append(reinterpret_cast<const char*>(page.data()), std::min<size_t>(page.size(), kAtlasPageBytes));
    if (page.size() < kAtlasPageBytes) out.append(kAtlasPageBytes - page.size(), '\0');
  }
  put_u32(out, f.images.size());
  for (const cpu_boot::CpuImage& im : f.images) {
    const uint64_t row = uint64_t{im.row_length} * 4;
    put_u32(out, im.row_length);
    // The row count follows from the byte count: 3200 bytes at a row length of 40 (160 bytes) make
    // 20 rows. A zero row length divides by 1 instead of by zero.
    put_u32(out, im.pixels.size() / (row == 0 ? 1 : row));
    out.append(reinterpret_cast<const char*>(im.pixels.data()), im.pixels.size());
  }
  return out;
}

Status cpu_boot_frame(CpuBootState& s, const Runtime& rt, TextState& text, Vec4 clear, uint32_t width,
                      uint32_t height, const CpuBootFrameFacts& facts) {
  const uint64_t start = cpu_boot::now_ns();
  // Pending glyphs go into the atlas before the paint that reads its pages.
  const cpu_boot::AtlasFillStats fill = cpu_boot::cpu_atlas_fill(*s.record.painter.workers, text.glyphs.atlas);
  CpuFrameInputs in;
  cpu_frame_inputs(in, rt, text, clear, width, height, false);
  in.frame.settings.layer_rounding = 0;
  const cpu_boot::FramePixels target = cpu_boot_target(s, width, height);
  const cpu_boot::PaintOutcome paint = cpu_boot::cpu_paint_frame(s.record.painter, in.frame, target);
  // Taken before any JSON or file work, so the figure covers the atlas fill, the inputs and the
  // paint only.
  const uint64_t cpu_ns = cpu_boot::since(start, cpu_boot::now_ns());

  nlohmann::json report = cpu_boot_frame_report(s, facts, cpu_ns, in.frame.instances.size(), fill, paint);
  if (s.record.frames) {
    s.record.frames->write(report.dump() + "\n");
    if (Status st = s.record.frames->status(); !st) return st;
  }
  if (!facts.snapshot) return {};

  // Added after the log line was written, so the kinds appear only in the printed report.
  report["kinds"] = kind_counts(in.frame.instances);
  if (Status st = write_file(cpu_boot_path(s.record, "draw.bin"), draw_bin_bytes(in.frame)); !st) return st;
  CpuBootPending pending;
  pending.width = width;
  pending.height = height;
  if (width > 0 && height > 0) {
    // Copies the rows tightly packed, since the target's stride may be wider than this frame and
    // the next frame paints over the target.
    pending.bgra.resize(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(pending.bgra.data() + size_t{y} * width * 4, s.target.data() + y * s.stride, size_t{width} * 4);
  }
  FrameBytes rgba = pending.bgra;
  // Swaps blue and red in the PNG's copy only; the pending picture stays in B, G, R, A order for
  // the drift.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  if (Status st = write_png_file(cpu_boot_path(s.record, "cpu.png"), width, height, std::move(rgba)); !st) return st;
  pending.report = std::move(report);
  s.pending = std::move(pending);
  return {};
}

Status write_gpu_png_and_drift(CpuBootState& s, const FrameBytes& rgba, uint32_t width, uint32_t height) {
  if (!s.pending) return {};
  CpuBootPending pending = std::move(*s.pending);
  // A moved-from optional still holds a value, so it is cleared explicitly. A second call then
  // does nothing, even if this one fails further on.
  s.pending.reset();
  if (s.record.frames) {
    if (Status st = s.record.frames->flush(); !st) return st;
  }
  if (Status st = write_png_file(cpu_boot_path(s.record, "gpu.png"), width, height, rgba); !st) return st;
  // With different sizes the report is still printed, but without a "drift" entry.
  if (width == pending.width && height == pending.height) {
    const cpu_boot::DriftImage cpu{pending.bgra, size_t{width} * 4, width, height, false};
    const cpu_boot::DriftImage gpu{rgba, size_t{width} * 4, width, height, true};
    const cpu_boot::DriftReport d = cpu_boot::drift_stats(cpu, gpu);
    pending.report["drift"] = {{"diff", d.diff}, {"max", d.max}, {"over_two", d.over_two}, {"pixels", d.pixels}};
  }
  std::printf("zarn-cpu-boot %s\n", pending.report.dump().c_str());
  std::fflush(stdout);
  return {};
}

Status cpu_boot_finish(CpuBootState& s) {
  if (!s.record.frames) return {};
  return s.record.frames->finish();
}

}  // namespace zarn
