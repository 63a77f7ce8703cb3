/*
 * Finds faces and tables inside the bytes of a font file, either a single font or a collection.
 * locate_face turns a face index into the offset of its table directory, which find_table and
 * units_per_em then take as dir. Offsets and lengths come from the file, so they are checked
 * against its size before use.
 */
#include "text_engine/src/fonts/sfnt.h"

#include <algorithm>

namespace text_engine {

namespace {
bool single_font_tag(uint32_t t) { return t == 0x00010000u || t == tag('t', 'r', 'u', 'e') || t == tag('O', 'T', 'T', 'O'); }
}  // namespace

std::optional<uint32_t> locate_face(std::span<const uint8_t> data, uint32_t index) {
  if (data.size() < 4) return std::nullopt;
  uint32_t first = read_u32(data, 0);
  uint32_t off = 0;
  if (single_font_tag(first)) {
    if (index != 0) return std::nullopt;
  } else if (first == tag('t', 't', 'c', 'f')) {
    if (data.size() < 12) return std::nullopt;
    uint32_t count = read_u32(data, 8);
    if (index >= count) return std::nullopt;
    // Computed in 64 bits so a huge index cannot wrap. Index 2 reads its offset at byte 20 and
    // needs 24 bytes of data.
    uint64_t at = 12 + 4 * uint64_t(index);
    if (at + 4 > data.size()) return std::nullopt;
    off = read_u32(data, size_t(at));
  } else {
    return std::nullopt;
  }
  if (uint64_t(off) + 4 > data.size()) return std::nullopt;
  // The offset must lead to a single font, so a collection inside a collection is refused.
  if (!single_font_tag(read_u32(data, off))) return std::nullopt;
  return off;
}

uint32_t face_count(std::span<const uint8_t> data) {
  if (data.size() < 4) return 0;
  uint32_t first = read_u32(data, 0);
  if (single_font_tag(first)) return 1;
  if (first != tag('t', 't', 'c', 'f') || data.size() < 12) return 0;
  // Each face needs a 4-byte offset after the header: a count the file cannot hold is bounded
  // by what it can.
  uint64_t room = (data.size() - 12) / 4;
  return uint32_t(std::min<uint64_t>(read_u32(data, 8), room));
}

std::optional<std::span<const uint8_t>> find_table(std::span<const uint8_t> data, uint32_t dir, uint32_t table_tag) {
  if (uint64_t(dir) + 12 > data.size()) return std::nullopt;
  uint32_t n = read_u16(data, dir + 4);
  uint32_t lo = 0, hi = n;
  // The binary search relies on records sorted by ascending tag; in an unsorted directory a table
  // that is present may be missed.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint64_t rec = uint64_t(dir) + 12 + 16 * uint64_t(mid);
    if (rec + 16 > data.size()) return std::nullopt;
    uint32_t t = read_u32(data, size_t(rec));
    if (t == table_tag) {
      uint64_t off = read_u32(data, size_t(rec + 8));
      uint64_t len = read_u32(data, size_t(rec + 12));
      // Table offsets count from the start of the file, not from dir. The sum of two 32-bit values
      // cannot wrap in 64 bits.
      if (off + len > data.size()) return std::nullopt;
      return data.subspan(size_t(off), size_t(len));
    }
    if (t < table_tag) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

uint16_t units_per_em(std::span<const uint8_t> data, uint32_t dir) {
  auto head = find_table(data, dir, tag('h', 'e', 'a', 'd'));
  // 0 means the table is absent or too short, so a caller must test for it before dividing.
  if (!head || head->size() < 54) return 0;
  return read_u16(*head, 18);
}

}  // namespace text_engine
