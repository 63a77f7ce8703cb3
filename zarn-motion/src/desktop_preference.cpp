/*
 * Answers whether the desktop wants animations off. On KDE a usable line in kdeglobals decides;
 * otherwise the answer comes from GSettings, through GIO functions looked up by name at run time.
 * Each failure along the way falls through to the next source and in the end to false, meaning
 * animations stay on. The GIO handle is opened once per process and kept, while the settings are
 * read again on each call.
 */
#include "zarn-motion/src/desktop_preference.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "zarn-base/src/library_pages.h"
#include "zarn-base/src/number_read.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn::motion {

namespace {

struct GioCell {
  bool loaded = false;
  void* handle = nullptr;
  LoadedObjects before;  // what was loaded before GIO
};

GioCell& gio_cell() {
  static GioCell cell;
  return cell;
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::optional<std::string> config_dir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME")) return std::string(x);
  if (const char* h = std::getenv("HOME")) return std::string(h) + "/.config";
  return std::nullopt;
}

// The variable is a colon-separated list, and one whole piece must equal kde in any letter case:
// ubuntu:KDE matches, KDE5 does not.
bool desktop_is_kde() {
  const char* v = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view list = v ? v : "";
  while (true) {
    const size_t colon = list.find(':');
    const std::string_view piece = list.substr(0, colon);
    if (piece.size() == 3) {
      bool match = true;
      for (size_t i = 0; i < 3; ++i) {
        char c = piece[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "kde"[i]) match = false;
      }
      if (match) return true;
    }
    if (colon == std::string_view::npos) return false;
    list.remove_prefix(colon + 1);
  }
}

// The answer of kdeglobals' AnimationDurationFactor, or none when the file does not decide.
std::optional<bool> kde_answer(const std::string& dir) {
  std::ifstream in(dir + "/kdeglobals", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = buf.str();
  if (!zarn::utf8_valid(text)) return std::nullopt;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without a newline leaves rest empty, which ends the loop after that line is
    // handled.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(line.substr(0, eq)) != "AnimationDurationFactor") continue;
    auto v = read_decimal(trim(line.substr(eq + 1)));
    // An unreadable number does not decide; a later line with the same key still may.
    if (!v) continue;
    // A factor of 0 gives true, while 0.5 gives false. False is an answer too, so GNOME is then
    // not asked.
    return *v == 0.0;
  }
  return std::nullopt;
}

// GLib's own types stay opaque: only pointers and gboolean (an int) cross.
using SourceGetDefault = void* (*)();
using SourceLookup = void* (*)(void*, const char*, int);
using SchemaHasKey = int (*)(void*, const char*);
using SettingsNewFull = void* (*)(void*, void*, const char*);
using SettingsGetBoolean = int (*)(void*, const char*);
using SchemaUnref = void (*)(void*);
using ObjectUnref = void (*)(void*);

template <class Fn>
bool lookup(void* lib, const char* name, Fn& out) {
  // Clears any earlier error, so that the check after dlsym sees only this lookup's own.
  dlerror();
  void* sym = dlsym(lib, name);
  if (dlerror() != nullptr || sym == nullptr) return false;
  out = reinterpret_cast<Fn>(sym);
  return true;
}

bool gnome_read(void* lib) {
  SourceGetDefault get_default;
  SourceLookup source_lookup;
  SchemaHasKey has_key;
  SettingsNewFull new_full;
  SettingsGetBoolean get_boolean;
  SchemaUnref schema_unref;
  ObjectUnref object_unref;
  // All seven functions are found before any is called, so a library lacking one is left unused.
  if (!lookup(lib, "g_settings_schema_source_get_default", get_default) ||
      !lookup(lib, "g_settings_schema_source_lookup", source_lookup) ||
      !lookup(lib, "g_settings_schema_has_key", has_key) || !lookup(lib, "g_settings_new_full", new_full) ||
      !lookup(lib, "g_settings_get_boolean", get_boolean) ||
      !lookup(lib, "g_settings_schema_unref", schema_unref) || !lookup(lib, "g_object_unref", object_unref)) {
    return false;
  }
  void* source = get_default();
  if (!source) return false;
  // The 1 makes the lookup search parent schema sources too.
  void* schema = source_lookup(source, "org.gnome.desktop.interface", 1);
  if (!schema) return false;
  // GLib treats reading a key the schema lacks as a programming error and aborts, so the key is
  // checked first.
  if (!has_key(schema, "enable-animations")) {
    schema_unref(schema);
    return false;
  }
  void* settings = new_full(schema, nullptr, nullptr);
  // The settings object holds its own reference to the schema. Releasing ours before the null
  // check covers both outcomes.
  schema_unref(schema);
  if (!settings) return false;
  const int value = get_boolean(settings, "enable-animations");
  object_unref(settings);
  return value == 0;
}

bool gnome_answer() {
  void* lib = gio_library_open();
  if (!lib) return false;
  const bool off = gnome_read(lib);
  // GIO and what it loaded stay (it can't be unloaded) but run only for this read: their code
  // needn't stay in memory, some 2 MiB of it.
  (void)library_pages_release(lib, gio_cell().before);
  return off;
}

}  // namespace

void* gio_library_open() {
  static std::once_flag once;
  // Runs once even with several threads calling, and a failed open is not tried again.
  std::call_once(once, [] {
    GioCell& cell = gio_cell();
    // Must come before dlopen, or GIO and its dependencies would count as loaded earlier.
    cell.before = loaded_objects();
    cell.handle = dlopen("libgio-2.0.so.0", RTLD_LAZY);
    if (cell.handle) {
      cell.loaded = true;
    } else {
      dlerror();  // the reason is of no use here: animations simply stay on
    }
  });
  const GioCell& cell = gio_cell();
  return cell.loaded ? cell.handle : nullptr;
}

bool desktop_animation_settings() {
  auto dir = config_dir();
  if (desktop_is_kde() && dir) {
    if (auto answer = kde_answer(*dir)) return *answer;
  }
  return gnome_answer();
}

}  // namespace zarn::motion
