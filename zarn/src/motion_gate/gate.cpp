/*
 * Turns a finished recording into files: an optional text dump, an optional contact sheet, and the
 * report of what the checks found. motion_gate_run drives it in that order, and the first file
 * that fails ends the run before the later ones are written. The selector strings are split into
 * views, so they must stay alive while the run uses them. The helpers above it lay out the
 * fixed-width text.
 */
#include "zarn/src/motion_gate/gate.h"

#include <cstdlib>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/output_file.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/motion_gate/check/check.h"
#include "zarn/src/motion_gate/check/evidence.h"
#include "zarn/src/motion_gate/sheet.h"

namespace zarn {
namespace {

// Counts the positions where a character starts rather than bytes, so that columns line up for
// text beyond ASCII.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) n += utf8_boundary(s, i) ? 1 : 0;
  return n;
}

// Pads but never cuts: a longer text pushes the rest of its line to the right.
void append_left(std::string& out, std::string_view s, size_t width) {
  out += s;
  for (size_t n = char_count(s); n < width; ++n) out += ' ';
}

void append_right(std::string& out, std::string_view s, size_t width) {
  for (size_t n = char_count(s); n < width; ++n) out += ' ';
  out += s;
}

// Drops leading zeros but keeps at least two digits: 0 gives "00", 1 gives "01" and 5 gives "101".
std::string binary_byte(uint8_t v) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit)
    if (!out.empty() || (v >> bit) & 1 || bit < 2) out += ((v >> bit) & 1) ? '1' : '0';
  return out;
}

std::string hex(uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The body runs once before the test, so 0 gives "0" and not an empty string.
  do {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  return out;
}

// The sample's painted values that differ from nothing painted, then its paint order.
std::string paint_text(const PaintSample& p) {
  std::string out;
  for (const PaintChannel& c : PAINT_CHANNELS) {
    const std::string v = channel_value_text(p, c.name);
    // Nine characters are "#" and eight hex digits; a last pair of "00" is zero alpha, so the
    // colour is left out whatever its other digits say.
    const bool transparent = v.size() == 9 && v.ends_with("00");
    if (v == "0.0" || v == "#00000000" || v == "none" || transparent) continue;
    out += ' ';
    out += c.name;
    out += '=';
    out += v;
  }
  out += " z=" + std::to_string(p.z);
  if (p.intent != 0) out += " intent=0x" + hex(p.intent);
  if (p.instant != 0) out += " instant";
  return out;
}

void append_sample_line(std::string& out, const GateRecording& rec, const Track& t, size_t i) {
  const Sample& s = t.samples[i];
  out += "  ";
  append_right(out, std::to_string(s.frame), 4);
  out += " [";
  const float rect[4] = {s.rect.x, s.rect.y, s.rect.w, s.rect.h};
  for (int k = 0; k < 4; ++k) {
    if (k) out += ' ';
    // The position columns are one wider than the size columns.
    append_right(out, fixed_text(rect[k], 1), k < 2 ? 7 : 6);
  }
  out += "] vis [";
  const float vis[4] = {s.visible.x, s.visible.y, s.visible.w, s.visible.h};
  for (int k = 0; k < 4; ++k) {
    if (k) out += ' ';
    append_right(out, fixed_text(vis[k], 1), 6);
  }
  out += "] op " + fixed_text(s.opacity, 3) + " sc " + fixed_text(s.scale, 3) + " " + binary_byte(s.flags);
  // Upper case marks the whole frame's commit as instant, while the lower-case word from
  // paint_text is the element's own. The size test covers a recording whose per-frame list is
  // shorter than its samples.
  if (s.frame < rec.instant.size() && rec.instant[s.frame] != 0) out += " INSTANT";
  if (i < t.paint.size() && t.paint[i].present()) out += paint_text(t.paint[i]);
  out += '\n';
}

// The selector's fields when it chooses the run: at least two, the first empty or the run name.
std::optional<std::vector<std::string_view>> chosen(const std::optional<std::string>& selector, std::string_view run) {
  // For "|list|10|20" the fields are "", "list", "10" and "20", and the empty first one accepts
  // any run name. The views point into the selector's string.
  if (!selector || !utf8_valid(*selector)) return std::nullopt;
  std::vector<std::string_view> f = split_fields(*selector, '|');
  if (f.size() < 2 || (!f[0].empty() && f[0] != run)) return std::nullopt;
  return f;
}

Status write_text_file(const std::string& path, std::string_view text) {
  Result<OutputFile> out = OutputFile::create(path);
  if (!out) return error(out.error());
  out->write(text);
  return out->finish();
}

Status write_sheet(const GateRecording& rec, const std::string& path, uint64_t frame, std::string_view key) {
  // Having no frame to show counts as success, so the caller goes on to the checks and the report.
  if (contact_sheet_frames(rec, frame).empty()) {
    log("no contact sheet written to " + path + ": frame " + std::to_string(frame) + " is not within 4 frames of the " +
        std::to_string(rec.frame_count) + " recorded");
    return {};
  }
  const RgbImage sheet = render_contact_sheet(rec, frame, key);
  return png_write_rgb_file(path, sheet.width, sheet.height, sheet.rgb);
}

}  // namespace

std::optional<uint64_t> gate_number(std::string_view field) {
  // One plus sign is dropped; a second one, or a plus alone, gives no number.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161 a next digit of 5 still fits, giving the largest 64-bit value, and a 6
    // is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string gate_dump_text(const GateRecording& rec, std::string_view key, uint64_t from, std::optional<uint64_t> to) {
  std::string out;
  for (const Track& t : rec.tracks) {
    // A plain substring match, so an empty key selects every track. The key line is printed even
    // when no sample falls in the range.
    if (t.key.find(key) == std::string::npos) continue;
    out += t.key;
    out += '\n';
    for (size_t i = 0; i < t.samples.size(); ++i) {
      const uint64_t f = t.samples[i].frame;
      if (f >= from && (!to || f < *to)) append_sample_line(out, rec, t, i);
    }
  }
  return out;
}

std::string gate_report_text(const std::vector<GateFinding>& findings) {
  std::string out;
  for (const GateFinding& f : findings) {
    append_left(out, f.kind, 16);
    out += ' ';
    append_left(out, f.element, 44);
    out += " @";
    append_left(out, std::to_string(f.frame), 4);
    out += ' ';
    out += f.message;
    out += '\n';
  }
  return out;
}

GateSelectors gate_selectors_from_env() {
  GateSelectors s;
  // getenv returns null for an unset variable, which leaves the selector without a value.
  if (const char* v = std::getenv("MOTION_GATE_DUMP")) s.dump = v;
  if (const char* v = std::getenv("MOTION_GATE_SHEET")) s.sheet = v;
  return s;
}

Status motion_gate_run(const GateRecording& rec, const std::string& report_path, const GateSelectors& selectors,
                       std::string_view run_name) {
  if (std::optional<std::vector<std::string_view>> f = chosen(selectors.dump, run_name)) {
    // A start that is not a number counts as 0, and an end that is not a number leaves the range
    // open.
    const uint64_t from = f->size() > 2 ? gate_number((*f)[2]).value_or(0) : 0;
    const std::optional<uint64_t> to = f->size() > 3 ? gate_number((*f)[3]) : std::nullopt;
    if (Status s = write_text_file(report_path + ".dump", gate_dump_text(rec, (*f)[1], from, to)); !s) return s;
  }
  if (std::optional<std::vector<std::string_view>> f = chosen(selectors.sheet, run_name)) {
    // A frame field that is not a number skips the sheet without failing the run.
    if (std::optional<uint64_t> frame = gate_number((*f)[1])) {
      const std::string_view key = f->size() > 2 ? (*f)[2] : std::string_view();
      if (Status s = write_sheet(rec, report_path + ".sheet.png", *frame, key); !s) return s;
    }
  }
  // The report is written on each run that gets this far, whether or not a selector chose it.
  return write_text_file(report_path, gate_report_text(check_series(rec)));
}

}  // namespace zarn
