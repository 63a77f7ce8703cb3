#pragma once
// Release manifests are signed with Ed25519; the signature is a separate file of standard
// base64 beside the manifest. Both the key and the signatures are read in the strict form of
// base64: standard alphabet, padding exactly where the standard puts it, nothing else.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorell {

using ManifestKey = std::array<uint8_t, 32>;

// The key of the text (white space around it trimmed), or none when the text is not 32 bytes
// of strict base64 or not a usable Ed25519 public key (off the curve, or of small order, which
// would let anyone sign).
std::optional<ManifestKey> decode_manifest_key(std::string_view text);

// Whether `signature` (base64, one trailing "\n", "\r\n" or "\r" allowed) is the key's
// signature over exactly these manifest bytes.
bool verify_manifest_signature(const ManifestKey& key, std::string_view manifest,
                               std::string_view signature);

inline constexpr const char* kBadSignatureText = "the update manifest's signature doesn't verify";

}  // namespace vantorell
