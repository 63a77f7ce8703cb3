/*
 * Finds the AppImage that can be replaced, and puts a complete copy of a download beside it under
 * a versioned name. stage_copy writes to a partial file first and renames it, so the staged name
 * never shows a half-written program. The copy helpers pass errno values up as ints, zero meaning
 * success, and stage_copy turns them into text.
 */
#include "app/src/update/stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/src/daemon/fd.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/stale_partials.h"
#include "zarn-base/src/unicode_text.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

int copy_all(int from, int to) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // write may take fewer bytes than offered, so the rest is offered again.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
}

int copy_into_new_file(const fs::path& download, const fs::path& temp) {
  Fd in(::open(download.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  // A leftover of ours with this name goes first; anything planted after that makes the
  // exclusive create fail rather than be written through.
  ::unlink(temp.c_str());
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (out.get() < 0) return errno;
  if (int err = copy_all(in.get(), out.get())) return err;
  // The mode given at creation is cut by the umask; fchmod sets 0755 whatever that is.
  if (::fchmod(out.get(), 0755) != 0) return errno;
  // Flushed before the caller's rename, so that the final name doesn't lead to data a crash could
  // still lose.
  if (::fsync(out.get()) != 0) return errno;
  return out.close();
}

}  // namespace

std::string write_update_error_text(std::string_view why) {
  return "couldn't write the update (" + std::string(why) + ")";
}

std::optional<fs::path> replaceable_appimage() {
  const char* value = std::getenv("APPIMAGE");
  if (!value) return std::nullopt;
  fs::path path = value;
  fs::path parent = path.parent_path();
  struct stat st {};
  // Installing is a rename, which needs write permission on the folder, not on the file. A bare
  // file name has no parent and is refused.
  if (parent.empty() || ::access(parent.c_str(), W_OK) != 0) return std::nullopt;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

void remove_leftover_staged(const fs::path& appimage) {
  std::error_code ec;
  fs::directory_iterator it(appimage.parent_path(), ec), end;
  // Collected first and deleted afterwards, so the folder isn't changed while it is being walked.
  std::vector<fs::path> doomed;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // 26 is the length of kStagedPrefix. Partial files match as well, as their names start with
    // the staged name.
    if (zarn::utf8_valid(name) && name.size() >= 26 && name.rfind(kStagedPrefix, 0) == 0)
      doomed.push_back(it->path());
  }
  // As files: a folder of that name stays.
  for (const fs::path& p : doomed) ::unlink(p.c_str());
}

fs::path staged_path(const fs::path& appimage, std::string_view version) {
  return appimage.parent_path() / (std::string(kStagedPrefix) + std::string(version));
}

zarn::Status stage_copy(const fs::path& download, const fs::path& target) {
  zarn::remove_stale_partials(target.parent_path(), target.filename().string() + ".partial-");
  fs::path temp = target;
  // For version 1.4.0 and process id 4711 the name ends in "1.4.0.partial-4711".
  temp += ".partial-" + std::to_string(::getpid());
  int err = copy_into_new_file(download, temp);
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return zarn::error(write_update_error_text(zarn::os_error_text(err)));
  }
  return {};
}

}  // namespace vantorell
