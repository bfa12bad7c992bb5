#pragma once

// One-pass sampling of a BGRA picture into the planar float input of a detection model.
//
// For every destination pixel (u, v) the 3x3 matrix gives the source point
//   x = m[0]·u + m[1]·v + m[2],  y = m[3]·u + m[4]·v + m[5]
// (the bottom row is taken as 0, 0, 1). The source is read bilinearly around that point; a
// neighbour outside the picture reads as zero, so bands outside the picture come out black.
// The red, green and blue planes are written in that order, each value multiplied by `normal`;
// alpha is ignored. No intermediate picture is made.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantorel::inference_bridge {

struct PlanarDestination {
  float* planes = nullptr;  // red plane, then green, then blue; each width × height floats
  int width = 0;
  int height = 0;
};

struct BgraSource {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;  // bytes per row, at least width × 4
};

// Fills `dst` from `src` through `matrix` (row-major, destination to source).
void sample_bgra_planar(const BgraSource& src, const std::array<float, 9>& matrix, float normal,
                        const PlanarDestination& dst);

}  // namespace vantorel::inference_bridge
