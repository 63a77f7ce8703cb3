#pragma once
// What goes onto or comes off the clipboard: plain text with the other formats beside it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct CopyResponder;  // clipboard/ownership.h

struct ClipboardContent {
  std::string text;
  std::vector<std::string> files;  // file-system paths
  std::optional<std::string> html;
  std::optional<std::string> rtf;
  std::optional<std::vector<uint8_t>> png;
  uint8_t flag = 0;  // handed unchanged to the field's rich paste
};

struct ClipboardWrite {
  ClipboardContent content;
  // The host tells back under this number when the write happened; a clear of the same turn
  // cancels only such writes.
  std::optional<int32_t> request_number;
  std::shared_ptr<void> attachment;
  // Present: a sensitive copy of the text alone, kept out of clipboard managers' history and
  // taken off the clipboard after this long if it is still there.
  std::optional<std::chrono::nanoseconds> clear_after;
  // Carries the copy's status to the clipboard; its writer watches the status.
  std::shared_ptr<CopyResponder> responder;
};

}  // namespace zarn
