/*
 * Answers whether the desktop asks for no animations by trying two sources in turn. In a KDE
 * session the kdeglobals file is scanned line by line, and a usable factor there is final.
 * Otherwise GIO, loaded with dlopen rather than linked, is asked for GNOME's boolean, which is
 * inverted on the way out. The only state kept between calls is the library handle.
 */
#include "zarn/src/platform/desktop_animations.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace zarn {

namespace {

std::string_view trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

std::optional<std::filesystem::path> config_dir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME")) return std::filesystem::path(x);
  if (const char* h = std::getenv("HOME")) return std::filesystem::path(h) / ".config";
  return std::nullopt;
}

// The variable is a colon-separated list compared piece by piece, so "ubuntu:KDE" matches and
// "kde-x" does not. OR-ing 0x20 lower-cases ASCII letters; an unset variable reads as an empty
// list and gives false.
bool desktop_is_kde() {
  const char* d = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view list = d ? d : "";
  while (true) {
    const size_t colon = list.find(':');
    const std::string_view piece = list.substr(0, colon);
    if (piece.size() == 3 && (piece[0] | 0x20) == 'k' && (piece[1] | 0x20) == 'd' && (piece[2] | 0x20) == 'e')
      return true;
    if (colon == std::string_view::npos) return false;
    list.remove_prefix(colon + 1);
  }
}

// KDE keeps the factor in kdeglobals; the first line with the key and a number decides.
std::optional<bool> kde_animations_off(const std::filesystem::path& dir) {
  std::ifstream in(dir / "kdeglobals", std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = trim(line);
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos || trim(l.substr(0, eq)) != "AnimationDurationFactor") continue;
    const std::string value(trim(l.substr(eq + 1)));
    if (value.empty()) continue;
    char* end = nullptr;
    const double factor = std::strtod(value.c_str(), &end);
    // The whole value must parse as a number: "0" gives true and "0.5" false, while "0 s" stops
    // short of the end and sends the scan on to later lines.
    if (end != value.c_str() + value.size()) continue;
    return factor == 0;
  }
  return std::nullopt;
}

// GIO is opened at run time, once: a desktop without it has animations on.
void* gio_library() {
  static void* handle = nullptr;
  static std::once_flag once;
  // A failed open is remembered as well: the handle stays null and later calls do not try again.
  std::call_once(once, [] {
    handle = dlopen("libgio-2.0.so.0", RTLD_LAZY);
    if (!handle) (void)dlerror();
  });
  return handle;
}

bool gnome_animations_off() {
  void* gio = gio_library();
  if (!gio) return false;
  using SourceDefault = void* (*)();
  using SourceLookup = void* (*)(void*, const char*, int);
  using HasKey = int (*)(void*, const char*);
  using NewFull = void* (*)(void*, void*, const char*);
  using GetBoolean = int (*)(void*, const char*);
  using Unref = void (*)(void*);
  auto sym = [gio](const char* name) {
    void* s = dlsym(gio, name);
    if (!s) (void)dlerror();
    return s;
  };
  auto source_default = reinterpret_cast<SourceDefault>(sym("g_settings_schema_source_get_default"));
  auto source_lookup = reinterpret_cast<SourceLookup>(sym("g_settings_schema_source_lookup"));
  auto has_key = reinterpret_cast<HasKey>(sym("g_settings_schema_has_key"));
  auto new_full = reinterpret_cast<NewFull>(sym("g_settings_new_full"));
  auto get_boolean = reinterpret_cast<GetBoolean>(sym("g_settings_get_boolean"));
  auto schema_unref = reinterpret_cast<Unref>(sym("g_settings_schema_unref"));
  auto object_unref = reinterpret_cast<Unref>(sym("g_object_unref"));
  if (!source_default || !source_lookup || !has_key || !new_full || !get_boolean || !schema_unref || !object_unref)
    return false;
  void* source = source_default();
  if (!source) return false;
  // The lookup gives null for a schema that is not installed, where g_settings_new would abort the
  // process. The 1 makes it search parent sources too.
  void* schema = source_lookup(source, "org.gnome.desktop.interface", 1);
  if (!schema) return false;
  // Reading a key that its schema lacks is a fatal error in GLib, so its presence is checked
  // first.
  if (!has_key(schema, "enable-animations")) {
    schema_unref(schema);
    return false;
  }
  void* settings = new_full(schema, nullptr, nullptr);
  // The settings object holds its own reference to the schema, so this one is dropped whether or
  // not the creation worked.
  schema_unref(schema);
  if (!settings) return false;
  const bool on = get_boolean(settings, "enable-animations") != 0;
  object_unref(settings);
  return !on;
}

}  // namespace

bool desktop_animation_settings() {
  // A factor found on KDE decides even when it says animations are on; a missing directory, file
  // or usable line falls through to GNOME's setting.
  if (desktop_is_kde())
    if (const std::optional<std::filesystem::path> dir = config_dir())
      if (const std::optional<bool> off = kde_animations_off(*dir)) return *off;
  return gnome_animations_off();
}

}  // namespace zarn
