#pragma once
// Builds tiny OpenType files in memory: the tables a test needs and a family name.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace text_engine::testing {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xffff);
}
inline void put_fixed(Bytes& b, float v) { put32(b, uint32_t(int32_t(v * 65536.0f))); }

inline uint32_t tag4(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

inline Bytes name_table(const std::string& family) {
  Bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 6 + 12);
  put16(b, 3);
  put16(b, 1);
  put16(b, 0x409);
  put16(b, 1);
  put16(b, uint32_t(family.size() * 2));
  put16(b, 0);
  for (char c : family) put16(b, uint8_t(c));
  return b;
}

inline Bytes head_table(uint16_t upem) {
  Bytes b(54, 0);
  b[0] = 0, b[1] = 1;  // version 1.0
  b[18] = uint8_t(upem >> 8), b[19] = uint8_t(upem);
  return b;
}

inline Bytes os2_table(uint16_t weight, uint16_t fs_selection = 0) {
  Bytes b(96, 0);
  b[4] = uint8_t(weight >> 8), b[5] = uint8_t(weight);
  b[6] = 0, b[7] = 5;
  b[62] = uint8_t(fs_selection >> 8), b[63] = uint8_t(fs_selection);
  return b;
}

// Tables sorted by tag as the format requires (std::map orders the tags). `base` is where the
// font starts in its file: table offsets count from the file's start, in a collection too.
inline Bytes build_font(const std::map<std::string, Bytes>& tables, uint32_t base = 0) {
  Bytes out;
  put32(out, 0x00010000);
  put16(out, uint32_t(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  uint32_t offset = base + 12 + 16 * uint32_t(tables.size());
  Bytes body;
  for (const auto& [t, data] : tables) {
    put32(out, tag4(t.c_str()));
    put32(out, 0);
    put32(out, offset + uint32_t(body.size()));
    put32(out, uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    while (body.size() % 4) body.push_back(0);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A 'ttcf' collection of the fonts' tables, each face in turn; `offsets` replaces the
// directory offsets where given (a damaged file) and `count` the face count.
inline Bytes build_collection(const std::vector<std::map<std::string, Bytes>>& faces,
                              std::map<size_t, uint32_t> offsets = {}, int64_t count = -1) {
  Bytes out;
  put32(out, tag4("ttcf"));
  put32(out, 0x00010000);
  put32(out, count < 0 ? uint32_t(faces.size()) : uint32_t(count));
  uint32_t at = 12 + 4 * uint32_t(faces.size());
  Bytes body;
  for (size_t i = 0; i < faces.size(); ++i) {
    uint32_t base = at + uint32_t(body.size());
    put32(out, offsets.count(i) ? offsets[i] : base);
    Bytes face = build_font(faces[i], base);
    body.insert(body.end(), face.begin(), face.end());
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A cmap with one format 12 subtable (Windows, full repertoire) mapping code points to glyphs.
inline Bytes cmap_table(const std::map<uint32_t, uint32_t>& map) {
  Bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 3);
  put16(b, 10);
  put32(b, 12);
  put16(b, 12);
  put16(b, 0);
  put32(b, uint32_t(16 + 12 * map.size()));
  put32(b, 0);
  put32(b, uint32_t(map.size()));
  for (const auto& [cp, gid] : map) {
    put32(b, cp);
    put32(b, cp);
    put32(b, gid);
  }
  return b;
}

inline Bytes maxp_table(uint16_t glyphs) {
  Bytes b;
  put32(b, 0x00005000);
  put16(b, glyphs);
  return b;
}

// A font of one family whose character map holds exactly the given characters.
inline Bytes font_with_chars(const std::string& family, const std::vector<uint32_t>& cps) {
  std::map<uint32_t, uint32_t> map;
  uint32_t gid = 1;
  for (uint32_t cp : cps) map[cp] = gid++;
  return build_font({{"cmap", cmap_table(map)},
                     {"head", head_table(1000)},
                     {"maxp", maxp_table(uint16_t(gid))},
                     {"name", name_table(family)},
                     {"OS/2", os2_table(400)}});
}

struct FvarAxis {
  const char* tag;
  float min, def, max;
  bool hidden;
};

inline Bytes fvar_table(const std::vector<FvarAxis>& axes, const std::vector<std::vector<float>>& instances) {
  Bytes b;
  put16(b, 1);
  put16(b, 0);
  put16(b, 16);
  put16(b, 2);
  put16(b, uint32_t(axes.size()));
  put16(b, 20);
  put16(b, uint32_t(instances.size()));
  put16(b, uint32_t(4 + 4 * axes.size()));
  for (const FvarAxis& a : axes) {
    put32(b, tag4(a.tag));
    put_fixed(b, a.min);
    put_fixed(b, a.def);
    put_fixed(b, a.max);
    put16(b, a.hidden ? 1 : 0);
    put16(b, 256);
  }
  for (const auto& inst : instances) {
    put16(b, 257);
    put16(b, 0);
    for (float c : inst) put_fixed(b, c);
  }
  return b;
}

struct Track {
  float value;
  std::vector<int16_t> per_size;
};

// A 'trak' table with horizontal data only.
inline Bytes trak_table(const std::vector<float>& sizes, const std::vector<Track>& tracks, uint16_t horiz = 12) {
  Bytes b;
  put32(b, 0x00010000);
  put16(b, 0);
  put16(b, horiz);
  put16(b, 0);
  put16(b, 0);
  if (horiz == 0) return b;
  const uint32_t h = 12;
  const uint32_t size_off = h + 8 + 8 * uint32_t(tracks.size());
  const uint32_t values_off = size_off + 4 * uint32_t(sizes.size());
  put16(b, uint32_t(tracks.size()));
  put16(b, uint32_t(sizes.size()));
  put32(b, size_off);
  for (size_t i = 0; i < tracks.size(); ++i) {
    put_fixed(b, tracks[i].value);
    put16(b, 256);
    put16(b, values_off + uint32_t(i * 2 * sizes.size()));
  }
  for (float s : sizes) put_fixed(b, s);
  for (const Track& t : tracks) {
    for (int16_t v : t.per_size) put16(b, uint16_t(v));
  }
  return b;
}

}  // namespace text_engine::testing
