#pragma once

#include <cstdint>
#include <vector>

namespace vantorel::detector {

// One picture of the table: width × height × 4 bytes, rows top to bottom with no padding, each
// pixel blue, green, red, alpha. Made by `load_picture` and by the window capture.
struct CapturedFrame {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace vantorel::detector
