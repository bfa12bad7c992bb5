#include "widgets/easing.h"

namespace vantorel::widgets {

namespace {

// Solves X(t) = x by 24 halvings of the parameter interval, then returns Y(t). X is monotonic
// for control points inside the unit square, so bisection always converges.
float cubic_bezier(float x, float x1, float y1, float x2, float y2) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  auto bezier = [](float t, float p1, float p2) {
    float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  float lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    float mid = (lo + hi) / 2;
    if (x > bezier(mid, x1, x2))
      lo = mid;
    else
      hi = mid;
  }
  return bezier((lo + hi) / 2, y1, y2);
}

}  // namespace

float ease_emphasized(float x) { return cubic_bezier(x, 0.2f, 0, 0, 1); }

float ease_standard(float x) { return cubic_bezier(x, 0.33f, 0, 0.67f, 1); }

}  // namespace vantorel::widgets
