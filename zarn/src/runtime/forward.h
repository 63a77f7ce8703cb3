#pragma once
// The runtime's records that headers pass by reference without reading them.

namespace zarn {

struct CommitState;
struct Cx;
struct InputState;
struct Runtime;
struct RuntimeBuildState;
struct TurnEffects;

}  // namespace zarn
