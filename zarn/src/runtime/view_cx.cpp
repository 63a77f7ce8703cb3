/*
 * Gives view code its layout reads and caret, and folds nested contexts back into their parent. A
 * read both registers a watch and answers from the stored rects, so a name with no stored rect yet
 * answers none but is still watched.
 */
#include "zarn/src/runtime/view_cx.h"

#include <utility>

#include "zarn/src/memo/keyed_list.h"

namespace zarn {

ViewCx cx_new(const ViewCx& parent) { return parent; }

namespace {

std::optional<ReadRect> read_watched(ViewCx& cx, LayoutReadWatch w) {
  // Copied first, because `w` is moved into the list before the lookup.
  const std::string name = w.name;
  cx.watches.push_back(std::move(w));
  if (!cx.layout_reads) return std::nullopt;
  auto it = cx.layout_reads->find(name);
  return it == cx.layout_reads->end() ? std::nullopt : it->second;
}

}  // namespace

std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name) {
  return read_watched(cx, LayoutReadWatch{std::string(name), nullptr, {}});
}

std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name, LayoutReadSame same) {
  LayoutReadWatch w{std::string(name), nullptr, {}};
  w.same = same;
  return read_watched(cx, std::move(w));
}

std::optional<ReadRect> view_layout_read(ViewCx& cx, std::string_view name, LayoutReadSameShared same) {
  LayoutReadWatch w{std::string(name), nullptr, {}};
  w.same_shared = std::move(same);
  return read_watched(cx, std::move(w));
}

std::optional<std::array<float, 4>> view_caret(ViewCx& cx) {
  // Asking for the caret also marks the output as following it, even when there is no caret to
  // return.
  cx.output.follow_caret = 1;
  return cx.caret;
}

void cx_finish(ViewCx& parent, ViewCx&& child) {
  // Plain replacement loses nothing the parent asked for before cx_new, since the child began as
  // its copy; values set on the parent in between are overwritten.
  parent.returned_view_byte = child.returned_view_byte;
  parent.zoom_request = child.zoom_request;
  parent.view_factor = child.view_factor;
  parent.output = std::move(child.output);
  parent.caption_height = child.caption_height;
  parent.caption_region = child.caption_region;
  parent.caption_color = child.caption_color;
  parent.result_flag = parent.result_flag || child.result_flag ? 1 : 0;
  parent.watches = std::move(child.watches);  // the child's list continues the parent's
  // The child's list starts as a copy of the parent's, so this appends exactly what it added.
  for (KeyedRegistration& r : child.keyed) keyed_list_upsert(parent.keyed, std::move(r));
  child.keyed.clear();
}

}  // namespace zarn
