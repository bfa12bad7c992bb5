/*
 * Sorts detections into anchors, whose boxes are kept unchanged, and card regions, which are
 * enlarged further to the right and downwards than to the left and upwards; other classes are
 * dropped.
 */
#include "detector/strip_geometry.h"

namespace vantorel::detector {

namespace {
constexpr float kMinConfidence = 0.25f;
constexpr std::uint32_t kOperationArea = 23;
constexpr std::uint32_t kLastCardKind = 14;
}  // namespace

StripGeometry strip_geometry_from_detections(std::span<const Detection> detections) {
  StripGeometry geometry;
  for (const Detection& d : detections) {
    const auto [x1, y1, x2, y2] = d.bounds;
    // Written so that NaN confidences and coordinates are skipped as well.
    if (!(d.confidence >= kMinConfidence) || !(x2 > x1) || !(y2 > y1)) continue;
    if (d.class_id == kOperationArea) {
      geometry.anchors.push_back(d.bounds);
    } else if (d.class_id <= kLastCardKind) {
      const float cx = (x1 + x2) * 0.5f;
      const float cy = (y1 + y2) * 0.5f;
      const float w = x2 - x1;
      const float h = y2 - y1;
      // A box of 0.1..0.2 by 0.1..0.3 becomes 0.07..0.47 by 0.04..0.8. Nothing is clamped, so a
      // region may reach outside 0..1.
      geometry.cards.push_back({cx - 0.8f * w, cy - 0.8f * h, cx + 3.2f * w, cy + 3.0f * h});
    }
  }
  return geometry;
}

}  // namespace vantorel::detector
