/*
 * Reads the drag selection's URI list over a separate X connection, which closes on return, and
 * turns each usable line into a local path.
 */
#include "zarn/src/window/x11_drag_paths.h"

#include <memory>
#include <optional>
#include <variant>

#include "zarn/src/clipboard/x11_selection.h"
#include "zarn/src/file_dialog/portal.h"

namespace zarn {

std::vector<std::string> uri_list_paths(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t end = list.find_first_of("\r\n");
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    FileDialogAnswer a = file_uri_to_path(0, {std::string(line)});
    // Any answer other than a path drops that line and keeps the rest.
    if (auto* p = std::get_if<file_dialog_answer::Path>(&a)) out.push_back(std::move(p->path));
  }
  return out;
}

std::vector<std::string> x11_drag_paths(std::chrono::milliseconds limit) {
  std::unique_ptr<X11Selection> x = X11Selection::open();
  if (!x) return {};
  std::optional<std::string> list = x->read_selection("XdndSelection", "text/uri-list", limit);
  return list ? uri_list_paths(*list) : std::vector<std::string>{};
}

}  // namespace zarn
