#include "zarn/src/runtime/commit/install_build.h"

#include <utility>
#include <vector>

#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/memo_reuse.h"

namespace zarn {

void runtime_install_build(RuntimeBuildState& rt, BuildOutput&& out) {
  // The records the build took over from the committed table are its own now; the old table's
  // buffer, emptied, is the next build's.
  std::vector<ElementRecord> old = std::move(rt.elements);
  rt.elements = std::move(out.elements);
  old.clear();
  rt.spare = std::move(old);
  rt.layout = std::move(out.layout);
  layout::layout_store_clear_marks(rt.layout);
  std::swap(rt.spare_index, rt.id_index);
  rt.id_index = std::move(out.id_index);
  memo_reuse_restore(rt.memo, rt.elements, out.has_captures ? &out.captures : nullptr, out.runs);
  // The scratch list keeps its capacity for the next build.
  out.key_path_pairs.clear();
  rt.memo.key_path_pairs = std::move(out.key_path_pairs);
  rt.keyed = std::move(out.keyed);
  rt.view_output = out.view_output;
  rt.returned_view_byte = out.view_byte;
  rt.commit_count += 1;
  rt.commit_table_len = rt.elements.size();
  rt.last_scale = out.scale;
  rt.last_style_context = rt.style_context;
  rt.viewport_changed = 0;
  // Commit apply has read the rows' reuse answers: the change flags describe one build.
  for (auto& [key, s] : rt.lists) {
    s.rows_changed = false;
    s.rows_kept = false;
  }
}

}  // namespace zarn
