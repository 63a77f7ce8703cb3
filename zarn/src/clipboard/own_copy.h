#pragma once
// The pills of the program's last copy that carried any, so that a paste of exactly that content
// is known as its own and keeps its pills; a paste from anywhere else loses them. Only a keyed
// hash of the copied text is kept, never the text. Each clipboard keeps one, on its own thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/clipboard/content.h"

namespace zarn {

struct CopiedPill {
  uint64_t start = 0, end = 0;  // bytes of the text the HTML reads as
  std::string label;            // the pill's data
  bool operator==(const CopiedPill&) const = default;
};

struct LastCopyPills {
  std::vector<CopiedPill> pills;
  uint64_t text_hash = 0;
};

struct OwnCopyMemory {
  uint64_t k0 = 0, k1 = 0;  // drawn at random when the memory is made
  std::optional<LastCopyPills> last;
};

OwnCopyMemory own_copy_memory_new();

// The pills of clipboard HTML as the paste reads it: whole, within one line.
std::vector<CopiedPill> copied_pills(std::string_view html);

// The keyed hash of a copy's text: only equality of two hashes of one memory means anything.
uint64_t own_copy_text_hash(const OwnCopyMemory& m, std::string_view text);

// After a copy went onto the clipboard: the record follows it (none without pills).
void own_copy_note_write(OwnCopyMemory& m, const ClipboardContent& written);
// After the clipboard was cleared.
void own_copy_forget(OwnCopyMemory& m);
// Whether a paste is the last copy with pills, unchanged: the same pills at the same places and
// the same plain text.
bool own_copy_recognised(const OwnCopyMemory& m, const ClipboardContent& pasted);

}  // namespace zarn
