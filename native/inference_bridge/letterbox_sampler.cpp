#include "inference_bridge/letterbox_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace vantorel::inference_bridge {
namespace {

// The two taps of one axis: the picture is read at `first` and `first + 1` with the two weights.
// Taps that fall outside the picture get weight 0; `first` is moved so both reads stay inside
// (that needs a picture at least 2 pixels long on this axis).
struct AxisTaps {
  int first = 0;
  float w0 = 0.0f;
  float w1 = 0.0f;
};

AxisTaps axis_taps(float position, int length) {
  const float floor_pos = std::floor(position);
  const float frac = position - floor_pos;
  AxisTaps taps;
  // Positions far outside give no taps at all; this also keeps the conversion to int in range.
  if (!(floor_pos >= -1.0f && floor_pos <= static_cast<float>(length - 1))) return taps;
  const int i0 = static_cast<int>(floor_pos);
  float w0 = 1.0f - frac;
  float w1 = frac;
  if (i0 < 0) w0 = 0.0f;
  if (i0 + 1 > length - 1) w1 = 0.0f;
  int first = i0;
  if (first < 0) {
    // Only the right tap is inside: it is pixel 0, read as the first of the pair.
    first = 0;
    w0 = w1;
    w1 = 0.0f;
  } else if (first + 1 > length - 1) {
    // Only the left tap is inside: it becomes the second of the pair (length - 2, length - 1).
    first = length - 2;
    w1 = w0;
    w0 = 0.0f;
  }
  taps.first = first;
  taps.w0 = w0;
  taps.w1 = w1;
  return taps;
}

float read_channel(const BgraSource& src, int x, int y, int channel) {
  if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 0.0f;
  return static_cast<float>(src.pixels[static_cast<std::size_t>(y) * src.stride +
                                       static_cast<std::size_t>(x) * 4 + channel]);
}

// The general path: any matrix, any picture size, one point at a time.
void sample_general(const BgraSource& src, const std::array<float, 9>& m, float normal,
                    const PlanarDestination& dst) {
  const std::size_t plane = static_cast<std::size_t>(dst.width) * dst.height;
  for (int v = 0; v < dst.height; ++v) {
    for (int u = 0; u < dst.width; ++u) {
      const float x = m[0] * static_cast<float>(u) + m[1] * static_cast<float>(v) + m[2];
      const float y = m[3] * static_cast<float>(u) + m[4] * static_cast<float>(v) + m[5];
      float rgb[3] = {0.0f, 0.0f, 0.0f};
      const float fx0 = std::floor(x);
      const float fy0 = std::floor(y);
      if (std::isfinite(fx0) && std::isfinite(fy0) && fx0 >= -1.0f && fy0 >= -1.0f &&
          fx0 <= static_cast<float>(src.width) && fy0 <= static_cast<float>(src.height)) {
        const int x0 = static_cast<int>(fx0);
        const int y0 = static_cast<int>(fy0);
        const float ax = x - fx0;
        const float ay = y - fy0;
        for (int c = 0; c < 3; ++c) {
          const int channel = 2 - c;  // BGRA bytes: red is byte 2, blue byte 0
          const float top = read_channel(src, x0, y0, channel) * (1.0f - ax) +
                            read_channel(src, x0 + 1, y0, channel) * ax;
          const float bottom = read_channel(src, x0, y0 + 1, channel) * (1.0f - ax) +
                               read_channel(src, x0 + 1, y0 + 1, channel) * ax;
          rgb[c] = top * ((1.0f - ay) * normal) + bottom * (ay * normal);
        }
      }
      const std::size_t at = static_cast<std::size_t>(v) * dst.width + u;
      dst.planes[at] = rgb[0];
      dst.planes[plane + at] = rgb[1];
      dst.planes[2 * plane + at] = rgb[2];
    }
  }
}

#if defined(__SSE2__)
// Two neighbouring BGRA pixels (8 bytes) as two vectors of floats (b, g, r, a).
inline void load_pair(const std::uint8_t* p, __m128& first, __m128& second) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i words = _mm_unpacklo_epi8(bytes, zero);
  first = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  second = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
}
#endif

// The path for a matrix that only scales and shifts each axis, on a picture of at least 2 × 2:
// the taps of every column and row are computed once, and the inner loop has no branches.
void sample_separable(const BgraSource& src, const std::array<float, 9>& m, float normal,
                      const PlanarDestination& dst) {
  const int width = dst.width;
  const std::size_t plane = static_cast<std::size_t>(width) * dst.height;
  float* red = dst.planes;
  float* green = dst.planes + plane;
  float* blue = dst.planes + 2 * plane;

  // Columns: byte offset of the first tap and both weights; the destination span that reads
  // any pixel at all is [u_begin, u_end).
  std::vector<std::size_t> column_offset(static_cast<std::size_t>(width));
  std::vector<float> column_weights(static_cast<std::size_t>(width) * 2);
  int u_begin = width;
  int u_end = 0;
  for (int u = 0; u < width; ++u) {
    const AxisTaps taps = axis_taps(m[0] * static_cast<float>(u) + m[2], src.width);
    column_offset[u] = static_cast<std::size_t>(taps.first) * 4;
    column_weights[2 * u] = taps.w0;
    column_weights[2 * u + 1] = taps.w1;
    if (taps.w0 != 0.0f || taps.w1 != 0.0f) {
      u_begin = std::min(u_begin, u);
      u_end = u + 1;
    }
  }

  for (int v = 0; v < dst.height; ++v) {
    const std::size_t row_at = static_cast<std::size_t>(v) * width;
    const AxisTaps rows = axis_taps(m[4] * static_cast<float>(v) + m[5], src.height);
    const float wy0 = rows.w0 * normal;
    const float wy1 = rows.w1 * normal;
    if ((rows.w0 == 0.0f && rows.w1 == 0.0f) || u_begin >= u_end) {
      std::memset(red + row_at, 0, sizeof(float) * width);
      std::memset(green + row_at, 0, sizeof(float) * width);
      std::memset(blue + row_at, 0, sizeof(float) * width);
      continue;
    }
    for (float* p : {red, green, blue}) {
      std::memset(p + row_at, 0, sizeof(float) * u_begin);
      std::memset(p + row_at + u_end, 0, sizeof(float) * (width - u_end));
    }
    const std::uint8_t* row0 = src.pixels + static_cast<std::size_t>(rows.first) * src.stride;
    const std::uint8_t* row1 = row0 + src.stride;
    int u = u_begin;
#if defined(__SSE2__)
    const __m128 vy0 = _mm_set1_ps(wy0);
    const __m128 vy1 = _mm_set1_ps(wy1);
    auto pixel = [&](int at) {
      __m128 a0, a1, b0, b1;
      load_pair(row0 + column_offset[at], a0, a1);
      load_pair(row1 + column_offset[at], b0, b1);
      const __m128 wx0 = _mm_set1_ps(column_weights[2 * at]);
      const __m128 wx1 = _mm_set1_ps(column_weights[2 * at + 1]);
      const __m128 top = _mm_add_ps(_mm_mul_ps(a0, wx0), _mm_mul_ps(a1, wx1));
      const __m128 bottom = _mm_add_ps(_mm_mul_ps(b0, wx0), _mm_mul_ps(b1, wx1));
      return _mm_add_ps(_mm_mul_ps(top, vy0), _mm_mul_ps(bottom, vy1));
    };
    for (; u + 4 <= u_end; u += 4) {
      __m128 p0 = pixel(u);
      __m128 p1 = pixel(u + 1);
      __m128 p2 = pixel(u + 2);
      __m128 p3 = pixel(u + 3);
      _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // p0 = blue of the four, p1 green, p2 red
      _mm_storeu_ps(blue + row_at + u, p0);
      _mm_storeu_ps(green + row_at + u, p1);
      _mm_storeu_ps(red + row_at + u, p2);
    }
#endif
    for (; u < u_end; ++u) {
      const std::uint8_t* a = row0 + column_offset[u];
      const std::uint8_t* b = row1 + column_offset[u];
      const float wx0 = column_weights[2 * u];
      const float wx1 = column_weights[2 * u + 1];
      float out[3];
      for (int c = 0; c < 3; ++c) {
        const float top = static_cast<float>(a[c]) * wx0 + static_cast<float>(a[4 + c]) * wx1;
        const float bottom = static_cast<float>(b[c]) * wx0 + static_cast<float>(b[4 + c]) * wx1;
        out[c] = top * wy0 + bottom * wy1;
      }
      blue[row_at + u] = out[0];
      green[row_at + u] = out[1];
      red[row_at + u] = out[2];
    }
  }
}

}  // namespace

void sample_bgra_planar(const BgraSource& src, const std::array<float, 9>& matrix, float normal,
                        const PlanarDestination& dst) {
  if (dst.width <= 0 || dst.height <= 0 || dst.planes == nullptr) return;
  const bool axis_aligned = matrix[1] == 0.0f && matrix[3] == 0.0f;
  const bool finite =
      std::all_of(matrix.begin(), matrix.end(), [](float value) { return std::isfinite(value); });
  if (axis_aligned && finite && src.width >= 2 && src.height >= 2) {
    sample_separable(src, matrix, normal, dst);
  } else {
    sample_general(src, matrix, normal, dst);
  }
}

}  // namespace vantorel::inference_bridge
