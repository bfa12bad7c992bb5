#include "capture/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "detector/box_spans.h"

namespace vantorel::capture {

namespace {

struct Tap {
  std::uint32_t index;
  double weight;
};

// For every output position along one axis, the source positions it reads with their weights,
// and the number the weighted sum is divided by.
struct AxisTaps {
  std::vector<std::vector<Tap>> taps;
  std::vector<std::uint32_t> divisor;
};

AxisTaps axis_taps(std::uint32_t source, std::uint32_t target) {
  AxisTaps axis{std::vector<std::vector<Tap>>(target), std::vector<std::uint32_t>(target, 1)};
  if (target < source) {
    // Shrinking: the plain mean of each box (whole weights, divided once at the end).
    // The same spans as the recognition preview, so a thumbnail and a preview of one frame agree.
    const auto edges = detector::box_span_edges(source, target);
    for (std::uint32_t i = 0; i < target; ++i) {
      for (std::uint32_t s = edges[i]; s < edges[i + 1]; ++s) axis.taps[i].push_back({s, 1.0});
      axis.divisor[i] = edges[i + 1] - edges[i];
    }
  } else {
    // Growing (or keeping the size): interpolation between the two nearest source pixels.
    const double scale = static_cast<double>(target) / source;
    for (std::uint32_t i = 0; i < target; ++i) {
      const double at = std::clamp((i + 0.5) / scale - 0.5, 0.0, static_cast<double>(source - 1));
      const auto left = static_cast<std::uint32_t>(std::floor(at));
      const auto right = std::min(left + 1, source - 1);
      const double frac = at - left;
      if (right == left || frac == 0.0) {
        axis.taps[i].push_back({left, 1.0});
      } else {
        axis.taps[i].push_back({left, 1.0 - frac});
        axis.taps[i].push_back({right, frac});
      }
    }
  }
  return axis;
}

}  // namespace

ImageSize thumbnail_size(std::uint32_t frame_width, std::uint32_t frame_height) {
  const std::uint64_t height = static_cast<std::uint64_t>(frame_height) * kThumbnailWidth /
                               std::max<std::uint32_t>(frame_width, 1);
  return {kThumbnailWidth,
          static_cast<std::uint32_t>(std::clamp<std::uint64_t>(height, 1, kThumbnailMaxHeight))};
}

std::vector<std::uint8_t> resample_bgra(const std::uint8_t* pixels, std::uint32_t width,
                                        std::uint32_t height, ImageSize size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.width) * size.height * 4, 0);
  if (width == 0 || height == 0 || size.width == 0 || size.height == 0) return out;
  const AxisTaps x_axis = axis_taps(width, size.width);
  const AxisTaps y_axis = axis_taps(height, size.height);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::uint32_t x = 0; x < size.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (const Tap& ty : y_axis.taps[y]) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(ty.index) * width * 4;
        for (const Tap& tx : x_axis.taps[x]) {
          const double w = ty.weight * tx.weight;
          const std::uint8_t* p = row + static_cast<std::size_t>(tx.index) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
        }
      }
      // With whole weights the sums are exact, so this is the mean rounded half up.
      const double n = static_cast<double>(y_axis.divisor[y]) * x_axis.divisor[x];
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * size.width + x) * 4];
      for (int c = 0; c < 4; ++c) {
        o[c] = static_cast<std::uint8_t>(std::clamp(std::floor(sum[c] / n + 0.5), 0.0, 255.0));
      }
    }
  }
  return out;
}

BgraImage make_thumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
  const ImageSize size = thumbnail_size(width, height);
  return BgraImage(resample_bgra(pixels, width, height, size), size.width, size.height);
}

}  // namespace vantorel::capture
