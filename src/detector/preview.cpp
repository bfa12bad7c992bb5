/*
 * Produces the preview of a frame: a copy, shrunk when its longer side exceeds kPreviewMaxSide,
 * with a two-pixel outline around each detection whose class is in range. Shrinking comes first
 * and the fractional bounds are scaled to the reduced size, so the line thickness does not depend
 * on the frame's size. The input frame is left unchanged.
 */
#include "detector/preview.h"

#include <algorithm>
#include <cmath>

#include "detector/box_spans.h"

namespace vantorel::detector {

namespace {

constexpr std::uint8_t kOutline[4] = {0x87, 0xFF, 0x62, 0xFF};  // blue, green, red, alpha
constexpr std::uint32_t kLastCardKind = 14;

// The frame box-averaged to w × h pixels.
std::vector<std::uint8_t> downscale(const BgraImage& frame, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  // Output column x averages source columns cols[x] up to but not including cols[x + 1]; rows work
  // the same way. Every box must hold at least one pixel, or the mean below would divide by zero.
  const auto cols = box_span_edges(frame.width(), w);
  const auto rows = box_span_edges(frame.height(), h);
  const std::size_t stride = std::size_t{frame.width()} * 4;
  // Channel totals for one output row, cleared and reused for the next.
  std::vector<std::uint64_t> sums(std::size_t{w} * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t sy = rows[y]; sy < rows[y + 1]; ++sy) {
      const std::uint8_t* src = frame.pixels().data() + sy * stride;
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint64_t* sum = &sums[std::size_t{x} * 4];
        for (std::uint32_t sx = cols[x]; sx < cols[x + 1]; ++sx) {
          const std::uint8_t* p = src + std::size_t{sx} * 4;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          sum[3] += p[3];
        }
      }
    }
    const std::uint64_t height_span = rows[y + 1] - rows[y];
    std::uint8_t* dst = out.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint64_t n = height_span * (cols[x + 1] - cols[x]);
      // With n = 4, a sum of 10 gives (20 + 4) / 8 = 3 and a sum of 9 gives 22 / 8 = 2.
      for (int c = 0; c < 4; ++c) {
        // Rounded mean, halves up (all values are non-negative).
        dst[std::size_t{x} * 4 + c] =
            static_cast<std::uint8_t>((sums[std::size_t{x} * 4 + c] * 2 + n) / (2 * n));
      }
    }
  }
  return out;
}

// Maps a fraction of a side to a pixel index: with size 100, 0.255 gives 25 and 1.0 is clamped to
// 99. The cap at 4.0e9 keeps the conversion within 32 bits. The size must not be 0, or size - 1
// would wrap.
std::uint32_t edge_index(float fraction, std::uint32_t size) {
  const float product = fraction * static_cast<float>(size);
  // Negative products (and NaN) give 0.
  const std::uint32_t index =
      product > 0.0f ? static_cast<std::uint32_t>(std::min(product, 4.0e9f)) : 0;
  return std::min(index, size - 1);
}

// The preview's pixels while the outlines are drawn into them.
struct Canvas {
  // A reference, so the vector must outlive the canvas and match width × height × 4 bytes.
  std::vector<std::uint8_t>& pixels;
  std::uint32_t width;
  std::uint32_t height;
};

// Both ends are included and nothing is clipped here; edge_index has already kept them inside the
// picture.
void paint_row(Canvas& p, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
  for (std::uint32_t x = x0; x <= x1; ++x) {
    std::copy_n(kOutline, 4, p.pixels.data() + (std::size_t{y} * p.width + x) * 4);
  }
}

void paint_column(Canvas& p, std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
  for (std::uint32_t y = y0; y <= y1; ++y) {
    std::copy_n(kOutline, 4, p.pixels.data() + (std::size_t{y} * p.width + x) * 4);
  }
}

void outline(Canvas& p, const Detection& d) {
  const std::uint32_t left = edge_index(d.bounds[0], p.width);
  const std::uint32_t right = edge_index(d.bounds[2], p.width);
  const std::uint32_t top = edge_index(d.bounds[1], p.height);
  const std::uint32_t bottom = edge_index(d.bounds[3], p.height);
  // Bounds in reversed order draw nothing.
  if (left > right || top > bottom) return;
  paint_row(p, top, left, right);
  paint_row(p, bottom, left, right);
  paint_column(p, left, top, bottom);
  paint_column(p, right, top, bottom);
  // The inner ring, kept within the box.
  paint_row(p, std::min(top + 1, bottom), left, right);
  // The test also stops bottom - 1 from wrapping at 0. Rows 10 to 20 give lines at 10, 11, 19 and
  // 20; a box one row high paints that row repeatedly.
  paint_row(p, bottom > top ? bottom - 1 : top, left, right);
  paint_column(p, std::min(left + 1, right), top, bottom);
  paint_column(p, right > left ? right - 1 : left, top, bottom);
}

}  // namespace

BgraImage draw_preview(const BgraImage& frame, std::span<const Detection> detections) {
  // An empty size must stop here, because edge_index needs at least one pixel a side.
  if (frame.width() == 0 || frame.height() == 0 || !frame.holds_pixels()) {
    return BgraImage({}, 0, 0);
  }
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = frame.width();
  std::uint32_t height = frame.height();
  const std::uint32_t longer = std::max(width, height);
  if (longer > kPreviewMaxSide) {
    const float f = static_cast<float>(kPreviewMaxSide) / static_cast<float>(longer);
    auto reduced = [f](std::uint32_t side) {
      // Keeps a very thin picture from rounding down to a side of 0.
      return std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(std::round(static_cast<float>(side) * f)));
    };
    width = reduced(frame.width());
    height = reduced(frame.height());
    pixels = downscale(frame, width, height);
  } else {
    pixels = frame.pixels();
  }
  Canvas canvas{pixels, width, height};
  for (const Detection& d : detections) {
    if (d.class_id <= kLastCardKind) outline(canvas, d);
  }
  // The canvas refers to these pixels, so they are moved out only after the last outline.
  return BgraImage(std::move(pixels), width, height);
}

}  // namespace vantorel::detector
