#pragma once
// The public half of the product's release signing key, 32 bytes of Ed25519 in standard
// base64. Manifests are trusted only when this key signed them; tests sign with a key of
// their own made at test time and hand it to the updater as a parameter, never through here.
#include <string_view>

namespace vantorell {

inline constexpr std::string_view kReleaseKey = "KJFTCe34bkpon926VcH7PG7rFiE7mD+XyZ+h9TT2lOg=\n";

}  // namespace vantorell
