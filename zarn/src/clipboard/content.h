#pragma once
// What goes onto or comes off the clipboard: plain text with the other formats beside it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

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
};

}  // namespace zarn
