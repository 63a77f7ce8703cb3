#pragma once
// Entry points of the flexbox, grid and block layout engine.
#include <cstdint>

#include "zarn-layout/src/engine/tree.h"

namespace zarn::layout {

// Lays the tree out from `root` within `available` and writes the layout of every node reached.
// The root sits at its margin offset; its percentages resolve against the definite available space.
void compute_root_layout(const LayoutTree& tree, uint32_t root, Size<AvailableSpace> available);

// One node under one request, through the node's cache. Hidden and `display: none` subtrees get
// zero layouts.
LayoutOutput compute_node_layout(const LayoutTree& tree, uint32_t node, const LayoutInput& input);

}  // namespace zarn::layout
