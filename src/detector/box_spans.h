#pragma once

#include <cstdint>
#include <vector>

namespace vantorel::detector {

// The source spans a box downscale averages along one axis: output index i reads
// [edges[i], edges[i + 1]) with the ends ceil(i·r) and ceil((i+1)·r), r = source / target, in
// 32-bit floats. The float products can land one past the source (1920 × 115 reduced to
// 1280 × 77 reaches row 116), so every end is clamped to the source and every span keeps at least
// one element. The recognition preview and the window thumbnails share these spans, so a
// thumbnail and a preview of one frame agree. Requires 0 < target <= source.
std::vector<std::uint32_t> box_span_edges(std::uint32_t source, std::uint32_t target);

}  // namespace vantorel::detector
