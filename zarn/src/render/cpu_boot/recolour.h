#pragma once
// The recolour path: a frame whose instances changed only their colours (at most 256 of them,
// geometry kept) repaints the tiles under them with the last frame's binning, skipping binning,
// the full tile pass and scroll detection.
#include <cstdint>
#include <optional>

#include "zarn/src/render/cpu_boot/painter.h"

namespace zarn::cpu_boot {

inline constexpr size_t kMostRecoloured = 256;

// Whether the two records of one kind differ only in the words that kind may recolour.
bool colours_only_changed(const Instance& now, const Instance& last);

// Nothing when the path gives up; the painter then takes the full path. Called only under the
// unchanged path's preconditions.
std::optional<PaintReport> try_recolour(CpuPainter& painter, const CpuFrame& frame, const FramePixels& target,
                                        uint64_t t0);

}  // namespace zarn::cpu_boot
