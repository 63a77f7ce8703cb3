#pragma once
// Output files of the tools (traces, reports, frame logs): missing parent folders are made
// (0777 before the umask), the file is created or truncated (0666) and written through an 8 KiB
// buffer. The first failure is kept, so a file that lost bytes always says so when finished.
// Failure texts are "<path>: <system error>", the path as it was given.
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"

namespace zarn {

inline constexpr size_t kOutputBufferBytes = 8192;

// Makes the folder and its missing ancestors; a folder that exists already is fine.
Status create_folders(const std::string& dir);
// The same for the folder a file goes in; a path without one needs nothing.
Status create_parent_folders(const std::string& path);

class OutputFile {
 public:
  // Creates or truncates the file.
  static Result<OutputFile> create(std::string path);
  // Makes the missing parent folders first; one that cannot be made shows as the file's failure.
  static Result<OutputFile> create_in_folders(std::string path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Writes what is buffered and closes; a failure here is lost, so owners call finish().
  ~OutputFile();

  const std::string& path() const { return path_; }
  void write(std::string_view bytes);
  // Everything written so far reaches the file; the first failure since the start.
  Status flush();
  // Flushes and closes; later writes are dropped and later finishes repeat the outcome.
  Status finish();
  // The first failure so far, without writing what is buffered.
  Status status() const { return failure_.empty() ? Status{} : Status(error(failure_)); }

 private:
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  void write_out(const char* at, size_t n);
  void fail(int err);

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  std::string failure_;
};

// "<path>: <system error>"; a path holding a NUL byte is refused before the system sees it,
// since the system would read a shorter path.
std::string path_error_text(const std::string& path, int err);
inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

}  // namespace zarn
