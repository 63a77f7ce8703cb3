/*
 * Wraps font bytes in shared blobs, each stamped with a fresh id. Bytes already in memory are
 * merely pointed at, while a file is checked, mapped read-only and unmapped when the last holder
 * drops the blob.
 */
#include "text_engine/src/fonts/blob.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace text_engine {

namespace {
std::atomic<uint64_t> g_blob_counter{0};
}

BlobData::~BlobData() {
  if (mapping) munmap(mapping, mapping_len);
}

uint64_t next_blob_id() { return g_blob_counter.fetch_add(1, std::memory_order_relaxed); }

FontBlob blob_from_static(std::span<const uint8_t> bytes) {
  auto b = std::make_shared<BlobData>();
  b->id = next_blob_id();
  b->bytes = bytes;
  return b;
}

zarn::Result<FontBlob> blob_from_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zarn::error("could not open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return zarn::error(path + " is not a regular file");
  }
  // mmap refuses a length of zero, so an empty file is caught here with a message of its own.
  if (st.st_size <= 0) {
    close(fd);
    return zarn::error(path + " is empty");
  }
  size_t len = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved first because close may overwrite errno. The mapping outlives the descriptor, which can
  // be closed on both paths.
  int err = errno;
  close(fd);
  if (p == MAP_FAILED) return zarn::error("could not map " + path + ": " + std::strerror(err));
  auto b = std::make_shared<BlobData>();
  b->id = next_blob_id();
  b->mapping = p;
  b->mapping_len = len;
  b->bytes = {static_cast<const uint8_t*>(p), len};
  return FontBlob(std::move(b));
}

}  // namespace text_engine
