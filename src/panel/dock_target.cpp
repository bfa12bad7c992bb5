/*
 * Turns the configured style and the game window's geometry into the panel's rectangle in physical
 * pixels. dock_target picks a function by style; side and edge docking try the preferred place,
 * then the opposite one, and hand over to no_room_target if neither fits the work area. Configured
 * sizes are logical and pass through physical_px before they meet frame or client coordinates.
 */
#include "panel/dock_target.h"

#include <algorithm>

#include "panel/corner_scale.h"
#include "panel/physical_px.h"

namespace vantorel::panel {

namespace {

using platform::ScreenRect;

// The client size is divided by the display scale because corner_scale works in logical pixels;
// the result is converted back below.
DockTarget corner_target(const DockConfig& config, const DockGeometry& g, bool interactive,
                         bool bottom) {
  const double s = g.scale;
  const ScreenRect& c = g.client;
  const CornerScale cs = corner_scale(config.corner_lanes, config.corner_base_height,
                                      config.corner_scale, config.rack_only, config.columns,
                                      static_cast<float>(static_cast<double>(c.width()) / s),
                                      static_cast<float>(static_cast<double>(c.height()) / s));
  // The panel never becomes wider than the client, even where the lower limit of the scale would
  // ask for more.
  const std::int64_t width =
      std::min<std::int64_t>(physical_px(cs.base_width * cs.scale, s), c.width());
  const float extra = kCornerTopBand + (interactive ? kCornerToolbarHeight : 0);
  const std::int64_t height = physical_px(config.corner_base_height * cs.scale + extra, s);
  const std::int64_t x = c.right - physical_px(config.corner_offset.first, s) - width;
  // At the top the badge's band is taken off again, so the offset applies to the card: with a
  // client top of 100 and an offset of 30 the window starts at 110 and the card at 130.
  const std::int64_t y =
      bottom ? c.bottom - physical_px(config.corner_offset.second, s) - height
             : c.top - physical_px(kCornerTopBand, s) + physical_px(config.corner_offset.second, s);
  DockTarget target;
  target.rect = ScreenRect::from_size(x, y, width, height);
  target.mode = PanelStyle::Corner;
  target.flip = bottom;
  target.corner = cs;
  return target;
}

// The tab lies inside the frame at its right edge, since there is no room outside. The corner
// fall-back uses the top corner whatever corner_bottom says.
DockTarget no_room_target(const DockConfig& config, const DockGeometry& g, bool interactive) {
  if (config.collapse_when_no_room) {
    const std::int64_t w = physical_px(kFoldedThickness, g.scale);
    const std::int64_t h =
        std::min<std::int64_t>(physical_px(kFoldedSideHeight, g.scale), g.frame.height());
    DockTarget target;
    target.rect = ScreenRect::from_size(g.frame.right - w, g.frame.top, w, h);
    target.mode = PanelStyle::Side;
    target.tab = true;
    return target;
  }
  DockTarget target = corner_target(config, g, interactive, false);
  target.corner_fallback = true;
  return target;
}

DockTarget side_target(const DockConfig& config, const DockGeometry& g, bool interactive) {
  const double s = g.scale;
  const ScreenRect& f = g.frame;
  const std::int64_t w = physical_px(config.collapsed ? kFoldedThickness : config.side_width, s);
  const bool right_fits = f.right + w <= g.work_area.right;
  const bool left_fits = f.left - w >= g.work_area.left;
  // Auto and First both mean the right side.
  const bool prefer_left = config.side_place == PanelPlace::Second;
  bool left = false;
  if (prefer_left ? left_fits : right_fits) {
    left = prefer_left;
  } else if (prefer_left ? right_fits : left_fits) {
    left = !prefer_left;
  } else {
    return no_room_target(config, g, interactive);
  }
  // Folded, the height is at most that of the frame; open, it is at least kSideMinHeight, so a
  // panel beside a 400 px high game reaches below it.
  const std::int64_t h = config.collapsed
                             ? std::min<std::int64_t>(physical_px(kFoldedSideHeight, s), f.height())
                             : std::max<std::int64_t>(physical_px(kSideMinHeight, s), f.height());
  DockTarget target;
  target.rect = ScreenRect::from_size(left ? f.left - w : f.right, f.top, w, h);
  target.mode = PanelStyle::Side;
  target.flip = left;
  return target;
}

// Mirrors side_target with above as the default and Second meaning below; flip is set when the
// panel sits above.
DockTarget edge_target(const DockConfig& config, const DockGeometry& g, bool interactive) {
  const double s = g.scale;
  const ScreenRect& f = g.frame;
  const std::int64_t h = physical_px(config.collapsed ? kFoldedThickness : config.edge_height, s);
  const bool above_fits = f.top - h >= g.work_area.top;
  const bool below_fits = f.bottom + h <= g.work_area.bottom;
  const bool prefer_below = config.edge_place == PanelPlace::Second;
  bool above = false;
  if (prefer_below ? below_fits : above_fits) {
    above = !prefer_below;
  } else if (prefer_below ? above_fits : below_fits) {
    above = prefer_below;
  } else {
    return no_room_target(config, g, interactive);
  }
  const std::int64_t w = config.collapsed
                             ? std::min<std::int64_t>(physical_px(kFoldedEdgeWidth, s), f.width())
                             : f.width();
  DockTarget target;
  target.rect = ScreenRect::from_size(f.left, above ? f.top - h : f.bottom, w, h);
  target.mode = PanelStyle::Edge;
  target.flip = above;
  return target;
}

}  // namespace

DockTarget dock_target(const DockConfig& config, const DockGeometry& geometry, bool interactive) {
  switch (config.style) {
    case PanelStyle::Side:
      return side_target(config, geometry, interactive);
    case PanelStyle::Edge:
      return edge_target(config, geometry, interactive);
    case PanelStyle::Corner:
      return corner_target(config, geometry, interactive, config.corner_bottom);
  }
  // Reached only if style holds a value outside the three cases, which is then treated as Side.
  return side_target(config, geometry, interactive);
}

}  // namespace vantorel::panel
