#pragma once
// The layer cache on the paint side: a cache-layer element paints its subtree inside a scope
// whose begin record becomes a claim naming the element and a hash of what the scope holds, so
// the renderer can composite the target it kept instead of rendering the subtree again. One
// entry per cached element remembers the content bounds and scale the claim was recorded at.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/paint/instance_stream.h"

namespace zarn {

struct LayerCacheEntry {
  uint64_t key = 0;
  uint32_t rescale_pending = 0;
  float rescale_target = 0;
  double rescale_since = 0;
  uint64_t content_hash = 1;  // never 0
  Vec4 bounds;                // x0, y0, x1, y1 relative to the element's origin, device px
  uint64_t stamp = 0;         // commit generation when last closed
  float scale = 1;            // device scale × accumulated scale
  float device_scale = 1;
};

using LayerCacheMap = std::unordered_map<uint64_t, LayerCacheEntry>;

struct CacheLayerRequest {
  uint32_t rescale_pending = 0;
  float rescale_target = 0;
  double rescale_since = 0;
  uint32_t element = 0;
  uint64_t key = 0;
  uint32_t begin = 0;
  float origin[2] = {0, 0};
  float size[2] = {0, 0};
  float scale = 1;
  float device_scale = 1;
};

// What the content hash takes from the frame besides the records.
struct CacheHashFrame {
  bool colour_encoding = false;
  bool second_flag = false;
  uint64_t commit_generation = 0;
  std::optional<uint64_t> style_value;  // the element's own cache value, when it carries one
};

inline constexpr uint32_t kLargestCacheSide = 4096;

// Ends the pending cache scope: drops it when it painted nothing, falls back to an ordinary
// scope when over-size, else hashes it, stores the entry and writes the claim. Answers
// whether a claim was written.
bool cache_layer_close(InstanceStream& stream, LayerCacheMap& entries, const CacheLayerRequest& request,
                       size_t video_mark, const CacheHashFrame& frame);

// Rewrites the begin record as a claim and appends the scope end.
void cache_layer_write_claim(InstanceStream& stream, uint32_t begin, const Vec4& rect, uint64_t key, uint64_t hash);

void cache_layer_forget(LayerCacheMap& entries, uint64_t key);

// The claim's content hash over the records after `begin`; never 0.
uint64_t cache_content_hash(std::span<const Instance> records, uint32_t begin, const CacheLayerRequest& request,
                            const CacheHashFrame& frame);

// Whether a text flight's key pattern names the element with this key path and key.
bool key_path_match(std::string_view pattern, std::string_view key_path, std::optional<std::string_view> key);

}  // namespace zarn
