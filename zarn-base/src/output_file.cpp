/*
 * Makes folders and writes files through a buffer, keeping the first error as text in failure_.
 * Bytes pass from write through buffer_ to write_out, which stops once failure_ is set; flush and
 * finish empty the buffer and report that text. fd_ is -1 once the file is closed or moved away,
 * and from then on writes are dropped and the destructor has nothing to close.
 */
#include "zarn-base/src/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "zarn-base/src/os_error.h"

namespace zarn {
namespace {

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::string nul_failure(const std::string& path) {
  return path + ": " + std::string(kNulInPathText);
}

// mkdir -p, component by component, so a failure names its own cause.
int make_folders(const std::string& dir) {
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  size_t end = dir.size();
  while (end > 1 && dir[end - 1] == '/') --end;
  // For "a/b//" end drops to 3, the search starts at index 2 and finds the slash at 1, so the
  // parent is "a".
  const size_t slash = dir.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    if (int err = make_folders(dir.substr(0, slash)); err != 0) return err;
  }
  // Another process may have made the folder since the stat, which counts as success.
  if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  return errno;
}

}  // namespace

std::string path_error_text(const std::string& path, int err) {
  return path + ": " + os_error_text(err);
}

Status create_folders(const std::string& dir) {
  if (has_nul(dir)) return error(nul_failure(dir));
  if (int err = make_folders(dir); err != 0) return error(path_error_text(dir, err));
  return {};
}

Status create_parent_folders(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return create_folders(path.substr(0, slash));
}

Result<OutputFile> OutputFile::create(std::string path) {
  if (has_nul(path)) return error(nul_failure(path));
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return error(path_error_text(path, errno));
  return OutputFile(std::move(path), fd);
}

Result<OutputFile> OutputFile::create_in_folders(std::string path) {
  (void)create_parent_folders(path);
  return create(std::move(path));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      failure_(std::move(other.failure_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // The old file is flushed and closed first, or its descriptor and buffered bytes would be lost;
  // a failure in doing so is not reported.
  if (this != &other) {
    (void)finish();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

OutputFile::~OutputFile() { (void)finish(); }

void OutputFile::fail(int err) {
  if (failure_.empty()) failure_ = path_error_text(path_, err);
}

void OutputFile::write_out(const char* at, size_t n) {
  while (n > 0 && failure_.empty()) {
    const ssize_t w = ::write(fd_, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(errno);
    at += w;
    n -= static_cast<size_t>(w);
  }
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || !failure_.empty()) return;
  if (buffer_.size() + bytes.size() <= kOutputBufferBytes) {
    buffer_.append(bytes);
    return;
  }
  // With 8000 bytes held, 500 more would pass 8192, so the 8000 go out first to keep the order and
  // the 500 start a new buffer; a block of 8192 or more skips the buffer.
  write_out(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (bytes.size() >= kOutputBufferBytes)
    write_out(bytes.data(), bytes.size());
  else
    buffer_.append(bytes);
}

Status OutputFile::flush() {
  if (fd_ >= 0 && !buffer_.empty()) {
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  if (!failure_.empty()) return error(failure_);
  return {};
}

Status OutputFile::finish() {
  if (fd_ < 0) {
    if (!failure_.empty()) return error(failure_);
    return {};
  }
  (void)flush();
  // fd_ is cleared before the close, so a second finish cannot close the same number again. On
  // Linux an interrupted close has still released the descriptor, so EINTR is neither retried nor
  // reported.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(errno);
  if (!failure_.empty()) return error(failure_);
  return {};
}

}  // namespace zarn
