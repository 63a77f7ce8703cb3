#pragma once
// Fetching a release manifest with its detached signature. The last verified pair is kept
// with its ETag so that an unchanged manifest costs one conditional request; only a pair whose
// signature verified is ever kept, so a momentary mismatch between the two files (a cache that
// has one and not yet the other) is asked for again in full on the next pass.
#include <optional>
#include <string>

#include "app/src/update/fetch/client.h"
#include "app/src/update/fetch/signature.h"

namespace vantorell {

inline constexpr uint64_t kManifestLimit = 262144;
inline constexpr uint64_t kSignatureLimit = 1024;

struct ManifestCache {
  std::string body;
  std::string signature;
  std::optional<std::string> etag;
};

struct ManifestPair {
  std::string body;
  std::string signature;
  std::optional<std::string> etag;  // of the manifest's answer
};

// The manifest and its signature: the cached pair when the site says the manifest has not
// changed (no signature request then), else both fetched. The cache is not touched.
zarn::Result<ManifestPair> fetch_manifest_pair(const UpdateClient& client,
                                               const ManifestCache& cache,
                                               const std::string& manifest_url,
                                               const std::string& signature_url);

// The manifest bytes at `manifest_url` (signature at the same address + ".sig") once their
// signature verifies; the verified pair then replaces the cache.
zarn::Result<std::string> fetch_signed_manifest(const UpdateClient& client, ManifestCache& cache,
                                                const ManifestKey& key,
                                                const std::string& manifest_url);

}  // namespace vantorell
