#pragma once
// Scroll bookkeeping around each commit of a turn: a viewport whose revealed element asked to
// stay at the end is pinned there again before the commit builds, and holds whose elements the
// commit took away are dropped after it, the offsets settled against the new layout.
namespace zarn {

struct Runtime;
struct TurnEffects;

void scroll_pre_commit(Runtime& rt, TurnEffects& effects);
void scroll_post_commit(Runtime& rt);

}  // namespace zarn
