/*
 * Packs outline and hint records end to end in chunks, so growing the store never moves texels
 * written earlier. An append claims the texels after `used`, makes the record's own indices
 * absolute and widens the rows waiting for upload. Snapshots share the chunks by reference count,
 * and the reset reads that count to decide which chunks may be written again. Once an append has
 * failed, `full` stays set until the reset.
 */
#include "zarn/src/text/outline/store.h"

#include "zarn/src/text/face_key.h"

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

Texel& texel_at(OutlineStore& store, uint64_t index) {
  return store.chunks[index / kOutlineChunkTexels]->texels[index % kOutlineChunkTexels];
}

}  // namespace

size_t OutlineIndexKeyHash::operator()(const OutlineIndexKey& k) const {
  uint64_t h = hash_mix(0, k.font_id);
  h = hash_mix(h, uint64_t(k.font_index) << 32 | k.glyph_id);
  h = hash_mix(h, k.variation_key);
  h = hash_mix(h, k.oblique_angle);
  return size_t(hash_mix(h, k.hinting_key));
}

size_t HintValuesHash::operator()(const HintValues& v) const {
  uint64_t h = 0;
  for (uint32_t x : v) h = hash_mix(h, x);
  return size_t(h);
}

std::optional<uint32_t> outline_store_append(OutlineStore& store, std::span<const Texel> texels, bool relocate) {
  const uint64_t start = store.used;
  const uint64_t end = start + texels.size();
  if (end > kOutlineStoreLimit) {
    store.full = true;
    return std::nullopt;
  }
  if (end > store.length) {
    // The length grows by whole rows, as the upload reads full ones: with used at 1, appending
    // 1024 texels ends at 1025 and gives a length of 2048.
    store.length = (end + kOutlineRowTexels - 1) / kOutlineRowTexels * kOutlineRowTexels;
    const uint64_t chunks = (store.length + kOutlineChunkTexels - 1) / kOutlineChunkTexels;
    while (store.chunks.size() < chunks) store.chunks.push_back(std::make_shared<OutlineChunk>());
  }
  for (size_t i = 0; i < texels.size(); ++i) texel_at(store, start + i) = texels[i];
  if (relocate && !texels.empty()) {
    const uint64_t bands = texels[0].y;
    // The head's y counts the band entries, so y = 2 shifts texels 0 to 2; a shorter record stops
    // at its own end.
    for (uint64_t i = 0; i <= bands && i < texels.size(); ++i) texel_at(store, start + i).x += uint32_t(start);
  }
  store.used = end;
  widen_rows(store.dirty_rows, uint32_t(start / kOutlineRowTexels),
             uint32_t((end + kOutlineRowTexels - 1) / kOutlineRowTexels));
  return uint32_t(start);
}

Texel outline_store_texel(const OutlineStore& store, uint64_t index) {
  if (index >= store.length) return Texel{};
  return store.chunks[index / kOutlineChunkTexels]->texels[index % kOutlineChunkTexels];
}

std::span<const Texel> outline_store_row(const OutlineStore& store, uint32_t row) {
  const uint64_t first = uint64_t(row) * kOutlineRowTexels;
  if (first >= store.length) fatal("outline store row out of range");
  const auto& chunk = store.chunks[first / kOutlineChunkTexels]->texels;
  return std::span<const Texel>(chunk).subspan(first % kOutlineChunkTexels, kOutlineRowTexels);
}

OutlineSnapshot outline_store_snapshot(const OutlineStore& store) {
  OutlineSnapshot snap;
  snap.used = store.used;
  const uint64_t needed = (store.used + kOutlineChunkTexels - 1) / kOutlineChunkTexels;
  snap.chunks.assign(store.chunks.begin(), store.chunks.begin() + std::min<uint64_t>(needed, store.chunks.size()));
  // A store without chunks still has used at 1; its view then ends at 0, so texel() does not index
  // a missing chunk.
  if (snap.chunks.size() < needed) snap.used = snap.chunks.size() * kOutlineChunkTexels;
  return snap;
}

void outline_store_reset(OutlineStore& store) {
  store.full = false;
  store.used = 1;
  // The entries hold record positions that the next appends overwrite.
  store.index.clear();
  store.hints.clear();
  // The records are rewritten from texel 1 on: a chunk that a snapshot still reads is left
  // to it and replaced by a fresh one.
  for (auto& chunk : store.chunks) {
    if (chunk.use_count() > 1) chunk = std::make_shared<OutlineChunk>();
  }
}

}  // namespace zarn
