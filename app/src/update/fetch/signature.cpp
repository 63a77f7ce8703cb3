/*
 * Decodes base64 text into an Ed25519 key or signature with libsodium and checks a manifest
 * against it. Both entry points make sure the library is initialised, then go through one strict
 * decoder and compare the decoded length. Failures come back as an empty value or false.
 */
#include "app/src/update/fetch/signature.h"

#include <sodium.h>

#include <string>
#include <vector>

#include "zarn-base/src/unicode_text.h"

namespace vantorell {
namespace {

bool sodium_ready() {
  // sodium_init gives 1 when already initialised, so only a negative result is a failure. It is
  // tried once and the answer kept.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard base64: no white space, padding where the standard requires it.
std::optional<std::vector<uint8_t>> strict_base64(std::string_view text, size_t max_bytes) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out(max_bytes);
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character and still succeeds, so end has
  // to be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace

std::optional<ManifestKey> decode_manifest_key(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  std::string_view trimmed = zarn::trim_white_space(text);
  // Room for more than a key, so that a longer text fails as too long, not as undecodable.
  auto bytes = strict_base64(trimmed, 64);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  ManifestKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  if (!crypto_core_ed25519_is_valid_point(key.data())) return std::nullopt;
  return key;
}

bool verify_manifest_signature(const ManifestKey& key, std::string_view manifest,
                               std::string_view signature) {
  if (!sodium_ready()) return false;
  // The order matters: with "\r\n" the "\n" has to go first to expose the "\r".
  if (!signature.empty() && signature.back() == '\n') signature.remove_suffix(1);
  if (!signature.empty() && signature.back() == '\r') signature.remove_suffix(1);
  auto bytes = strict_base64(signature, 128);
  if (!bytes || bytes->size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(bytes->data(),
                                     reinterpret_cast<const unsigned char*>(manifest.data()),
                                     manifest.size(), key.data()) == 0;
}

}  // namespace vantorell
