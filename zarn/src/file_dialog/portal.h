#pragma once
// One file dialog shown by the desktop portal's FileChooser on a "zarn-file-dialog" thread of
// its own, and the user's choice as a local path. The host holds the job beside its window and
// polls it when woken; dropping the job tells the worker, which closes the dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/input/file_dialogs.h"

namespace zarn {

// The dialog's answer from the portal's response code and its "uris": cancelled for 1, 2 or no
// URI; only the first URI counts, and only a local one, percent-decoded. A decoded NUL byte is an
// error, not a path cut short.
FileDialogAnswer file_uri_to_path(uint32_t code, const std::vector<std::string>& uris);

// A request's filters as the portal takes them: each extension a "*.ext" glob ("*" for every
// file), a filter without extensions left out, an unnamed one named after its patterns.
struct PortalFilter {
  std::string name;
  std::vector<std::string> patterns;
};
std::vector<PortalFilter> file_filter_patterns(const std::vector<FileFilter>& filters);

// The X11 id of the application's window that last gained the focus (0: none, and always on
// Wayland); dialogs are shown over it.
void portal_parent_window_focus(uint32_t window, bool focused);
// "x11:3a00007", or empty without a window.
std::string portal_parent_window_text();

struct FileDialogJobState;

class FileDialogJob {
 public:
  // `wake` is called from the worker once the answer is there.
  static std::unique_ptr<FileDialogJob> start(const FileDialogRequest& request, std::string parent_window,
                                              std::function<void()> wake);
  FileDialogJob(const FileDialogJob&) = delete;
  FileDialogJob& operator=(const FileDialogJob&) = delete;
  ~FileDialogJob();
  // The answer once it came; each job answers once.
  std::optional<FileDialogAnswer> poll();

  explicit FileDialogJob(std::shared_ptr<FileDialogJobState> s) : s_(std::move(s)) {}

 private:
  std::shared_ptr<FileDialogJobState> s_;
};

}  // namespace zarn
