// The updater's local work on a release: the SHA-256 check of a downloaded file, unpacking a
// gzip-compressed daemon program, and the signature check of a manifest at its size limit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/src/update/fetch/download.h"
#include "app/src/update/fetch/signature.h"
#include "app/src/update/gunzip.h"

namespace {

namespace fs = std::filesystem;

// 32 MiB, or 33,554,432 bytes: 8192 blocks of 4096, which release_bytes fills half with each kind
// of data.
constexpr size_t kFileBytes = size_t{32} << 20;

// Half random, half runs: compresses about as well as a program does.
std::string release_bytes() {
  std::string bytes(kFileBytes, '\0');
  // The fixed seed gives the same bytes on each run, so figures from different runs are for equal
  // work.
  std::mt19937 rng(7);
  // Blocks alternate by the parity of i / 4096: bytes 0 to 4095 are all 0, 4096 to 8191 are
  // random, 8192 to 12287 are all 2.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = (i / 4096) % 2 ? static_cast<char>(rng()) : static_cast<char>(i / 4096);
  return bytes;
}

// Owns a fresh directory and removes it with its contents when the benchmark returns, early or
// not.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "vz-bench-update-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs the writable string t and not a
    // temporary's text.
    dir = mkdtemp(t.data());
  }
  ~Scratch() { fs::remove_all(dir); }
};

std::string sha256_hex(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out;
  // High half first: 0xa3 becomes "a3". The 32 bytes give 64 lowercase digits.
  for (unsigned char b : d) out += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
  return out;
}

void BM_VerifyDownload(benchmark::State& state) {
  if (sodium_init() < 0) std::abort();
  Scratch scratch;
  std::string bytes = release_bytes();
  fs::path file = scratch.dir / "x.AppImage";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the timed loop reads it.
  std::ofstream(file, std::ios::binary) << bytes;
  vantorell::ReleaseFile entry;
  entry.name = "x.AppImage";
  // Size and digest both come from the bytes just written, so the entry matches the file and a
  // refusal is an error.
  entry.size = bytes.size();
  entry.sha256 = sha256_hex(bytes);
  for (auto _ : state)
    if (!vantorell::verify_download(file, entry)) state.SkipWithError("does not verify");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_VerifyDownload)->Unit(benchmark::kMillisecond);

void BM_GunzipDaemonProgram(benchmark::State& state) {
  Scratch scratch;
  std::string bytes = release_bytes();
  // compressBound allows for zlib's own small wrapper; the extra 64 bytes cover gzip's longer
  // header and trailer, so a single deflate call with Z_FINISH has room to complete.
  uLongf packed_len = compressBound(bytes.size()) + 64;
  std::string packed(packed_len, '\0');
  z_stream z{};
  // Adding 16 to the window bits makes deflate write a gzip wrapper in place of the zlib one.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  // Cuts the worst-case buffer to the bytes produced; otherwise its unused zeros would follow the
  // stream into the file.
  packed.resize(z.total_out);
  deflateEnd(&z);
  fs::path gz = scratch.dir / "vantorell.gz", out = scratch.dir / "vantorell";
  std::ofstream(gz, std::ios::binary) << packed;
  for (auto _ : state) {
    // Both are opened anew in each pass: the input starts at offset 0 again and O_TRUNC empties
    // the last output. The time therefore includes opening and closing.
    int in = ::open(gz.c_str(), O_RDONLY),
        to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!vantorell::gunzip_file(in, to, uint64_t{512} << 20)) state.SkipWithError("bad stream");
    ::close(in);
    ::close(to);
  }
  // The rate counts unpacked bytes, not the smaller number read from the gzip file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_GunzipDaemonProgram)->Unit(benchmark::kMillisecond);

void BM_VerifyManifestSignature(benchmark::State& state) {
  if (sodium_init() < 0) std::abort();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string manifest(262144, 'm');
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()),
                       manifest.size(), sk);
  // The length includes the terminating NUL: a 64-byte signature takes 88 characters plus 1, so
  // 89. The resize to 88 below drops the NUL, which would otherwise stand inside the text before
  // the newline.
  std::string text(sodium_base64_encoded_len(sizeof sig, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  vantorell::ManifestKey key;
  std::copy(pk, pk + sizeof pk, key.begin());
  for (auto _ : state)
    benchmark::DoNotOptimize(vantorell::verify_manifest_signature(key, manifest, text + "\n"));
}
BENCHMARK(BM_VerifyManifestSignature)->Unit(benchmark::kMicrosecond);

}  // namespace
