/*
 * Gets a manifest and its detached signature, from the site or from the cache, and hands out the
 * bytes only after the key has verified them. The cache is written after that check, so a failure
 * at any step leaves the earlier pair and its ETag in place.
 */
#include "app/src/update/fetch/manifest_fetch.h"

namespace vantorell {

zarn::Result<ManifestPair> fetch_manifest_pair(const UpdateClient& client,
                                               const ManifestCache& cache,
                                               const std::string& manifest_url,
                                               const std::string& signature_url) {
  // An ETag is sent only with a body to fall back on; otherwise a not-modified answer would yield
  // an empty manifest.
  std::optional<std::string> etag = cache.body.empty() ? std::nullopt : cache.etag;
  auto manifest = http_get_conditional(client, manifest_url, kManifestLimit, etag);
  if (!manifest) return zarn::error(manifest.error());
  if (manifest->not_modified) return ManifestPair{cache.body, cache.signature, cache.etag};
  auto signature = http_get_conditional(client, signature_url, kSignatureLimit, std::nullopt);
  if (!signature) return zarn::error(signature.error());
  return ManifestPair{std::move(manifest->body), std::move(signature->body),
                      std::move(manifest->etag)};
}

zarn::Result<std::string> fetch_signed_manifest(const UpdateClient& client, ManifestCache& cache,
                                                const ManifestKey& key,
                                                const std::string& manifest_url) {
  auto pair = fetch_manifest_pair(client, cache, manifest_url, manifest_url + ".sig");
  if (!pair) return zarn::error(pair.error());
  // A cached pair passes through here again too, so it must verify under the key given now.
  if (!verify_manifest_signature(key, pair->body, pair->signature))
    return zarn::error(kBadSignatureText);
  cache = ManifestCache{pair->body, std::move(pair->signature), std::move(pair->etag)};
  return std::move(pair->body);
}

}  // namespace vantorell
