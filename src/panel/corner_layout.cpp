/*
 * Builds the corner card and the body it shares with the edge layout as a tree of ui elements,
 * from nothing but the PanelState passed in. render_corner_body first has body_sizes work out the
 * measures for one of the two layouts, then lays out the rack, the lanes if they show and, for the
 * edge layout, a button column. render_corner_layout wraps that body in a card, hangs the status
 * badge above it and adds the toolbar while the panel is interactive. The widths here must agree
 * with corner_scale and corner_size, which choose the base width and the scale that arrive in the
 * state.
 */
#include "panel/corner_layout.h"

#include <algorithm>
#include <string>

#include "board/rack_cell.h"
#include "board/seat_lanes_view.h"
#include "panel/panel_widgets.h"

namespace vantorel::panel {

namespace {

// The lengths are stored ready to use, already multiplied by m, except rack_width, which
// render_corner_body multiplies itself.
struct BodySizes {
  float m = 1;  // the factor every size inside the body is multiplied by
  board::RackCellSize cell;
  float column_width = 0;
  float column_gap = 0;
  float rack_width = 0;  // unscaled
  // False only in a corner card that shows the rack alone; render_corner_body then adds no lanes
  // and the metrics go unused.
  bool lanes = true;
  board::LaneMetrics metrics;
  float lane_gap = 0;
};

// Edge sizes are fixed numbers with m at 1, while corner sizes are base sizes times m. Widths are
// subtracted unscaled, and only the finished lane width is multiplied by m.
BodySizes body_sizes(const PanelState& panel, bool edge, std::size_t column_count) {
  const auto n = static_cast<float>(column_count);
  BodySizes b;
  if (edge) {
    b.m = 1;
    b.cell = {30, 34, 20, 24, 5};
    b.column_width = 27;
    b.column_gap = 2;
    // Each column takes 27 px plus a 2 px gap, less the gap after the last one: 15 columns give 29
    // * 15 - 2 = 433. With no columns the result would be -2, hence the lower bound of zero.
    b.rack_width = std::max(29 * n - 2, 0.0f);
  } else {
    // The same lower limit of 0.5 that corner_scale applies, so a smaller scale in the state
    // cannot shrink the body any further.
    const float m = std::max(panel.scale, 0.5f);
    b.m = m;
    b.cell = {26 * m, 24 * m, 17 * m, 20 * m, 4 * m};
    b.column_width = 22 * m;
    b.column_gap = m;
    // The same sum as corner_rack_width, 344 for 15 columns, but held at zero when there are no
    // columns.
    b.rack_width = std::max(23 * n - 1, 0.0f);
    b.lanes = !panel.rack_only && !panel.forced_rack;
  }
  // The lanes get what the base width leaves after the padding, the rack, the gap, a label cell
  // and the plays' padding (and the edge layout's button column).
  const float base = edge ? panel.corner_size.width / b.m : panel.base_width;
  // For a corner card with a base width of 638 and 15 columns this leaves 638 - 24 - 344 - 8 - 50
  // - 12 = 200. The fixed parts add up to the 94 used in corner_scale and corner_body_size, so a
  // change to one of them has to be made there too.
  float lane_width = base - 24 - b.rack_width - 8 - 50 - 12 - (edge ? 34 : 0);
  // A rack-only base width of 370 would give -68 here. The negated test also turns a NaN into
  // zero, which `lane_width <= 0` would let through.
  if (!(lane_width > 0)) lane_width = 0;
  if (edge) {
    b.metrics = {.fit = true,
                 .plays_max_width = lane_width,
                 .label_width = 50,
                 .label_font_size = 13,
                 .count_font_size = 15,
                 .chip_height = 17,
                 .chip_font_size = 13,
                 .chip_padding_x = 4,
                 .chip_gap = 3,
                 .lane_radius = 5,
                 .chip_radius = 3,
                 .show_unit = false};
    b.lane_gap = 3;
  } else {
    const float m = b.m;
    b.metrics = {.fit = true,
                 .plays_max_width = lane_width * m,
                 .label_width = 50 * m,
                 .label_font_size = 12 * m,
                 .count_font_size = 14 * m,
                 .chip_height = 16 * m,
                 .chip_font_size = 13 * m,
                 .chip_padding_x = 4 * m,
                 .chip_gap = 3 * m,
                 .lane_radius = 4 * m,
                 .chip_radius = 3 * m,
                 .show_unit = false};
    b.lane_gap = 2 * m;
  }
  return b;
}

// The edge body gets no status badge, so the status tone shows as a dot above the buttons.
ui::Element edge_button_column(const PanelState& panel, ui::Context<Panel>& cx) {
  return ui::div()
      .w(30)
      .flex_none()
      .flex_col()
      .items_center()
      .justify_center()
      .gap(1)
      .border_l(1)
      .border_color(white_at(0.06f))
      .child(status_dot(panel.status_tone, 6).mb(3))
      .child(header_button("reset", "↻").on_click(panel_click(cx, &Panel::on_reset)))
      .child(header_button("more", "⋯").on_click(panel_click(cx, &Panel::on_open_console)))
      .child(header_button("fold", "⌃").on_click(panel_click(cx, &Panel::on_fold)));
}

// The round number replaces the status text only while the tone is Good and the number is not
// zero, so round 3 reads "第 3 局"; any other tone keeps its own message visible.
std::string badge_text(const PanelState& panel) {
  if (panel.status_tone == Tone::Good && panel.round_number != 0) {
    return "第 " + std::to_string(panel.round_number) + " 局";
  }
  return panel.status;
}

// Placed against the card, which is `relative`, and starting 20 px above its top edge, in the room
// that the spacer in render_corner_layout keeps free. Its height and text do not follow the
// panel's scale; only its distance from the right does.
ui::Element status_badge(const PanelState& panel) {
  return ui::div()
      .absolute()
      .top(-20.f)
      .right(10 * panel.scale)
      .h(18)
      .px(7)
      .rounded_full()
      .bg(ui::rgb(look::kPanelBackground))
      .border_1()
      .border_color(white_at(0.1f))
      .flex_row()
      .items_center()
      .gap(5)
      .text_size(10)
      .font_weight(600)
      .text_color(ui::rgb(look::kTextStrong))
      .child(status_dot(panel.status_tone, 5))
      .child(ui::text(badge_text(panel)));
}

ui::Element toolbar(const PanelState& panel, ui::Context<Panel>& cx) {
  ui::Element bar =
      ui::div()
          .flex_row()
          .gap(2)
          .p(3)
          .rounded(9)
          .bg(ui::rgb(look::kPanelBackground))
          .border_1()
          .border_color(white_at(0.08f))
          .text_size(12)
          .text_color(ui::rgb(look::kText))
          .child(
              toolbar_button("t-reset", "↻ 重新记牌").on_click(panel_click(cx, &Panel::on_reset)))
          .child(toolbar_button("t-swap", panel.flip ? "⇅ 移到右上" : "⇅ 移到右下")
                     .on_click(panel_click(cx, &Panel::on_swap_corner)));
  // Without room for the full layout the rack-only switch could change nothing.
  if (!panel.forced_rack || panel.rack_only) {
    // With rack_only set the button stays even if the full layout would not fit, because it is the
    // way back out of that mode.
    bar = std::move(bar).child(toolbar_button("t-mini", panel.rack_only ? "▭ 完整" : "— 只看牌架")
                                   .on_click(panel_click(cx, &Panel::on_toggle_rack_only)));
  }
  bar = std::move(bar).child(
      toolbar_button("t-console", "⚙").on_click(panel_click(cx, &Panel::on_open_console)));
  // The margin goes on the side facing the card: below the bar when the panel is flipped and the
  // bar stands above the card, otherwise above the bar.
  return ui::div()
      .flex_none()
      .flex_row()
      .justify_end()
      .when(panel.flip, [](ui::Element e) { return std::move(e).mb(kToolbarMargin); })
      .when(!panel.flip, [](ui::Element e) { return std::move(e).mt(kToolbarMargin); })
      .child(std::move(bar));
}

}  // namespace

ui::Element render_corner_body(const PanelState& panel, bool edge, ui::Context<Panel>& cx) {
  const std::vector<std::uint8_t> columns =
      board::board_columns(panel.hide_finished, panel.remaining);
  // The sizes depend on the number of columns actually shown, so hiding finished ranks narrows the
  // rack and leaves the lanes more width.
  const BodySizes b = body_sizes(panel, edge, columns.size());

  ui::Element rack = ui::div().flex_none().flex_row().gap(b.column_gap).w(b.rack_width * b.m);
  for (std::uint8_t rank : columns) {
    rack = std::move(rack).child(
        board::rack_cell(panel.remaining, rank, b.cell).flex_none().w(b.column_width));
  }
  // The vertical padding of 5 on each side is the 10 that corner_base_height adds, and the
  // horizontal 12 on each side is the 24 that body_sizes subtracts.
  ui::Element body = ui::div()
                         .size_full()
                         .flex_row()
                         .px(12 * b.m)
                         .py(edge ? 8 : 5 * b.m)
                         .gap(8 * b.m)
                         .child(ui::div().flex_row().items_center().child(std::move(rack)))
                         .when(panel.network_lost, [](ui::Element e) {
                           return std::move(e).opacity(look::kNetworkLostOpacity);
                         });
  if (b.lanes) {
    // The lanes take the width left in the row, and a minimum width of zero lets them shrink below
    // their content instead of pushing the row wider.
    body = std::move(body).child(
        board::render_seat_lanes(panel.seats, b.metrics, b.lane_gap).relative().flex_1().min_w_0());
  }
  if (edge) body = std::move(body).child(edge_button_column(panel, cx));
  return body;
}

ui::Element render_corner_layout(const PanelState& panel, ui::Context<Panel>& cx) {
  const float s = panel.scale;
  // Either flag gives the same narrow card, sized by its content and pushed to the right edge by
  // items_end; the full card fills the window's width.
  const bool rack = panel.rack_only || panel.forced_rack;
  ui::Element card = ui::div()
                         .id("corner-panel")
                         .relative()
                         .h(panel.corner_size.height * s)
                         .when(!rack, [](ui::Element e) { return std::move(e).w_full(); })
                         .when(rack, [](ui::Element e) { return std::move(e).flex_none(); })
                         .rounded(10 * s)
                         .bg(ui::rgb(look::kPanelBackground).opacity(panel.opacity))
                         .border_1()
                         .border_color(panel.interactive ? ui::rgb(look::kInteractiveBorder)
                                                         : ui::black().opacity(0.45f))
                         .when(panel.interactive,
                               [](ui::Element e) {
                                 // A press on the card moves the window with the pointer; the dock
                                 // thread watches where it is dropped.
                                 return std::move(e)
                                     .cursor(ui::CursorStyle::closed_hand)
                                     .window_control_area(ui::WindowControlArea::drag);
                               })
                         .child(render_corner_body(panel, false, cx))
                         .child(status_badge(panel));
  // Room above the card for the badge.
  ui::Element spacer = ui::div().flex_none().h(20);

  ui::Element layout = ui::div()
                           .size_full()
                           .flex_col()
                           .when(rack, [](ui::Element e) { return std::move(e).items_end(); })
                           .when(panel.dimmed, [](ui::Element e) {
                             return std::move(e).opacity(look::kDimmedOpacity);
                           });
  // A flipped panel is anchored at the bottom, so its content is packed downwards and the toolbar
  // comes first. The card therefore stays where it is when the window grows upwards for the
  // toolbar.
  if (panel.flip) {
    layout = std::move(layout).justify_end();
    if (panel.interactive) layout = std::move(layout).child(toolbar(panel, cx));
    return std::move(layout).child(std::move(spacer)).child(std::move(card));
  }
  layout = std::move(layout).child(std::move(spacer)).child(std::move(card));
  if (panel.interactive) layout = std::move(layout).child(toolbar(panel, cx));
  return layout;
}

}  // namespace vantorel::panel
