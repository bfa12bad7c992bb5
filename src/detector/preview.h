#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "detector/captured_frame.h"
#include "detector/detection.h"

namespace vantorel::detector {

// The longer side of a preview never exceeds this.
inline constexpr std::uint32_t kPreviewMaxSide = 1280;

struct PreviewPixels {
  std::vector<std::uint8_t> pixels;  // BGRA, rows top to bottom, no padding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The frame reduced (by box averaging) to at most 1280 pixels on its longer side, with a 2-pixel
// light green outline inside the box of every card (classes 0..14).
PreviewPixels draw_preview(const CapturedFrame& frame, std::span<const Detection> detections);

}  // namespace vantorel::detector
