/*
 * Computes the strip's top-left corner in client pixels. For the normal strip, the detector's
 * fractional boxes become pixel obstacles, the anchors together give the target area, and the
 * strip is tried just above it and moved up until it covers nothing. The caller owns the
 * remembered place and passes it back on each call; it serves both to keep the strip still and as
 * the fallback.
 */
#include "ai_overlay/strip_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "panel/physical_px.h"

namespace vantorel::ai_overlay {

namespace {

// The edges are 64-bit, so sums such as left + right cannot overflow even when to_pixels has
// saturated them to the 32-bit limits.
struct PixelBox {
  std::int64_t left, top, right, bottom;
};

// A box in fractions of the frame, widened outwards to whole client pixels. Coordinates that
// are not numbers become 0 rather than undefined conversions.
PixelBox to_pixels(const std::array<float, 4>& box, std::int64_t width, std::int64_t height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  // For example, 0.25 to 0.5 of a width of 1001 becomes 250 to 501.
  return {panel::saturate_to_i32(std::floor(box[0] * w)),
          panel::saturate_to_i32(std::floor(box[1] * h)),
          panel::saturate_to_i32(std::ceil(box[2] * w)),
          panel::saturate_to_i32(std::ceil(box[3] * h))};
}

// Touching edges do not overlap.
bool overlaps(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

ClientPoint compact_strip_position(const StripArea& a) {
  return {a.width - a.strip_width, (a.height - a.strip_height) / 2};
}

ClientPoint normal_strip_position(const StripArea& a, std::int64_t m,
                                  const std::optional<detector::StripGeometry>& geometry,
                                  std::optional<RememberedStrip>& memory) {
  const std::int64_t cw = a.width, ch = a.height, sw = a.strip_width, sh = a.strip_height;
  std::optional<ClientPoint> remembered;
  // Rebuilt from centre and bottom, so a strip that changes width grows evenly: with centre 500, a
  // width of 200 starts at 400 and a width of 300 at 350.
  if (memory) remembered = ClientPoint{memory->centre - sw / 2, memory->bottom - sh};
  const auto fallback = [&] {
    if (remembered) return *remembered;
    const auto sixty_percent = static_cast<std::int64_t>(std::trunc(static_cast<float>(ch) * 0.6f));
    return ClientPoint{(cw - sw) / 2, sixty_percent - sh};
  };

  ClientPoint p;
  // The width check also guarantees that the clamp of x below has a lower bound no greater than
  // its upper one, which std::clamp requires.
  if (!geometry || sh <= 0 || cw <= 0 || ch <= 0 || sw <= 0 || sw + 2 * m > cw ||
      geometry->anchors.empty()) {
    p = fallback();
  } else {
    std::vector<PixelBox> obstacles;
    obstacles.reserve(geometry->cards.size() + geometry->anchors.size());
    for (const auto& card : geometry->cards) obstacles.push_back(to_pixels(card, cw, ch));
    std::int64_t left = 0, top = 0, right = 0;
    bool first = true;
    for (const auto& anchor : geometry->anchors) {
      const PixelBox box = to_pixels(anchor, cw, ch);
      obstacles.push_back(box);
      left = first ? box.left : std::min(left, box.left);
      top = first ? box.top : std::min(top, box.top);
      right = first ? box.right : std::max(right, box.right);
      first = false;
    }
    const std::int64_t x = std::clamp((left + right) / 2 - sw / 2, m, cw - m - sw);
    const std::int64_t floor_y =
        std::max(top - static_cast<std::int64_t>(std::round(0.25 * static_cast<double>(ch))), m);
    // Returns the smallest top among all obstacles covered at that place, so one step up clears
    // every one of them.
    const auto first_overlap_top = [&](ClientPoint at) -> std::optional<std::int64_t> {
      const PixelBox strip{at.x, at.y, at.x + sw, at.y + sh};
      std::optional<std::int64_t> lowest;
      for (const auto& o : obstacles) {
        if (overlaps(strip, o)) lowest = lowest ? std::min(*lowest, o.top) : o.top;
      }
      return lowest;
    };

    // Keeps the old place while it is within half a margin of the ideal x, above the area and
    // clear of obstacles. With a margin of 8, a shift of 4 px does not move the strip.
    if (remembered && std::llabs(remembered->x - x) <= m / 2 && remembered->y >= floor_y &&
        remembered->y + sh <= top - m / 2 && !first_overlap_top(*remembered)) {
      p = *remembered;
    } else {
      // Step up past whatever the strip would cover; each step clears at least the obstacle
      // stepped over, so the walk ends.
      std::int64_t y = top - m - sh;
      // With top 600, margin 8 and strip height 36, y starts at 556. A card from 540 to 580 blocks
      // that, so the next try is 540 - 8 - 36 = 496.
      for (;;) {
        if (y < floor_y) {
          p = fallback();
          break;
        }
        const auto blocking = first_overlap_top({x, y});
        if (!blocking) {
          p = {x, y};
          break;
        }
        y = *blocking - m - sh;
      }
    }
  }
  // Also applies to a remembered place after the client has shrunk; a strip wider than the client
  // starts at 0.
  p.x = std::clamp<std::int64_t>(p.x, 0, std::max<std::int64_t>(cw - sw, 0));
  // Stored on every path, fallback included. Halving the width the same way here and above gives
  // back the exact x for an unchanged size.
  memory = RememberedStrip{p.x + sw / 2, p.y + sh};
  return p;
}

}  // namespace vantorel::ai_overlay
