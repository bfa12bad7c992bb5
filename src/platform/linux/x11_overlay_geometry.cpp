/*
 * Works out where a window visibly sits and which part of a monitor is usable for it. The
 * functions keep no state and work on plain rectangles, so results depend on the arguments alone.
 * Extents read from a property are checked first and can then be passed to the frame calculation,
 * while the monitor choice builds on the intersection and distance helpers.
 */
#include "platform/linux/x11_overlay_geometry.h"

#include <algorithm>
#include <limits>

namespace vantorel::platform::linux_x11 {

namespace {

// Far more than any frame or shadow; a larger value is a broken or hostile property.
constexpr std::uint32_t kMaxExtent = 1u << 14;

// Inverted rectangles count as empty too, which is how intersection notices that two rectangles do
// not meet.
bool is_empty(const ScreenRect& r) { return r.width() <= 0 || r.height() <= 0; }

std::int64_t area(const ScreenRect& r) { return is_empty(r) ? 0 : r.width() * r.height(); }

// Squared distance between two rectangles (0 when they touch or overlap).
std::int64_t gap_squared(const ScreenRect& a, const ScreenRect& b) {
  // At most one of the two differences is positive. With a ending at 1920 and b starting at 2000
  // dx is 80; when the spans overlap both are negative and 0 wins.
  const std::int64_t dx = std::max({b.left - a.right, a.left - b.right, std::int64_t{0}});
  const std::int64_t dy = std::max({b.top - a.bottom, a.top - b.bottom, std::int64_t{0}});
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<Extents> extents_from(std::span<const std::uint32_t> items) {
  if (items.size() != 4) return std::nullopt;
  for (const std::uint32_t v : items) {
    if (v > kMaxExtent) return std::nullopt;
  }
  return Extents{items[0], items[1], items[2], items[3]};
}

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  const ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
  if (is_empty(r)) return {a.left, a.top, a.left, a.top};
  return r;
}

ScreenRect visible_frame(const ScreenRect& client, const ScreenRect& top,
                         const std::optional<Extents>& wm_frame,
                         const std::optional<Extents>& client_shadow) {
  ScreenRect frame = top;
  if (wm_frame) {
    frame = {client.left - wm_frame->left, client.top - wm_frame->top,
             client.right + wm_frame->right, client.bottom + wm_frame->bottom};
  }
  // Strictly less, so at least one pixel remains each way: margins of 200 and 200 on a frame 400
  // wide are ignored.
  if (client_shadow && client_shadow->left + client_shadow->right < frame.width() &&
      client_shadow->top + client_shadow->bottom < frame.height()) {
    frame = {frame.left + client_shadow->left, frame.top + client_shadow->top,
             frame.right - client_shadow->right, frame.bottom - client_shadow->bottom};
  }
  return frame;
}

std::optional<ScreenRect> work_area_for(const ScreenRect& window,
                                        std::span<const ScreenRect> monitors,
                                        const std::optional<ScreenRect>& desktop_work_area) {
  const ScreenRect* best = nullptr;
  std::int64_t best_overlap = 0;
  std::int64_t best_gap = std::numeric_limits<std::int64_t>::max();
  for (const ScreenRect& m : monitors) {
    if (is_empty(m)) continue;
    const std::int64_t overlap = area(intersection(window, m));
    const std::int64_t gap = gap_squared(window, m);
    // The first monitor that is not empty is taken as a start. Distance counts only while nothing
    // overlaps, and on a tie the earlier monitor stays.
    if (best == nullptr || overlap > best_overlap || (best_overlap == 0 && gap < best_gap)) {
      best = &m;
      best_overlap = overlap;
      best_gap = gap;
    }
  }
  if (best == nullptr) return std::nullopt;
  if (desktop_work_area) {
    const ScreenRect limited = intersection(*best, *desktop_work_area);
    if (!is_empty(limited)) return limited;
  }
  return *best;
}

}  // namespace vantorel::platform::linux_x11
