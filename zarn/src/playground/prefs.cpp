/*
 * Finds, reads and writes an application's prefs.json, and supplies the two functions through
 * which the playground loads and saves its panel widths. The path comes from environment variables
 * plus the cleaned application name; loading gives a PrefsDocument that carries this path and the
 * parsed object, and the setters change the object and write the whole of it back. The hooks load
 * the document anew on each call, so members that changed in the file since the last call are
 * carried over.
 */
#include "zarn/src/playground/prefs.h"

#include <unicode/uchar.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zarn-base/src/atomic_file.h"
#include "zarn-base/src/json_text.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

// A variable set to nothing counts as unset, which also lets absolute_env look at the first
// character.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> absolute_env(const char* name) {
  auto v = env(name);
  if (!v || (*v)[0] != '/') return std::nullopt;
  return fs::path(*v);
}

std::optional<fs::path> xdg_or_home(const char* name, const std::optional<fs::path>& home, const char* below) {
  if (auto v = absolute_env(name)) return v;
  if (!home) return std::nullopt;
  return *home / below;
}

bool refused(char32_t c) {
  if (c <= 31 || (c >= 127 && c <= 159)) return true;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}

std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out.push_back(utf8_next(s, i));
  return out;
}

// The first of PATH.1.bad, PATH.2.bad, ... that is free, so an earlier kept file stays.
fs::path free_bad_path(const fs::path& path) {
  // For prefs.json the first candidate is prefs.json.1.bad. The UINT32_MAX test ends the loop
  // before n could wrap round to 0.
  std::error_code ec;
  for (uint32_t n = 1;; ++n) {
    fs::path bad = path;
    bad += "." + std::to_string(n) + ".bad";
    if (!fs::exists(bad, ec) || n == UINT32_MAX) return bad;
  }
}

void move_aside(const fs::path& path, const std::string& bytes) {
  const fs::path bad = free_bad_path(path);
  std::error_code ec;
  fs::rename(path, bad, ec);
  // When the rename fails, the bytes already read are written out under the new name instead.
  if (ec) (void)write_file_atomic(bad, bytes);
  log("the preferences in " + path.string() + " aren't one JSON object; they were kept as " + bad.string());
}

}  // namespace

// The result is a single path component, since separators become "_": " My: App. " is trimmed to
// "My: App.", turns into "My_ App." and loses its dot to give "My_ App". A name such as ".." loses
// everything and becomes "app".
std::string app_name_folder(std::string_view name) {
  std::u32string cps = code_points(name);
  auto white = [](char32_t c) { return u_isUWhiteSpace(UChar32(c)) != 0; };
  size_t b = 0, e = cps.size();
  while (b < e && white(cps[b])) ++b;
  while (e > b && white(cps[e - 1])) --e;
  std::u32string kept;
  for (size_t i = b; i < e; ++i) kept.push_back(refused(cps[i]) ? U'_' : cps[i]);
  while (!kept.empty() && (kept.back() == U'.' || white(kept.back()))) kept.pop_back();
  if (kept.empty()) return "app";
  std::string out;
  for (char32_t c : kept) append_utf8(out, c);
  return out;
}

std::optional<fs::path> prefs_file_path(std::string_view app_name) {
  std::optional<fs::path> dir;
  // The two overrides are taken as they are, relative or not, and skip the XDG checks below.
  if (auto v = env("ZARN_PREFS_DIR")) {
    dir = fs::path(*v);
  } else if (auto root = env("ZARN_DIRS_ROOT")) {
    dir = fs::path(*root) / "config";
  } else {
    std::optional<fs::path> home;
    if (auto h = env("HOME")) home = fs::path(*h);
    // The state, data and cache directories have to resolve as well: a half-known
    // environment gets no file rather than a guess.
    if (!xdg_or_home("XDG_STATE_HOME", home, ".local/state")) return std::nullopt;
    // With HOME=/home/u and no XDG variables this is /home/u/.config; a relative XDG value is
    // passed over for the same default.
    dir = xdg_or_home("XDG_CONFIG_HOME", home, ".config");
    if (!dir || !xdg_or_home("XDG_DATA_HOME", home, ".local/share") || !xdg_or_home("XDG_CACHE_HOME", home, ".cache"))
      return std::nullopt;
  }
  return *dir / app_name_folder(app_name) / "prefs.json";
}

PrefsDocument prefs_document_load(std::string_view app_name) {
  PrefsDocument doc;
  // The path is set before anything is read, so a document for a file that doesn't exist yet can
  // still be written.
  doc.path = prefs_file_path(app_name);
  if (!doc.path) return doc;
  std::ifstream in(*doc.path, std::ios::binary);
  if (!in) return doc;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return doc;
  // Parsing without exceptions: malformed text gives a discarded value, which is handled together
  // with valid JSON that isn't an object.
  nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    in.close();
    move_aside(*doc.path, bytes);
    return doc;
  }
  doc.object = std::move(parsed);
  return doc;
}

std::optional<float> prefs_get_f32(const PrefsDocument& doc, const std::string& key) {
  auto it = doc.object.find(key);
  // A member of another type counts as missing, so the hooks fall back to the default width.
  if (it == doc.object.end() || !it->is_number()) return std::nullopt;
  return static_cast<float>(it->get<double>());
}

Status prefs_set_number(PrefsDocument& doc, const std::string& key, float value) {
  doc.object[key] = static_cast<double>(value);
  return prefs_write(doc);
}

Status prefs_remove(PrefsDocument& doc, const std::string& key) {
  // Nothing to remove means no write, so saving default widths doesn't create a file.
  if (doc.object.erase(key) == 0) return {};
  return prefs_write(doc);
}

Status prefs_write(const PrefsDocument& doc) {
  // Without a path the change lives in the document alone, and this still reports success.
  if (!doc.path) return {};
  std::error_code ec;
  fs::create_directories(doc.path->parent_path(), ec);
  if (ec) return error("couldn't create " + doc.path->parent_path().string() + ": " + ec.message());
  return write_file_atomic(*doc.path, json_text_pretty(doc.object));
}

std::pair<std::function<std::pair<float, float>()>, std::function<void(float, float)>> playground_prefs_hooks(
    std::string app_name) {
  auto loader = [name = app_name] {
    const PrefsDocument doc = prefs_document_load(name);
    return std::pair(prefs_get_f32(doc, "playground_sidebar_w").value_or(kSidebarWidthDefault),
                     prefs_get_f32(doc, "playground_side_w").value_or(kSideWidthDefault));
  };
  auto writer = [name = std::move(app_name)](float sidebar, float side) {
    PrefsDocument doc = prefs_document_load(name);
    auto save = [&](const char* key, float value, float fallback) {
      // With a default of 200, say, 200.4 removes the member and 200.5 is stored. Errors are
      // dropped here, as the hook has no way to return them.
      if (std::fabs(value - fallback) < 0.5f)
        (void)prefs_remove(doc, key);
      else
        (void)prefs_set_number(doc, key, value);
    };
    save("playground_sidebar_w", sidebar, kSidebarWidthDefault);
    save("playground_side_w", side, kSideWidthDefault);
  };
  return {std::move(loader), std::move(writer)};
}

}  // namespace zarn
