#pragma once
// The shaped runs of items already itemized and shaped, keyed by everything that decides them:
// the item's bytes, the characters around it where its script's shaping reads them, its
// per-character styles and properties, its bidi level and script, the values of its styles and
// the font collection with its version. Two generations bound the memory: a generation past its
// budget becomes the old one (the older dropped), and entries found in the old generation move
// into the new. Each generation keeps its records in a few flat pools that keep their capacity.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text_engine/src/analysis.h"
#include "text_engine/src/shape/data.h"
#include "text_engine/src/style.h"

namespace text_engine {

class FontCollection;

// One item as itemizing sees it, spans into the layout's input.
struct ShapedItemView {
  const FontCollection* fonts = nullptr;
  uint64_t version = 0;
  uint8_t level = 0;
  uint16_t script = 0;
  std::string_view bytes;                 // the item's text
  std::span<const uint32_t> before;       // the characters before it the shaper reads, if any
  std::span<const uint32_t> after;        // and after it
  std::span<const uint32_t> styles;       // per character of the item
  std::span<const CharProps> props;       // per character of the item
  std::span<const uint32_t> style_ids;    // per style of the layout, its value's id (style_ids)
};

class ShapedRunCache {
 public:
  // Characters a generation holds before it turns old.
  static constexpr size_t kGenerationChars = size_t{1} << 17;
  // Style values remembered before the cache starts again.
  static constexpr size_t kStyleValues = 1024;
  // Layouts of more styles are shaped without the cache.
  static constexpr size_t kLayoutStyles = 64;

  // A new cache is empty but takes the pools a dropped cache of the same thread left, so its
  // first layout does not fault in fresh memory for them.
  ShapedRunCache();
  ~ShapedRunCache();
  ShapedRunCache(const ShapedRunCache&) = delete;
  ShapedRunCache& operator=(const ShapedRunCache&) = delete;

  // The id of each style's value, for the views of one layout; false when that layout is not
  // to use the cache.
  bool style_ids(std::span<const ResolvedStyle> resolved, std::vector<uint32_t>& ids);

  // Appends the item's cached records to `out`, rebased to its first character `first_char`
  // and byte `first_byte`; false when the item is not cached.
  bool append_cached(const ShapedItemView& item, uint32_t first_char, uint64_t first_byte, LayoutData& out);

  // Makes room in the young generation for a layout of `chars` characters at once, rather than
  // growing it entry by entry.
  void expect(size_t chars);

  // Keeps what shaping appended to `out` since `since` for the item that append_cached has just
  // not found.
  struct Mark {
    size_t runs = 0, chars = 0, clusters = 0, glyphs = 0, coords = 0;
  };
  static Mark mark(const LayoutData& out);
  // The records stay in `out` until `commit` copies those of all items kept since in one go;
  // until then items found again read them from `out`.
  void keep(uint32_t first_char, uint64_t first_byte, const LayoutData& out, Mark since);
  // Takes in the records of the items kept from `out`: called once the layout is shaped, before
  // the cache serves another output.
  void commit(const LayoutData& out) { commit(out, mark(out)); }

  size_t entries() const { return young_.entries.size() + old_.entries.size(); }
  // Rises each time the style ids start again, so that an id names one value within an epoch.
  uint64_t epoch() const { return epoch_; }

 private:
  struct Entry {
    uint64_t hash = 0;
    uint32_t key_start = 0, key_len = 0;
    uint32_t runs_start = 0, runs_len = 0;
    uint32_t chars_start = 0, chars_len = 0;
    uint32_t clusters_start = 0, clusters_len = 0;
    uint32_t glyphs_start = 0, glyphs_len = 0;
    uint32_t coords_start = 0, coords_len = 0;
    uint32_t fonts_start = 0, fonts_len = 0;
    // Where the records were made: a copy moves them by its own position less these.
    uint64_t byte_base = 0, char_base = 0, glyph_base = 0, coord_base = 0;
    uint32_t records_base = 0, clusters_base = 0;
    // Its records still in the output being laid out, at their places there.
    bool pending = false;
  };
  // Records as the layout that shaped them holds them, with their entry's bases, and fonts as
  // indexes into the entry's own fonts.
  struct Generation {
    // Open addressing by hash: each slot the entry's index + 1 in the low half and the high half
    // of its hash in the high half, 0 when empty; a power of two long. A probe that meets
    // another item's slot tells it apart there, without reading the entry.
    std::vector<uint64_t> slots;
    static uint64_t slot_of(uint64_t hash, uint32_t entry) { return (hash & ~uint64_t(0xffffffff)) | (entry + 1); }
    std::vector<Entry> entries;
    std::vector<uint32_t> keys;
    std::vector<RunRecord> runs;
    std::vector<TextChar> chars;
    std::vector<ClusterRecord> clusters;
    std::vector<GlyphRecord> glyphs;
    std::vector<int16_t> coords;
    std::vector<LayoutFont> fonts;
    void clear();
    void add(uint64_t hash, uint32_t entry);
  };
  struct Spares;

  // Packs the item's key into `probe_` and answers its hash.
  uint64_t pack(const ShapedItemView& item);
  const Entry* find(Generation& g, uint64_t hash) const;
  static void append(const Generation& g, const Entry& e, uint32_t first_char, uint64_t first_byte, LayoutData& out);
  void commit(const LayoutData& out, Mark upto);
  void copy_into_young(const Generation& from, const Entry& e);
  void make_room();

  Generation young_, old_;
  std::vector<uint32_t> probe_;  // the key of the item last looked up, in its first probe_len_
  size_t probe_len_ = 0;
  uint64_t probe_hash_ = 0;
  // The young entries whose records are still in the output, and where that output's records
  // past the last commit begin.
  std::vector<uint32_t> pending_;
  Mark pending_mark_;
  // Style values seen, by id; a key names a style by its id. Cleared with both generations.
  std::vector<ResolvedStyle> style_values_;
  uint64_t epoch_ = 0;
};

}  // namespace text_engine
