#include "app/src/update/gunzip.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

namespace vantorell {
namespace {

ssize_t read_some(int fd, unsigned char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

bool write_all(int fd, const unsigned char* buf, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, buf, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    buf += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool gunzip_file(int in, int out, uint64_t max_out) {
  z_stream z{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream, nothing else.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  std::vector<unsigned char> input(64 * 1024), output(64 * 1024);
  uint64_t total = 0;
  int rc = Z_OK;
  bool output_full = false;  // output may be pending even with all input taken
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && !output_full) {
      ssize_t n = read_some(in, input.data(), input.size());
      if (n <= 0) break;  // a read error, or the stream ended before its trailer
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible without more input.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    output_full = z.avail_out == 0;
    size_t produced = output.size() - z.avail_out;
    total += produced;
    if (total > max_out || !write_all(out, output.data(), produced)) break;
  }
  inflateEnd(&z);
  // One member: what follows it is not read.
  return rc == Z_STREAM_END && total <= max_out;
}

}  // namespace vantorell
