#include "app/src/update/fetch/download.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/src/daemon/fd.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/remove_tree.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

zarn::Error system_error(int err) { return zarn::error(zarn::os_error_text(err)); }

// Folders of other digests go; a link to a folder goes as a link, its target stays.
void clear_other_digests(const fs::path& dir, const std::string& keep) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  std::vector<fs::path> doomed;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->path().filename() != keep && fs::is_directory(it->path(), sec))
      doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) (void)zarn::remove_tree(p);
}

zarn::Status fetch_into(const UpdateClient& client, const ReleaseFile& file,
                        const fs::path& partial) {
  Fd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  // One byte more than announced is enough to tell that the body is too long.
  uint64_t limit = file.size == UINT64_MAX ? file.size : file.size + 1;
  if (auto got = http_download(client, file.url, fd.get(), limit); !got) return got;
  if (::fsync(fd.get()) != 0) return system_error(errno);
  if (int err = fd.close(); err) return system_error(err);
  return verify_download(partial, file);
}

}  // namespace

zarn::Status verify_download(const fs::path& path, const ReleaseFile& file) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_error(errno);
  if (static_cast<uint64_t>(st.st_size) != file.size)
    return zarn::error(size_mismatch_text(st.st_size, file.size));
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_error(errno);
  if (sodium_init() < 0) return zarn::error("SHA-256 isn't available");
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::vector<unsigned char> block(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) break;
    crypto_hash_sha256_update(&hash, block.data(), static_cast<unsigned long long>(n));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 15]);
  }
  if (text != file.sha256) return zarn::error(kHashMismatchText);
  return {};
}

zarn::Result<fs::path> download_update_file(const UpdateClient& client, const ReleaseFile& file,
                                            const fs::path& dir) {
  clear_other_digests(dir, file.sha256);
  fs::path folder = dir / file.sha256;
  fs::path final_path = folder / file.name;
  if (verify_download(final_path, file)) return final_path;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return system_error(ec.value());
  fs::path partial = folder / (file.name + ".partial");
  if (auto got = fetch_into(client, file, partial); !got) {
    ::unlink(partial.c_str());
    return zarn::error(got.error());
  }
  if (::rename(partial.c_str(), final_path.c_str()) != 0) return system_error(errno);
  return final_path;
}

}  // namespace vantorell
