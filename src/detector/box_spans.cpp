/*
 * Computes rounded-up span ends in floats, then repairs them in one forward pass.
 */
#include "detector/box_spans.h"

#include <algorithm>
#include <cmath>

namespace vantorel::detector {

std::vector<std::uint32_t> box_span_edges(std::uint32_t source, std::uint32_t target) {
  const float r = static_cast<float>(source) / static_cast<float>(target);
  std::vector<std::uint32_t> edges(target + 1);
  for (std::uint32_t i = 0; i <= target; ++i) {
    const float e = std::ceil(static_cast<float>(i) * r);
    edges[i] = std::min(source, static_cast<std::uint32_t>(std::max(e, 0.0f)));
  }
  edges[target] = source;
  // Runs forward because a raised end is the next span's start. Starts stay at or below source -
  // 1, leaving room for one element.
  for (std::uint32_t i = 0; i < target; ++i) {
    edges[i] = std::min(edges[i], source - 1);
    if (edges[i + 1] <= edges[i]) edges[i + 1] = std::min(source, edges[i] + 1);
  }
  return edges;
}

}  // namespace vantorel::detector
