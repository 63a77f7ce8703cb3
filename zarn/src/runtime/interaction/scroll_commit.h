#pragma once
// Scroll bookkeeping around each commit of a turn: the elements viewports keep in place are
// recorded and a viewport whose revealed element asked to stay at the end is pinned there again
// before the commit builds; after it, anchors in rows the commit did not realise are placed,
// holds whose elements the commit took away are dropped, and the offsets settle against the new
// layout.
namespace zarn {

struct ScrollPassView;
struct TurnEffects;

void scroll_pre_commit(const ScrollPassView& view, TurnEffects& effects);
void scroll_post_commit(const ScrollPassView& view);
// Offsets that input moved in this turn are measured against the new layout and clamped into it;
// answers whether any was.
bool scroll_apply_input(const ScrollPassView& view);

}  // namespace zarn
