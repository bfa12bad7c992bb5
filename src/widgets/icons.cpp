#include "widgets/icons.h"

#include "ui/paint.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element icon(std::string path, float size, ui::Hsla tint) {
  return ui::svg(std::move(path)).size(size).flex_none().text_color(tint);
}

ui::Element chevron(bool points_down) {
  // The fill covers the popover's border where the arrow joins it; the line continues that border
  // along the two slanted sides, offset by half a pixel so that its 1 px stroke covers whole
  // pixel rows at the base.
  const float fill_base = points_down ? 0 : 7.5f, fill_tip = points_down ? 7 : 0.5f;
  const float line_base = points_down ? 0.5f : 7, line_tip = points_down ? 7.5f : 0;
  return ui::canvas(nullptr,
                    [=](ui::PaintContext& pc, const ui::Bounds& b) {
                      const float x = b.origin.x, y = b.origin.y;
                      pc.fill_polygon(
                          {{x, y + fill_base}, {x + 7, y + fill_tip}, {x + 14, y + fill_base}},
                          hex_color(0xFFFFFF));
                      pc.stroke_polyline(
                          {{x, y + line_base}, {x + 7, y + line_tip}, {x + 14, y + line_base}}, 1,
                          hex_color(BORDER));
                    })
      .w(14)
      .h(8);
}

}  // namespace vantorel::widgets
