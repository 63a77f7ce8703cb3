/*
 * Turns a path into an icon picture, either by decoding the file itself or, for a desktop entry,
 * by finding the picture that its Icon value refers to. app_icon_load picks the route. For an
 * entry, the icon name is looked up in the data directories' theme folders, choose ranks what was
 * found, and pixmaps is the last resort. Both routes end in load_picture_file, which applies the
 * byte and pixel limits. No state is kept between calls, and failures come back as error results.
 */
#include "zarn/src/image/app_icon.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "zarn-base/src/file_read.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/image/still.h"
#include "zarn/src/image/svg.h"
#include "zarn/src/image/svg_bounded.h"

namespace zarn {
namespace {

std::string last_component(const std::string& path) {
  // Trailing slashes go first, so "/a/b/" gives "b". A lone "/" survives the loop and gives an
  // empty component.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// (stem, extension) of a file name; a leading dot belongs to the stem, as in ".svg".
std::pair<std::string, std::string> split_extension(const std::string& name) {
  // The last dot decides: "a.tar.gz" splits into "a.tar" and "gz". Without its own test, ".."
  // would split into the stem "." and an empty extension.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string lower(std::string s) {
  // The inner cast matters where char is signed: tolower is undefined for the negative values that
  // bytes from 0x80 up would become.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A picture file found in a theme directory. The effective size means something only when sized is
// true; scalable entries leave it at 0.
struct IconCandidate {
  bool sized = false;
  uint32_t effective = 0;
  std::string path;
};

// An unsigned 32-bit decimal: an optional '+', then digits only.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checked after each digit, so v is at most 0xffffffff before the next multiplication and a
    // long digit string cannot wrap 64 bits. "4294967296" gives nothing.
    if (v > 0xffffffffu) return std::nullopt;
  }
  return uint32_t(v);
}

// The effective size of a size directory's name ("48x48", "32x32@2"); nothing to skip it.
std::optional<uint32_t> size_dir_effective(const std::string& name) {
  const size_t at = name.find('@');
  uint32_t scale = 1;
  if (at != std::string::npos) {
    std::optional<uint32_t> s = parse_u32(std::string_view(name).substr(at + 1));
    if (!s) return std::nullopt;
    // A scale of 0 counts as 1, while one that does not parse, as in "32x32@" or "32x32@2x", skips
    // the directory.
    scale = *s == 0 ? 1 : *s;
  }
  const std::string nominal_part = name.substr(0, at);
  const size_t x = nominal_part.find('x');
  if (x == std::string::npos || x == 0) return std::nullopt;
  // Only the number before the 'x' is used: "48x48@2" gives 48 * 2 = 96. The product is formed in
  // 64 bits and capped, so a huge name cannot wrap round to a small size.
  std::optional<uint32_t> nominal = parse_u32(std::string_view(nominal_part).substr(0, x));
  if (!nominal) return std::nullopt;
  return uint32_t(std::min<uint64_t>(uint64_t(*nominal) * scale, 0xffffffffu));
}

// The requested size matters only for SVG, which is rasterized to it. Other pictures keep their
// decoded size and are refused when a side exceeds 1024.
Result<RgbaPicture> load_picture_file(const std::string& path, uint32_t size) {
  const std::string shown = utf8_lossy(path);
  FileRead read = read_regular_file(path, kIconMaxBytes);
  // The two failure alternatives must be ruled out before std::get below, which throws when the
  // variant holds something else.
  if (std::holds_alternative<FileTooLarge>(read)) return error(shown + " is too large for an icon");
  if (const std::string* e = std::get_if<std::string>(&read)) return error(shown + ": " + *e);
  const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(read);
  if (path_is_svg(path)) return svg_rasterize_bounded(bytes, size);
  Result<RgbaPicture> pic = still_decode(bytes);
  if (!pic) return error(shown + ": " + pic.error());
  if (pic->width >= 1025 || pic->height >= 1025) return error(shown + " is too large for an icon");
  return pic;
}

// The Icon value of the [Desktop Entry] section; empty when there is none.
std::string desktop_entry_icon(const std::string& text) {
  std::string section;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // On the last line end becomes text.size(), so start moves one past it and the loop stops. An
    // empty text is read as one empty line.
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim_white_space(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      section = std::string(line);
      continue;
    }
    if (section != "[Desktop Entry]") continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The key must match exactly, so a localized "Icon[de]" is passed over. The first match wins,
    // even with an empty value.
    if (trim_white_space(line.substr(0, eq)) == "Icon") return std::string(trim_white_space(line.substr(eq + 1)));
  }
  return "";
}

std::vector<IconCandidate> theme_candidates(const std::vector<std::string>& dirs, const std::string& icon) {
  std::vector<IconCandidate> out;
  for (const std::string& data : dirs) {
    const std::string theme = data + "/icons/hicolor";
    DIR* d = opendir(theme.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      const std::string name = utf8_lossy(e->d_name);
      if (name == "." || name == "..") continue;
      IconCandidate c;
      if (name == "scalable") {
        c.sized = false;
      } else if (std::optional<uint32_t> eff = size_dir_effective(name)) {
        c.sized = true;
        c.effective = *eff;
      } else {
        continue;
      }
      for (const char* ext : {".png", ".svg"}) {
        // The path uses the raw directory name; the lossy UTF-8 copy serves only for the
        // comparisons and could name a different file.
        c.path = theme + "/" + e->d_name + "/apps/" + icon + ext;
        if (path_is_regular_file(c.path)) out.push_back(c);
      }
    }
    closedir(d);
  }
  return out;
}

// Prefers the smallest sized icon that is large enough, then the first scalable one, then the
// largest that is left. With 32, 48 and 96 on offer, size 40 picks 48; size 128 picks a scalable
// icon if there is one, else 96. The result points into cs, so it lasts only as long as that
// vector, and is null when cs is empty.
const IconCandidate* choose(const std::vector<IconCandidate>& cs, uint32_t size) {
  const IconCandidate* best = nullptr;
  for (const IconCandidate& c : cs) {
    if (c.sized && c.effective >= size && (!best || c.effective < best->effective)) best = &c;
  }
  if (best) return best;
  for (const IconCandidate& c : cs) {
    if (!c.sized) return &c;
  }
  for (const IconCandidate& c : cs) {
    // Only icons smaller than the request remain here. Equal sizes go to the later one, unlike the
    // first pass, which keeps the earlier.
    if (c.sized && (!best || c.effective >= best->effective)) best = &c;
  }
  return best;
}

Result<RgbaPicture> load_desktop_entry(const std::string& entry, uint32_t size) {
  const std::vector<std::string> dirs = icon_data_dirs();
  const std::string no_icon = "no icon for " + utf8_lossy(entry);
  FileRead read = read_regular_file(entry, kIconMaxBytes);
  const std::vector<uint8_t>* bytes = std::get_if<std::vector<uint8_t>>(&read);
  if (!bytes) return error(no_icon);
  const std::string text(bytes->begin(), bytes->end());
  if (!utf8_valid(text)) return error(no_icon);
  std::string icon = desktop_entry_icon(text);
  if (icon.empty()) return error(no_icon);
  if (icon.starts_with('/')) {
    if (path_is_regular_file(icon)) return load_picture_file(icon, size);
    return error(no_icon);
  }
  // The lookups below append both extensions themselves, so "foo.png" is searched as "foo" and may
  // also be found as foo.svg.
  if (icon.ends_with(".png") || icon.ends_with(".svg")) icon.resize(icon.size() - 4);
  const std::vector<IconCandidate> cs = theme_candidates(dirs, icon);
  // The choice is final: if this file fails to decode, its error is returned and pixmaps is not
  // tried.
  if (const IconCandidate* c = choose(cs, size)) return load_picture_file(c->path, size);
  for (const std::string& data : dirs) {
    for (const char* ext : {".png", ".svg"}) {
      const std::string p = data + "/pixmaps/" + icon + ext;
      if (path_is_regular_file(p)) return load_picture_file(p, size);
    }
  }
  return error(no_icon);
}

}  // namespace

bool path_is_svg(const std::string& path) {
  const auto [stem, ext] = split_extension(last_component(path));
  if (stem.empty()) return false;
  const std::string e = lower(ext);
  return e == "svg" || e == "svgz";
}

bool path_is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> icon_data_dirs() {
  std::vector<std::string> dirs;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Relative entries are ignored, as the base-directory rules ask: they would name files
  // relative to wherever the process happens to run.
  if (data_home && *data_home) {
    // A relative XDG_DATA_HOME adds no directory and does not fall back to HOME, which is
    // consulted only when the variable is unset or empty.
    if (data_home[0] == '/') dirs.emplace_back(data_home);
  } else if (home && home[0] == '/') {
    dirs.push_back(std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".local/share");
  }
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string list = env && *env && utf8_valid(env) ? env : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (true) {
    const size_t colon = list.find(':', start);
    std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // This also drops the empty pieces that doubled or trailing colons leave, as in "/a::/b".
    if (dir.starts_with('/')) dirs.push_back(std::move(dir));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return dirs;
}

Result<RgbaPicture> app_icon_load(const std::string& name, uint32_t size) {
  if (size < 1 || size > 1024) return error("app icon size must be 1..=1024 pixels");
  const auto [stem, ext] = split_extension(last_component(name));
  // The extension is compared as written, so "x.DESKTOP" is treated as a picture file, whereas SVG
  // extensions match in any case.
  if (!stem.empty() && ext == "desktop") return load_desktop_entry(name, size);
  return load_picture_file(name, size);
}

}  // namespace zarn
