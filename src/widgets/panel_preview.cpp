/*
 * Draws the panel miniatures from two lists of plain boxes, rack cells and lane bars, which
 * `panel_style_preview` arranges by placement. The side kinds put the rack above the lanes in one
 * column; the others go through `strip_preview`, where edge and corner differ in their measures
 * alone.
 */
#include "widgets/panel_preview.h"

#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

namespace {

constexpr std::uint32_t kRackCell = 0xF1F2F4;
constexpr std::uint32_t kLaneBar = 0x2B2F38;

// A wide strip: the rack in one row, then a growing column of thin lane lines.
ui::Element strip_preview(float padding, float gap, float cell_gap, float cell_w, float cell_h,
                          float lane_h) {
  return ui::div()
      .size_full()
      .px(padding)
      .flex_row()
      .items_center()
      .gap(gap)
      .child(ui::div().flex_row().gap(cell_gap).children(preview_rack_cells(cell_w, cell_h)))
      .child(ui::div().flex_1().flex_col().gap(2).children(preview_lane_bars(lane_h)));
}

}  // namespace

std::vector<ui::Element> preview_rack_cells(float width, float height) {
  std::vector<ui::Element> cells;
  cells.reserve(15);
  for (int i = 0; i < 15; ++i) {
    cells.push_back(ui::div()
                        .w(width)
                        .h(height)
                        .flex_none()
                        .rounded(RADIUS_MINIATURE)
                        .bg(hex_color(kRackCell)));
  }
  return cells;
}

std::vector<ui::Element> preview_lane_bars(float height) {
  std::vector<ui::Element> bars;
  bars.reserve(3);
  for (int i = 0; i < 3; ++i)
    bars.push_back(ui::div().h(height).rounded(RADIUS_MINIATURE).bg(hex_color(kLaneBar)));
  return bars;
}

ui::Element panel_style_preview(std::uint8_t kind) {
  if (kind <= 1) {
    // The 15 cells need 15 x 4.5 + 14 x 1.5 = 88.5 px, so the rack wraps where the slot leaves
    // less than that between its paddings.
    return ui::div()
        .size_full()
        .px(4)
        .py(5)
        .flex_col()
        .gap(6)
        .child(ui::div().flex_row().flex_wrap().gap(1.5f).children(preview_rack_cells(4.5f, 7)))
        .children(preview_lane_bars(22));
  }
  if (kind <= 3) return strip_preview(6, 8, 2, 8, 14, 3);
  // Here the rack takes 15 x 4 + 14 x 1 = 74 px; the lane column grows into what remains after the
  // gap of 5 and the paddings.
  return strip_preview(4, 5, 1, 4, 12, 2);
}

}  // namespace vantorel::widgets
