/*
 * Draws the seats of the card panel as a column of lanes. render_seat_lanes makes one lane_row per
 * seat, which sets a label cell with the seat's name and cards left beside the area of its play
 * chips. The fit switch of LaneMetrics steers the layout: with it, lanes share the height and
 * fit_plays picks the chips for one line; without it, chips wrap and lanes have a minimum height.
 */
#include "board/seat_lanes_view.h"

#include <string>

#include "board/board_look.h"
#include "board/chip_fit.h"
#include "board/rank_font.h"

namespace vantorel::board {

namespace {

// An unknown count is a lone dash without the unit. A known one is a row: 20 cards with show_unit
// read "20张". The dash and the unit set no font family here and so take the one from label_cell.
ui::Element cards_left_element(const SeatLane& lane, const LaneMetrics& metrics) {
  if (!lane.cards_left) {
    return ui::text(kUnknownCount)
        .text_size(metrics.count_font_size)
        .text_color(ui::rgb(colors::kCardsLeftUnknown));
  }
  ui::Element number =
      with_font(ui::text(std::to_string(*lane.cards_left)), rank_font(kRankNumberWeight, false))
          .text_size(metrics.count_font_size)
          .text_color(ui::rgb(colors::kCardsLeft));
  // Number and unit differ in size (18 and 11 in the side layout), so they are aligned on the
  // baseline.
  return ui::div()
      .flex_row()
      .items_baseline()
      .gap(2)
      .child(std::move(number))
      .when(metrics.show_unit, [](ui::Element row) {
        return std::move(row).child(
            ui::text(kCardsUnit)
                .text_size(kCardsUnitFontSize)
                .text_color(ui::rgb(colors::kSeatLabelText).opacity(colors::kUnitAlpha)));
      });
}

ui::Element label_cell(const SeatLane& lane, const LaneMetrics& metrics) {
  // Stretching lets the cell's background fill the lane even when wrapped chips make it taller. At
  // the side layout's width of 68 the padding is 6 on each side.
  return ui::div()
      .flex_none()
      .w(metrics.label_width)
      .self_stretch()
      .px(label_cell_padding_x(metrics.label_width))
      .bg(ui::rgb(colors::kSeatLabelCell))
      .flex_row()
      .items_center()
      .justify_between()
      .font_family(kLaneFontFamily)
      .line_height(1.0f)
      .child(ui::text(std::string(lane.label))
                 .font_weight(700)
                 .text_size(metrics.label_font_size)
                 .text_color(ui::rgb(colors::kSeatLabelText)))
      .child(cards_left_element(lane, metrics));
}

// The fade over the left edge of a clipped lane, where the oldest shown chip is cut off.
ui::Element clip_fade() {
  // Both stops use the lane's own colour and differ only in alpha, so the chips seem to sink into
  // the background: solid over the first 15% (6.6 of 44), then clearing to the right.
  const ui::Hsla lane = ui::rgb(colors::kLaneBackground);
  return ui::div()
      .absolute()
      .left(0.f)
      .top(0.f)
      .bottom(0.f)
      .w(kClipFadeWidth)
      .bg(ui::linear_gradient(90, ui::linear_color_stop(lane, 0.15f),
                              ui::linear_color_stop(lane.opacity(0), 1.0f)));
}

ui::Element plays_area(const SeatLane& lane, const LaneMetrics& metrics) {
  // relative() anchors the absolutely placed fade, min_w_0 lets the area get narrower than its
  // chips, and overflow_hidden cuts off what sticks out.
  ui::Element area =
      ui::div().flex_1().min_w_0().relative().flex_row().overflow_hidden().items_center().gap(
          metrics.chip_gap);
  if (!metrics.fit) {
    area = std::move(area).flex_wrap().content_center().px(10).py(9);
    for (const std::string& play : lane.plays)
      area = std::move(area).child(play_chip(play, metrics));
    return area;
  }
  const PlaysFit fit = fit_plays(lane.plays, metrics);
  area = std::move(area).px(6);
  // Plays are in playing order, so starting at fit.first leaves out the oldest and keeps the
  // newest at the right.
  for (std::size_t i = fit.first; i < lane.plays.size(); ++i) {
    area = std::move(area).child(play_chip(lane.plays[i], metrics));
  }
  // Packing to the right end pushes the excess out at the left edge. The fade is added last so
  // that it lies over the chips there.
  if (fit.clipped) area = std::move(area).justify_end().child(clip_fade());
  return area;
}

ui::Element lane_row(const SeatLane& lane, const LaneMetrics& metrics) {
  // Exactly one of the two when() conditions holds. min_h_0 lets fitted lanes shrink below their
  // content's height.
  return ui::div()
      .flex_row()
      .bg(ui::rgb(colors::kLaneBackground))
      .rounded(metrics.lane_radius)
      .overflow_hidden()
      .when(metrics.fit, [](ui::Element e) { return std::move(e).flex_1().min_h_0(); })
      .when(!metrics.fit, [](ui::Element e) { return std::move(e).min_h(kWrapLaneMinHeight); })
      .child(label_cell(lane, metrics))
      .child(plays_area(lane, metrics));
}

}  // namespace

ui::Element play_chip(const std::string& label, const LaneMetrics& metrics) {
  // flex_none keeps a chip from being squeezed on a full line, so its width stays near the
  // estimate fit_plays relies on.
  ui::Element chip = ui::div()
                         .flex_none()
                         .flex_row()
                         .items_center()
                         .h(metrics.chip_height)
                         .px(metrics.chip_padding_x)
                         .rounded(metrics.chip_radius)
                         .bg(ui::rgb(colors::kChipBackground))
                         .text_color(ui::rgb(colors::kChipText))
                         .text_size(metrics.chip_font_size)
                         .line_height(1.0f)
                         .child(ui::text(label));
  // Ligatures must be on here because chip_width counts each "10" as one glyph of 0.64.
  return with_font(std::move(chip), rank_font(kRankNumberWeight, true));
}

ui::Element render_seat_lanes(std::span<const SeatLane> lanes, const LaneMetrics& metrics,
                              float lane_gap) {
  ui::Element column = ui::div().flex_col().gap(lane_gap);
  for (const SeatLane& lane : lanes) column = std::move(column).child(lane_row(lane, metrics));
  return column;
}

}  // namespace vantorel::board
