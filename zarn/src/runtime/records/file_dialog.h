#pragma once
// The answer a file dialog gives the handler that asked for it.
#include <string>
#include <variant>

namespace zarn {

namespace file_dialog_answer {
struct Cancel {};  // the user closed the dialog, or the request was dropped
struct Error {
  std::string text;
};
struct Path {
  std::string path;  // the chosen file's local path
};
}  // namespace file_dialog_answer

using FileDialogAnswer = std::variant<file_dialog_answer::Cancel, file_dialog_answer::Error, file_dialog_answer::Path>;

}  // namespace zarn
