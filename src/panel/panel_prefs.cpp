/*
 * Derives three things from one set of preferences: which way the panel is flipped, how big its
 * window opens, and the full record the dock works from. Nothing is stored between calls, so the
 * same preferences give the same answer wherever they are asked. The corner's measurements are
 * left to corner_body_size and corner_base_height.
 */
#include "panel/panel_prefs.h"

#include "panel/dock_target.h"

namespace vantorel::panel {

PanelLayout panel_layout(const prefs::Prefs& prefs) {
  switch (prefs.style) {
    case PanelStyle::Side:
      // Auto stays unflipped here but flips in the other two styles, so the three comparisons are
      // not interchangeable.
      return {PanelStyle::Side, prefs.side_place == PanelPlace::Second};
    case PanelStyle::Edge:
      return {PanelStyle::Edge, prefs.edge_place != PanelPlace::Second};
    case PanelStyle::Corner:
      return {PanelStyle::Corner, prefs.corner_place != PanelPlace::First};
  }
  return {PanelStyle::Side, false};
}

LogicalSize initial_panel_size(const prefs::Prefs& prefs, std::uint64_t columns,
                               std::uint32_t seats) {
  switch (prefs.style) {
    case PanelStyle::Side:
      return {prefs.side_width, 620};
    case PanelStyle::Edge:
      return {1000, prefs.edge_height};
    case PanelStyle::Corner: {
      const LogicalSize body = corner_body_size(columns, prefs.corner_lanes, seats);
      // The band lies outside the body: with three seats a body of 62 plus 20 opens at 82.
      return {body.width, body.height + kCornerTopBand};
    }
  }
  return {prefs.side_width, 620};
}

DockConfig dock_config(const prefs::Prefs& prefs, std::uint64_t columns, std::uint32_t seats,
                       bool hidden) {
  const bool top_corner = prefs.corner_place == PanelPlace::First;
  DockConfig config;
  config.corner_base_height = corner_base_height(seats);
  config.corner_offset = top_corner ? prefs.corner_offset : prefs.corner_offset_bottom;
  config.columns = columns;
  config.side_width = prefs.side_width;
  config.edge_height = prefs.edge_height;
  config.corner_lanes = prefs.corner_lanes;
  config.corner_scale = prefs.corner_scale;
  config.style = prefs.style;
  config.side_place = prefs.side_place;
  config.edge_place = prefs.edge_place;
  // Matches the Corner flip of panel_layout: Auto counts as bottom in both.
  config.corner_bottom = !top_corner;
  config.rack_only = prefs.corner_rack_only;
  config.collapsed = false;
  config.fade_on_hover = prefs.fade_on_hover;
  config.collapse_when_no_room = prefs.style == PanelStyle::Edge ? prefs.edge_collapse_when_no_room
                                                                 : prefs.collapse_when_no_room;
  config.hidden = hidden;
  return config;
}

}  // namespace vantorel::panel
