/*
 * Small value types for positions, sizes, rectangles and per-side or per-corner values, each
 * compared field by field and exactly. A rectangle stores its origin and size and derives its
 * other edges from them.
 */
#pragma once

#include <algorithm>
#include <array>

namespace vantorel::ui {

// Logical pixels, as floats: the device pixel ratio is applied only when painting.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  // The left and top edges count as inside, the right and bottom ones do not, so a point on the
  // border between two touching rectangles belongs to one of them only.
  bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  // Rectangles that do not meet give a zero size, never a negative one: spans 0 to 10 and 15 to 20
  // give left 15 and width max(0, 10 - 15) = 0.
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Per-side values in the order top, right, bottom, left.
template <class T>
struct Edges {
  T top{}, right{}, bottom{}, left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

// Per-corner values: top-left, top-right, bottom-right, bottom-left.
template <class T>
struct Corners {
  T top_left{}, top_right{}, bottom_right{}, bottom_left{};
  friend bool operator==(const Corners&, const Corners&) = default;
};

}  // namespace vantorel::ui
