#pragma once
// Bounds-checked reading of OpenType font files: faces inside collections, table lookup,
// big-endian values. A damaged file gives absent values, never a read past the data.
#include <cstdint>
#include <optional>
#include <span>

namespace text_engine {

constexpr uint32_t tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}

// Big-endian reads; out-of-range reads give 0. Callers check lengths where the format demands it.
inline uint16_t read_u16(std::span<const uint8_t> d, size_t off) {
  if (off > d.size() || d.size() - off < 2) return 0;
  return uint16_t((d[off] << 8) | d[off + 1]);
}
inline int16_t read_i16(std::span<const uint8_t> d, size_t off) { return int16_t(read_u16(d, off)); }
inline uint32_t read_u32(std::span<const uint8_t> d, size_t off) {
  if (off > d.size() || d.size() - off < 4) return 0;
  return (uint32_t(d[off]) << 24) | (uint32_t(d[off + 1]) << 16) | (uint32_t(d[off + 2]) << 8) | d[off + 3];
}
inline int32_t read_i32(std::span<const uint8_t> d, size_t off) { return int32_t(read_u32(d, off)); }
inline float read_fixed(std::span<const uint8_t> d, size_t off) { return float(read_i32(d, off)) / 65536.0f; }

// The offset of face `index`'s table directory: a single font (0x00010000, 'true', 'OTTO')
// has only face 0 at offset 0; a 'ttcf' collection lists its faces. None when invalid.
std::optional<uint32_t> locate_face(std::span<const uint8_t> data, uint32_t index);

// The number of faces in a file: 1 for a single font, the count of a collection (no more than
// the offsets the file holds), 0 otherwise.
uint32_t face_count(std::span<const uint8_t> data);

// A table of the face whose directory is at `dir`: binary search by tag; the record must
// lie in the data and the table's offset + length must not pass its end.
std::optional<std::span<const uint8_t>> find_table(std::span<const uint8_t> data, uint32_t dir, uint32_t table_tag);

// Units per em from 'head' (0 when absent).
uint16_t units_per_em(std::span<const uint8_t> data, uint32_t dir);

}  // namespace text_engine
