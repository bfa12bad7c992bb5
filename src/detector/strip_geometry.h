#pragma once

#include <array>
#include <span>
#include <vector>

#include "detector/detection.h"

namespace vantorel::detector {

// Rectangles (x1, y1, x2, y2) in fractions of the recognised frame, by which the AI strip is
// placed over the table: the operation areas that anchor it, and the regions around recognised
// cards that it should not cover. Both lists follow the order of the detections.
struct StripGeometry {
  std::vector<std::array<float, 4>> anchors;
  std::vector<std::array<float, 4>> cards;

  friend bool operator==(const StripGeometry&, const StripGeometry&) = default;
};

// The strip geometry of one frame's detections. Uses only detections with confidence of at
// least 0.25 (fixed, whatever the detector's own threshold) and a box with x2 > x1, y2 > y1.
StripGeometry strip_geometry_from_detections(std::span<const Detection> detections);

}  // namespace vantorel::detector
