/*
 * Turns a manifest's JSON into records, checks them and picks a file from them. read_manifest
 * settles only the shape; check_manifest then tests the version and each file's name, address and
 * digest, and returns the parsed version that is_newer compares. The choosers look at platform,
 * arch and kind alone, so check_manifest has to pass before a chosen file's address or digest is
 * used.
 */
#include "app/src/update/manifest.h"

#include <array>

#include "app/src/protocol/read_rules.h"

namespace vantorell {
namespace {

// The position in each list is the enumerator's value: "x64" at index 1 becomes Arch::X64. A new
// name needs its enumerator at the same position, ahead of Other.
constexpr std::array<std::string_view, 3> kPlatformNames = {"macos", "linux", "windows"};
constexpr std::array<std::string_view, 2> kArchNames = {"arm64", "x64"};
constexpr std::array<std::string_view, 5> kKindNames = {"dmg", "app.zip", "appimage", "deb",
                                                        "tar.gz"};

// Names compare exactly; anything else is the catch-all, so a manifest may list platforms
// this application has never heard of.
template <class E, size_t N>
zarn::Result<E> read_open_enum(const JsonValue& v, const std::array<std::string_view, N>& names,
                               const ReadCx& cx) {
  // An unknown string is Other, but a value that isn't a string is an error.
  if (v.kind != JsonKind::String) return invalid_type(v, "variant identifier", cx);
  for (size_t i = 0; i < N; ++i)
    if (v.text == names[i]) return static_cast<E>(i);
  return E::Other;
}

zarn::Result<ReleaseFile> read_file(const JsonValue& v, const ReadCx& cx, bool with_kind) {
  ReleaseFile f;
  // Read into a local because f.kind is optional: it stays empty when the manifest carries no
  // kinds, which is different from Other.
  PackageKind kind = PackageKind::Other;
  auto platform = [](const JsonValue& x, const ReadCx& c) {
    return read_open_enum<Platform>(x, kPlatformNames, c);
  };
  auto arch = [](const JsonValue& x, const ReadCx& c) {
    return read_open_enum<Arch>(x, kArchNames, c);
  };
  auto package = [](const JsonValue& x, const ReadCx& c) {
    return read_open_enum<PackageKind>(x, kKindNames, c);
  };
  std::vector<Field> fields{field("platform", true, f.platform, platform),
                            field("arch", true, f.arch, arch)};
  if (with_kind) fields.push_back(field("kind", true, kind, package));
  fields.push_back(string_field("name", f.name));
  fields.push_back(u64_field("size", f.size));
  fields.push_back(string_field("sha256", f.sha256));
  fields.push_back(string_field("url", f.url));
  auto st = read_record(v, "struct File", cx, fields);
  if (!st) return zarn::error(st.error());
  if (with_kind) f.kind = kind;
  return f;
}

bool safe_file_name(std::string_view name) {
  // The name becomes the last segment of a URL, so a separator, query, fragment or escape
  // character, or a dot segment, could make the address mean another place.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/?#%\\") == std::string_view::npos;
}

bool lower_hex_digest(std::string_view s) {
  // SHA-256 is 32 bytes, hence 64 digits.
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

zarn::Result<Manifest> read_manifest(std::string_view bytes, bool with_kind) {
  auto malformed = [](const std::string& why) {
    return zarn::error("the update manifest is malformed (" + why + ")");
  };
  auto doc = parse_json(bytes);
  if (!doc) return malformed(doc.error());
  Manifest m;
  auto files = [with_kind](const JsonValue& v, const ReadCx& cx) {
    return read_array<ReleaseFile>(v, cx, [with_kind](const JsonValue& x, const ReadCx& c) {
      return read_file(x, c, with_kind);
    });
  };
  Field fields[] = {string_field("version", m.version), field("files", true, m.files, files)};
  if (auto st = read_record(*doc, "struct Wire", ReadCx{}, fields); !st)
    return malformed(st.error());
  return m;
}

zarn::Result<SemVer> check_manifest(const Manifest& manifest, std::string_view origin,
                                    std::string_view download_prefix) {
  auto version = parse_semver(manifest.version);
  if (!version) return zarn::error(manifest.version + " is not a release version");
  // With the prefix "/connect/download" and version "1.4.0", a file named "a.deb" must have the
  // origin followed by "/connect/download/1.4.0/a.deb". The comparison is by text, so an
  // equivalent spelling of the address fails too, and one bad file refuses the whole manifest.
  std::string base =
      std::string(origin) + std::string(download_prefix) + "/" + manifest.version + "/";
  for (const ReleaseFile& f : manifest.files) {
    if (!safe_file_name(f.name) || f.url != base + f.name || !lower_hex_digest(f.sha256))
      return zarn::error("the update manifest lists " + f.name + " at an unexpected address");
  }
  return *version;
}

bool is_newer(const SemVer& release, const SemVer& current) {
  return compare_precedence(release, current) > 0;
}

std::variant<ReleaseFile, ManualDownload> choose_app_file(
    const std::vector<ReleaseFile>& files, const std::optional<std::filesystem::path>& appimage) {
  if (appimage) {
    // The first match in manifest order wins. A file read without a kind never equals AppImage.
    for (const ReleaseFile& f : files)
      if (f.platform == Platform::Linux && f.arch == Arch::X64 && f.kind == PackageKind::AppImage)
        return f;
  }
  return ManualDownload{};
}

std::optional<ReleaseFile> choose_daemon_file(const std::vector<ReleaseFile>& files) {
  // The kind isn't looked at, as the daemon's manifest is read without one.
  for (const ReleaseFile& f : files)
    if (f.platform == Platform::Linux && f.arch == Arch::X64) return f;
  return std::nullopt;
}

}  // namespace vantorell
