/*
 * Reads and writes the application's small files: the settings, the installed record and the
 * autostart entry. Readers work on text and writers build text first, so the parsing and
 * formatting stay apart from the disk access. load_initial_state joins the pieces at startup: it
 * asks whether an autostart entry exists, reads the settings file and falls back to the initial
 * state when that fails. Failures travel as Result or Status texts, except in
 * write_installed_record, which drops them.
 */
#include "app/src/settings.h"

#include <unistd.h>

#include <cerrno>
#include <variant>
#include <vector>

#include "app/src/daemon/paths.h"
#include "app/src/protocol/read_rules.h"
#include "zarn-base/src/atomic_file.h"
#include "zarn-base/src/file_read.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/private_dir.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn-base/src/wall_clock.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

// Removes the file; a missing one is fine.
zarn::Status remove_file(const fs::path& p) {
  // unlink removes a symbolic link itself and leaves its target alone.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return zarn::error(zarn::os_error_text(errno));
  return {};
}

// The Exec line's argument: the quoting rule escapes " ` $ \ inside the quotes, then the
// string rule doubles every backslash again; % starts a field code, so it is doubled.
std::string exec_argument(std::string_view path) {
  std::string out;
  for (char c : path) {
    switch (c) {
      // Two backslashes go before the character: a$b becomes a\\$b in the file. The string rule
      // turns that into a\$b, and the quoting rule then gives a$b.
      case '"': case '`': case '$': out += "\\\\"; out += c; break;
      // One backslash becomes four, since both rules halve the count on the way back.
      case '\\': out += "\\\\\\\\"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out;
}

// The settings file's bytes: a regular file of at most kSettingsMaxBytes, else a failure with
// the reason; a missing file fails with an empty text.
zarn::Result<std::string> read_settings_file(const fs::path& p) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link counts as present and goes on to the
  // read below. So does a path whose status can't be had for another reason than being missing.
  if (fs::symlink_status(p, ec).type() == fs::file_type::not_found) return zarn::error(std::string());
  zarn::FileRead read = zarn::read_regular_file(p.string(), kSettingsMaxBytes);
  if (std::holds_alternative<zarn::FileTooLarge>(read))
    return zarn::error("the file is larger than " + std::to_string(kSettingsMaxBytes) + " bytes");
  if (const std::string* e = std::get_if<std::string>(&read)) return zarn::error(*e);
  // The two failure alternatives are ruled out above. std::get throws if FileRead holds something
  // else, so a new alternative needs its own branch first.
  const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(read);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

zarn::Result<Settings> read_settings(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return zarn::error(doc.error());
  Settings s;
  // Kept apart from s so that an absent key can be told from false: {} leaves this empty and the
  // default true stands, while {"autoUpdate": false} turns it off.
  std::optional<bool> auto_update;
  Field fields[] = {optional_field("autoUpdate", auto_update, read_bool)};
  if (auto r = read_record(*doc, "struct Settings", ReadCx{}, fields); !r) return zarn::error(r.error());
  if (auto_update) s.autoUpdate = *auto_update;
  return s;
}

std::string settings_text(const Settings& settings) {
  // A save replaces the whole file with this one key. A new setting must be added here as well as
  // in read_settings, or the next save loses it.
  return std::string("{\n  \"autoUpdate\": ") + (settings.autoUpdate ? "true" : "false") + "\n}";
}

zarn::Status save_settings(const fs::path& state_dir, const Settings& settings) {
  if (auto made = make_private_dirs(state_dir); !made) return made;
  return zarn::write_file_atomic(state_dir / kSettingsFile, settings_text(settings));
}

zarn::Result<Installed> read_installed_record(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return zarn::error(doc.error());
  Installed rec;
  Field fields[] = {string_field("version", rec.version), bool_field("daemonKept", rec.daemonKept)};
  if (auto r = read_record(*doc, "struct Installed", ReadCx{}, fields); !r) return zarn::error(r.error());
  return rec;
}

std::string installed_record_text(const Installed& record) {
  std::string out = "{\"version\":";
  // The version goes through the JSON writer because it may hold characters that need escaping.
  // Version 1.2.0 with daemonKept false gives {"version":"1.2.0","daemonKept":false}.
  write_json_string(out, record.version);
  out += ",\"daemonKept\":";
  out += record.daemonKept ? "true" : "false";
  out += "}";
  return out;
}

void write_installed_record(const fs::path& folder, const Installed& record) {
  std::error_code ec;
  // The error_code form reports a failure without throwing. If the folder can't be made, the write
  // below fails too, and that result is dropped as well.
  fs::create_directories(folder, ec);
  (void)zarn::write_file_atomic(folder / kInstalledFile, installed_record_text(record));
}

fs::path updates_cache_dir() {
  fs::path base = env_value("XDG_CACHE_HOME") ? fs::path(env_value("XDG_CACHE_HOME")) : home_dir() / ".cache";
  return base / "vantorell-connect" / "updates";
}

bool launch_at_login_enabled(const fs::path& home) {
  std::error_code ec;
  // The daemon's own entry counts too. A home with just that entry reads as enabled, and the next
  // write_autostart_entry with enable true puts the application's entry in its place.
  return fs::is_regular_file(home / kAppAutostartEntry, ec) || fs::is_regular_file(home / kDaemonAutostartEntry, ec);
}

zarn::Result<std::string> autostart_entry_text(const fs::path& program) {
  const std::string& path = program.native();
  if (!zarn::utf8_valid(path)) return zarn::error("the program's path is not valid UTF-8: " + path);
  // The unsigned type matters: the letter é is the bytes C3 A9, and as a signed char C3 would be
  // -61 and fail the < 0x20 test. A line break must be refused because it would end the Exec line
  // and start another key; a space passes, as the path stands in quotes.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return zarn::error("the program's path holds a control character, so it can't start at login");
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vantorell Zadevid\n"
         "Exec=\"" + exec_argument(path) + "\" --background\n"
         "Icon=vantorell-connect\n"
         "X-GNOME-Autostart-enabled=true\n";
}

zarn::Status write_autostart_entry(const fs::path& home, bool enable, const fs::path& program) {
  // Goes first for both values of enable, so that the daemon's entry and the application's don't
  // both run at login.
  if (auto r = remove_file(home / kDaemonAutostartEntry); !r) return r;
  fs::path entry = home / kAppAutostartEntry;
  if (!enable) return remove_file(entry);
  // Built before a folder or file is made, so a refused path leaves no new entry behind.
  auto text = autostart_entry_text(program);
  if (!text) return zarn::error(text.error());
  // The entry runs at login: folders made for it are the user's alone, whatever the umask.
  if (auto made = zarn::make_missing_dirs_private(entry.parent_path().string()); !made) return made;
  return zarn::write_file_atomic(entry, *text);
}

zarn::Result<fs::path> program_path() {
  // Inside an AppImage, /proc/self/exe points into a mount that goes away with the process, so a
  // login entry needs the image file's own path.
  if (const char* image = env_value("APPIMAGE")) return fs::path(image);
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return zarn::error(ec.value() == ENOENT ? std::string(kNoExecutableText) : zarn::os_error_text(ec.value()));
  return exe;
}

AppState load_initial_state() {
  AppState state = new_app_state(zarn::wall_clock_ms());
  state.launch_at_login = launch_at_login_enabled(home_dir());
  fs::path file = state_dir() / kSettingsFile;
  auto text = read_settings_file(file);
  // No file is the ordinary first run; anything else is worth a line.
  if (!text && text.error().empty()) return state;
  // Folds a failed read and a failed parse into one Result, so both end in the same log line. The
  // missing file, marked by its empty error text, has already returned.
  auto settings = text ? read_settings(*text) : zarn::Result<Settings>(zarn::error(text.error()));
  if (!settings) {
    zarn::log_line("vantorell-connect", "couldn't read " + file.string() + " (" + settings.error() +
                                            "); automatic updates stay on until the setting is changed");
    return state;
  }
  state.auto_update = settings->autoUpdate;
  return state;
}

}  // namespace vantorell
