/*
 * Checks sample_bgra_planar against a slow double-precision sampler written from the same
 * definition. Each case fills a picture with repeatable noise, samples it through one matrix into
 * a 13 × 11 destination, and compares all 429 floats with the reference. The cases cover
 * fractional steps, mirroring, swapped axes, and points partly or wholly outside the picture.
 */
#include "inference_bridge/letterbox_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantorel::inference_bridge {
namespace {

// Samples point by point straight from the definition, in double precision.
std::vector<float> reference(const std::vector<std::uint8_t>& px, int width, int height,
                             const std::array<float, 9>& m, int dw, int dh) {
  std::vector<float> out(static_cast<std::size_t>(dw) * dh * 3);
  // Bounds are tested per neighbour, so at x = -0.5 column 0 still contributes half its value,
  // blended with zero.
  auto at = [&](long x, long y, int byte) -> double {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
    return px[(static_cast<std::size_t>(y) * width + x) * 4 + byte];
  };
  for (int v = 0; v < dh; ++v) {
    for (int u = 0; u < dw; ++u) {
      const double x = double(m[0]) * u + double(m[1]) * v + m[2];
      const double y = double(m[3]) * u + double(m[4]) * v + m[5];
      // Floor, not truncation: -0.7 must give cell -1 with fx = 0.3, while a cast would give cell
      // 0 and a negative weight.
      const double x0 = std::floor(x), y0 = std::floor(y);
      const double fx = x - x0, fy = y - y0;
      for (int c = 0; c < 3; ++c) {
        // Pixels are stored blue, green, red, so plane 0 (red) reads byte 2.
        const int byte = 2 - c;
        const long xi = static_cast<long>(x0), yi = static_cast<long>(y0);
        const double top = at(xi, yi, byte) * (1 - fx) + at(xi + 1, yi, byte) * fx;
        const double bottom = at(xi, yi + 1, byte) * (1 - fx) + at(xi + 1, yi + 1, byte) * fx;
        out[static_cast<std::size_t>(c) * dw * dh + static_cast<std::size_t>(v) * dw + u] =
            static_cast<float>((top * (1 - fy) + bottom * fy) / 255.0);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> noise(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t state = 12345;
  for (auto& b : px) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return px;
}

TEST(LetterboxSampler, MatchesTheDefinitionForScalesShiftsAndOtherMatrices) {
  struct Case {
    const char* name;
    int width, height;
    std::array<float, 9> m;
  } cases[] = {
      {"identity", 16, 16, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"reduce with band", 50, 20, {2.5f, 0, 0, 0, 2.5f, -10.0f, 0, 0, 1}},
      {"enlarge off-grid", 7, 5, {0.3f, 0, -0.7f, 0, 0.45f, -1.2f, 0, 0, 1}},
      {"mirrored", 9, 9, {-1.0f, 0, 8.5f, 0, 1, 0, 0, 0, 1}},
      {"one pixel wide", 1, 6, {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1}},
      {"rotated", 8, 8, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {"far outside", 8, 8, {1, 0, 1e9f, 0, 1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto px = noise(c.width, c.height);
    constexpr int dw = 13, dh = 11;
    // No expected value is negative, so an element the sampler never wrote fails the comparison.
    std::vector<float> out(dw * dh * 3, -1.0f);
    sample_bgra_planar({px.data(), c.width, c.height, static_cast<std::size_t>(c.width) * 4}, c.m,
                       1.0f / 255.0f, {out.data(), dw, dh});
    const auto want = reference(px, c.width, c.height, c.m, dw, dh);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], want[i], 1e-5) << i;
  }
}

}  // namespace
}  // namespace vantorel::inference_bridge
