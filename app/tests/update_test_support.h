#pragma once
// The updater's tests: a signing key made at test time, the site on a loopback server with
// signed manifests and release files, and the reports an updater sends.
#include <sodium.h>
#include <zlib.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/src/update/updater.h"
#include "app/tests/daemon_test_support.h"
#include "app/tests/loopback_http.h"

namespace vantorell {

// Statuses in failure messages.
inline void PrintTo(const UpdateStatus& s, std::ostream* os) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, UpdateStatus::Checking>) *os << "Checking";
        if constexpr (std::is_same_v<V, UpdateStatus::Current>) *os << "Current";
        if constexpr (std::is_same_v<V, UpdateStatus::Downloading>)
          *os << "Downloading " << v.version;
        if constexpr (std::is_same_v<V, UpdateStatus::Staged>) *os << "Staged " << v.version;
        if constexpr (std::is_same_v<V, UpdateStatus::ManualDownload>)
          *os << "ManualDownload " << v.version << " " << v.page;
        if constexpr (std::is_same_v<V, UpdateStatus::CheckFailed>)
          *os << "CheckFailed " << v.message;
        if constexpr (std::is_same_v<V, UpdateStatus::JustUpdated>)
          *os << "JustUpdated " << v.version << " " << v.daemon_kept;
      },
      s.v);
}

}  // namespace vantorell

namespace vantorell_test {

// A key pair of this test run only; its public half reaches the updater as a parameter.
struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  TestKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
  }
  static std::string base64(const unsigned char* bytes, size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }
  std::string key_text() const { return base64(pk, sizeof pk) + "\n"; }
  vantorell::ManifestKey key() const {
    vantorell::ManifestKey k;
    std::copy(pk, pk + sizeof pk, k.begin());
    return k;
  }
  // The signature file's text: base64 and a line feed, as the site writes it.
  std::string sign(const std::string& bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size(), sk);
    return base64(sig, sizeof sig) + "\n";
  }
};

inline std::string sha256_hex(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) out += {hex[b >> 4], hex[b & 15]};
  return out;
}

inline std::string gzip(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One file of a release as the manifest lists it.
struct Listed {
  std::string name;
  std::string bytes;
  std::string platform = "linux";
  std::string arch = "x64";
  std::string kind = "appimage";  // empty: no kind member (the daemon's manifest)
};

// The site: manifests signed with the test key, release files at the addresses they name;
// over https when given a certificate, which the updater then trusts through its CA file.
struct TestSite {
  std::optional<LoopbackTls> tls;
  TempDir ca_dir;
  LoopbackHttp http;
  TestKey key;

  TestSite() = default;
  explicit TestSite(LoopbackTls certificate) : tls(std::move(certificate)), http("127.0.0.1", tls) {
    write_file(ca_file(), tls->cert_pem);
  }
  fs::path ca_file() const { return ca_dir / "site.pem"; }
  std::string origin() const { return http.origin(); }
  vantorell::UpdaterConfig config() const {
    return vantorell::UpdaterConfig{http.origin(), key.key_text(),
                                    tls ? std::optional(ca_file()) : std::nullopt};
  }

  std::string file_url(const std::string& prefix, const std::string& version,
                       const std::string& name) const {
    return origin() + prefix + "/" + version + "/" + name;
  }
  // The manifest's text for the files; their routes are set too.
  std::string manifest(const std::string& prefix, const std::string& version,
                       const std::vector<Listed>& files) {
    std::string out = "{\"version\":\"" + version + "\",\"files\":[";
    for (size_t i = 0; i < files.size(); ++i) {
      const Listed& f = files[i];
      std::string url = file_url(prefix, version, f.name);
      out += i ? "," : "";
      out += "{\"platform\":\"" + f.platform + "\",\"arch\":\"" + f.arch + "\",";
      if (!f.kind.empty()) out += "\"kind\":\"" + f.kind + "\",";
      out += "\"name\":\"" + f.name + "\",\"size\":" + std::to_string(f.bytes.size()) +
             ",\"sha256\":\"" + sha256_hex(f.bytes) + "\",\"url\":\"" + url + "\"}";
      http.route(url.substr(origin().size()), HttpRoute{200, f.bytes, {}, {}, {}});
    }
    return out + "]}";
  }
  // Serves `text` at <prefix>/latest.json with its signature (or the one given).
  void publish(const std::string& prefix, const std::string& text,
               std::optional<std::string> signature = {}, std::optional<std::string> etag = {}) {
    http.route(prefix + "/latest.json", HttpRoute{200, text, etag, {}, {}});
    http.route(prefix + "/latest.json.sig",
               HttpRoute{200, signature.value_or(key.sign(text)), {}, {}, {}});
  }
};

// Every report an updater sent, in order.
struct Reports {
  std::mutex mu;
  std::vector<vantorell::UpdateReport> seen;
  vantorell::UpdateReporter reporter() {
    return [this](vantorell::UpdateReport r) {
      std::lock_guard lock(mu);
      seen.push_back(std::move(r));
    };
  }
  std::vector<vantorell::UpdateReport> take() {
    std::lock_guard lock(mu);
    return std::exchange(seen, {});
  }
  // Only the application's statuses.
  std::vector<vantorell::UpdateStatus> take_app() {
    std::vector<vantorell::UpdateStatus> out;
    for (auto& r : take())
      if (auto* a = std::get_if<vantorell::UpdateReport::App>(&r.v)) out.push_back(a->status);
    return out;
  }
};

}  // namespace vantorell_test
