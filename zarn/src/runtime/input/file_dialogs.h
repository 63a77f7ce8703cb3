#pragma once
// File dialogs handlers ask for: each request gets the runtime's next id and its callback waits
// for the answer, which comes back as a queued `FileDialogResult`. A window shows one dialog at
// a time; a second request, or one from an overlay, is answered at once with an error. A window
// that goes away answers what still waits with Cancel, so that no callback waits forever.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/runtime/records/file_dialog.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct Cx;
struct TurnEffects;

enum class FileDialogMode : uint8_t { Open = 0, Save = 1, Folder = 2 };

// One filter the dialog offers; "png", ".png" and "*.png" mean the same, and "*" or an empty
// extension matches every file. An empty name is made from the patterns.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;
  std::vector<FileFilter> filters;        // not offered for Folder
  std::optional<std::string> directory;   // the folder it starts in, as file-system bytes
  std::optional<std::string> file_name;   // the proposed name; Save only
};

using FileDialogCallback = std::function<void(Cx&, const FileDialogAnswer&)>;

// What a handler leaves in its effects; the callback runs once with the answer.
struct FileDialogCall {
  FileDialogRequest request;
  FileDialogCallback callback;
};

inline constexpr uint8_t kFileDialogNone = 0;
inline constexpr uint8_t kFileDialogPending = 1;  // stored, waiting for the host
inline constexpr uint8_t kFileDialogOpen = 2;     // the host showed it

struct FileDialogs {
  uint64_t counter = 0;  // ids start at 1 and are never reused
  std::vector<std::pair<uint64_t, FileDialogCallback>> waiting;  // in request order
  uint8_t state = kFileDialogNone;
  std::optional<std::pair<uint64_t, FileDialogRequest>> stored;
  bool overlay = false;  // the runtime drives an overlay window, which can't show dialogs
};

inline constexpr int kFileDialogFlushPasses = 64;

// Takes the effects' dialog requests: ids, waiting callbacks, the stored request, refusals.
void file_dialog_requests_take(const InputView& iv, TurnEffects& effects);

// A pending request for the desktop: the slot becomes Open and the copy goes out; nothing for
// an empty or already open slot.
std::optional<std::pair<uint64_t, FileDialogRequest>> file_dialog_take_pending(const InputView& iv);

// The window is hidden when a dialog would start: its handler hears so at once, with an error,
// instead of waiting until the window shows again. True when one was answered.
bool file_dialog_refuse_hidden(const InputView& iv);

// Runs the callback waiting for `id` with the answer; false when none waits.
bool file_dialog_result(const InputView& iv, uint64_t id, const FileDialogAnswer& answer, Cx& cx);

// The window is closed or hidden: the stored request and every queued answer reach their
// callbacks now, each once; callbacks that keep asking are answered Cancel up to the pass limit.
void file_dialogs_flush_closed(const InputView& iv);

}  // namespace zarn
