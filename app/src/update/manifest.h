#pragma once
// The release manifests: which version the site offers and the files of that release, each
// with its size and SHA-256. They are read only after their signature verified, and every
// listed file must sit at exactly the address the release's version gives it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/daemon/semver.h"
#include "zarn-base/src/result.h"

namespace vantorell {

enum class Platform : uint8_t { Macos, Linux, Windows, Other };
enum class Arch : uint8_t { Arm64, X64, Other };
enum class PackageKind : uint8_t { Dmg, AppZip, AppImage, Deb, TarGz, Other };

struct ReleaseFile {
  Platform platform = Platform::Other;
  Arch arch = Arch::Other;
  std::optional<PackageKind> kind;  // the application's manifest only
  std::string name;
  uint64_t size = 0;
  std::string sha256;
  std::string url;
  bool operator==(const ReleaseFile&) const = default;
};

struct Manifest {
  std::string version;  // as written
  std::vector<ReleaseFile> files;
};

inline constexpr std::string_view kAppDownloadPrefix = "/connect/download";
inline constexpr std::string_view kDaemonDownloadPrefix = "/connect/download/daemon";

// The document as the application's manifest (`with_kind`: every file names its package kind)
// or the daemon's. Failures read "the update manifest is malformed (…)".
zarn::Result<Manifest> read_manifest(std::string_view bytes, bool with_kind);

// The release's version, once it parses and every file passes: a plain file name, its
// address exactly origin + prefix + "/" + version + "/" + name, a lower-case hex SHA-256.
zarn::Result<SemVer> check_manifest(const Manifest& manifest, std::string_view origin,
                                    std::string_view download_prefix);

// Whether the release orders after the current version. Build metadata decides nothing: a
// release that differs only by it is the same release, or every pass would fetch it again.
bool is_newer(const SemVer& release, const SemVer& current);

// The application's AppImage for this computer when it runs from one; otherwise, or when the
// release has none, the download page.
struct ManualDownload {
  bool operator==(const ManualDownload&) const = default;
};
std::variant<ReleaseFile, ManualDownload> choose_app_file(
    const std::vector<ReleaseFile>& files, const std::optional<std::filesystem::path>& appimage);
// The daemon program for this computer, if the release has one.
std::optional<ReleaseFile> choose_daemon_file(const std::vector<ReleaseFile>& files);

}  // namespace vantorell
