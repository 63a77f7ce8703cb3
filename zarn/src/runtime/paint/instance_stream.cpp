/*
 * Keeps a frame's records and their parallel list of spring ids in step. A paint build clears the
 * stream, pushes records, pads the ids after each element and runs the check at the end. Between
 * pads the id list may be shorter than the record list, which the lookup and the drop both allow
 * for.
 */
#include "zarn/src/runtime/paint/instance_stream.h"

#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

constexpr size_t kFirstCapacity = 4;

}  // namespace

void instance_stream_clear(InstanceStream& s, bool gpu_springs) {
  s.instances.clear();
  s.spring_ids.clear();
  s.videos.clear();
  s.gpu_springs = gpu_springs;
}

uint32_t instance_stream_push(InstanceStream& s, const Instance& record) {
  // Doubling from four records; std::vector doubles once it has a capacity.
  if (s.instances.capacity() == 0) s.instances.reserve(kFirstCapacity);
  s.instances.push_back(record);
  return uint32_t(s.instances.size() - 1);
}

void instance_stream_pad_spring_ids(InstanceStream& s, uint32_t spring_id) {
  if (!s.gpu_springs) return;
  // Only records without an id get this one: with 3 ids and 5 records, records 3 and 4 take it.
  // Padding late would give them a later element's id.
  if (s.spring_ids.size() < s.instances.size()) s.spring_ids.resize(s.instances.size(), spring_id);
}

uint32_t instance_stream_spring_id(const InstanceStream& s, uint32_t index) {
  return index < s.spring_ids.size() ? s.spring_ids[index] : 0;
}

void instance_stream_drop_empty_begin(InstanceStream& s, uint32_t begin) {
  // The empty test must come first, since size() - 1 would wrap on an empty list.
  if (s.instances.empty() || begin != s.instances.size() - 1 ||
      instance_kind(s.instances[begin]) != InstanceKind::LayerBegin) {
    fatal("an empty cache scope is dropped only as the stream's last record");
  }
  s.instances.pop_back();
  // When the scope was not padded yet, the ids are already short enough and stay as they are.
  if (s.spring_ids.size() > s.instances.size()) s.spring_ids.resize(s.instances.size());
}

Instance layer_end_instance() {
  Instance end;
  end.params.y = 9.0f;
  return end;
}

void instance_stream_check(const InstanceStream& s) {
  // A stack of begin indices, so each end is matched with the innermost open begin.
  std::vector<uint32_t> open;
  const bool springs = s.gpu_springs;
  if (springs && s.spring_ids.size() != s.instances.size()) {
    fatal("the stream has " + std::to_string(s.spring_ids.size()) + " spring ids for " +
          std::to_string(s.instances.size()) + " records");
  }
  for (uint32_t i = 0; i < s.instances.size(); ++i) {
    const InstanceKind kind = instance_kind(s.instances[i]);
    if (kind == InstanceKind::LayerBegin) {
      open.push_back(i);
    } else if (kind == InstanceKind::LayerEnd) {
      if (open.empty()) fatal("unbalanced layer end");
      // Indexing by record relies on the length check above.
      if (springs && s.spring_ids[i] != s.spring_ids[open.back()]) {
        fatal("the layer end at record " + std::to_string(i) +
              " carries another spring id than its begin");
      }
      open.pop_back();
    }
  }
  if (!open.empty()) fatal("unclosed layer scope");
}

}  // namespace zarn
