#pragma once

#include <cstdint>
#include <span>

#include "base/bgra_image.h"
#include "detector/detection.h"

namespace vantorel::detector {

// The longer side of a preview never exceeds this.
inline constexpr std::uint32_t kPreviewMaxSide = 1280;

// The frame reduced (by box averaging) to at most 1280 pixels on its longer side, with a 2-pixel
// light green outline inside the box of every card (classes 0..14). An empty frame, or one whose
// buffer does not hold its pixels, gives an empty (0 × 0) preview.
BgraImage draw_preview(const BgraImage& frame, std::span<const Detection> detections);

}  // namespace vantorel::detector
