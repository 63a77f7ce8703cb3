#pragma once
// Downloading one release file into a folder of the updates cache: the file lands in a
// subfolder named by its SHA-256, so a verified download is found again and never fetched
// twice, and folders of other releases are cleared away when a new download starts.
#include <filesystem>

#include "app/src/update/fetch/client.h"
#include "app/src/update/manifest.h"

namespace vantorell {

// The path of the verified file: <dir>/<sha256>/<name>.
zarn::Result<std::filesystem::path> download_update_file(const UpdateClient& client,
                                                         const ReleaseFile& file,
                                                         const std::filesystem::path& dir);

// The file's length and SHA-256 against the manifest's.
zarn::Status verify_download(const std::filesystem::path& path, const ReleaseFile& file);

}  // namespace vantorell
