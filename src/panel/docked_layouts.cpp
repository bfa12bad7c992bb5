/*
 * Builds the element trees of the docked panel, open and folded, from a PanelState and a context
 * used to wire clicks. The open side layout stacks a header, an optional notice, a body that takes
 * the spare height and a footer, while the open edge layout borrows the corner panel's body. Both
 * folded forms are one clickable surface listing the cards left at the seats other than the
 * user's. Clicks are routed to Panel's handlers and the state is read here without being changed.
 * Builder calls run on moved elements, so a tree grown step by step has to be assigned back after
 * each call.
 */
#include "panel/docked_layouts.h"

#include <string>
#include <string_view>

#include "board/board_look.h"
#include "board/lane_metrics.h"
#include "board/rack_cell.h"
#include "board/seat_lanes_view.h"
#include "panel/corner_layout.h"
#include "panel/panel_widgets.h"

namespace vantorel::panel {

namespace {

// The seat the collapsed forms leave out: the user's own.
constexpr std::string_view kOwnSeat = "我";
// Shared by all the docked forms. The folded tab uses it on the whole shape, the other three on
// one edge chosen by panel.flip.
constexpr float kRadius = 8;
constexpr std::size_t kRackRowLength = 5;

// Takes the element by value and returns it, so a caller can wrap a temporary and go on chaining.
ui::Element panel_background(ui::Element e) {
  return std::move(e).bg(ui::rgb(look::kPanelBackground));
}

// In the side header a good status reads in plain light text; only warnings take their colour.
ui::Hsla side_status_color(Tone tone) {
  return tone == Tone::Good ? ui::rgb(look::kTextStrong) : tone_hsla(tone);
}

ui::Element side_header(const PanelState& panel, ui::Context<Panel>& cx) {
  // The status stays on one line and may shrink below its text width, so a long one is clipped
  // instead of pushing the buttons out.
  ui::Element status = ui::div()
                           .flex_row()
                           .items_center()
                           .gap(6)
                           .min_w_0()
                           .overflow_hidden()
                           .whitespace_nowrap()
                           .text_size(13)
                           .child(ui::text(panel.status)
                                      .font_weight(600)
                                      .text_color(side_status_color(panel.status_tone)));
  // Zero stands for no game state and adds no suffix; 3 gives "· 第 3 局".
  if (panel.round_number != 0) {
    status = std::move(status).child(ui::text("· 第 " + std::to_string(panel.round_number) + " 局")
                                         .text_color(ui::rgb(look::kTextMuted)));
  }
  // The empty flex_1 child takes the spare width and so holds the three buttons at the right end.
  // The fold arrow points towards the side that render_side_layout rounds: left when flip is set,
  // right otherwise.
  return ui::div()
      .h(44)
      .flex_none()
      .flex_row()
      .items_center()
      .gap(8)
      .pl(14)
      .pr(8)
      .child(ui::div().size(18).flex_none().rounded(5).bg(ui::rgb(look::kMark)))
      .child(std::move(status))
      .child(ui::div().flex_1().h_full())
      .child(header_button("reset", "↻").on_click(panel_click(cx, &Panel::on_reset)))
      .child(header_button("more", "⋯").on_click(panel_click(cx, &Panel::on_open_console)))
      .child(
          header_button("fold", panel.flip ? "«" : "»").on_click(panel_click(cx, &Panel::on_fold)));
}

// Text, fill and border come from the one tone colour at different opacities, so a tone needs no
// palette of its own here.
ui::Element side_notice(Tone tone, const std::string& notice) {
  const ui::Hsla color = tone_hsla(tone);
  return ui::div()
      .flex_col()
      .mx(14)
      .mb(8)
      .px(10)
      .py(8)
      .rounded(7)
      .bg(color.opacity(0.12f))
      .border_1()
      .border_color(color.opacity(0.25f))
      .text_size(12)
      .text_color(color)
      .child(ui::text(notice));
}

// Every rank in three rows of five, finished ones dark: the side panel has room for all of them,
// so hiding finished ranks does not apply here.
ui::Element side_rack(const PanelState& panel) {
  // Absent counts still give the full list of ranks, so the grid keeps its shape before a hand is
  // seen.
  const std::vector<std::uint8_t> ranks = board::board_columns(false, panel.remaining);
  ui::Element grid = ui::div().flex_col().gap(8);
  for (std::size_t first = 0; first < ranks.size(); first += kRackRowLength) {
    ui::Element row = ui::div().flex_row().gap(5);
    // The min ends the last row at the list's end: 15 ranks start rows at 0, 5 and 10, and a
    // length not divisible by five would give a short row rather than a read past the end.
    for (std::size_t i = first; i < std::min(first + kRackRowLength, ranks.size()); ++i) {
      row = std::move(row).child(
          board::rack_cell(panel.remaining, ranks[i], {30, 28, 20, 20, 6}).flex_1().min_w_0());
    }
    grid = std::move(grid).child(std::move(row));
  }
  ui::Element section = ui::div().flex_none().flex_col().px(14).pt(4).child(std::move(grid));
  // The hint depends on the counts alone, so it disappears with the first state that carries them.
  if (!panel.remaining) {
    section = std::move(section).child(ui::div()
                                           .mt(10)
                                           .text_size(12)
                                           .text_color(ui::rgb(look::kTextMuted))
                                           .flex_row()
                                           .justify_center()
                                           .child(ui::text("看到完整手牌后自动开始")));
  }
  return section;
}

// Dimming on a lost connection covers the rack and the lanes, whose numbers may be stale; the
// header, notice and footer are siblings and stay at full strength.
ui::Element side_body(const PanelState& panel) {
  return ui::div()
      .flex_1()
      .min_h_0()
      .overflow_hidden()
      .flex_col()
      .when(panel.network_lost,
            [](ui::Element e) { return std::move(e).opacity(look::kNetworkLostOpacity); })
      .child(side_rack(panel))
      // Lanes beyond the window's height are cut off at the footer rather than squeezed.
      .child(ui::div().flex_none().flex_col().px(14).pt(12).child(
          board::render_seat_lanes(panel.seats, board::kSideLaneMetrics, board::kSideLaneGap)));
}

ui::Element side_footer(const PanelState& panel) {
  // Recognition describes the capture, not the session, so it can read normal while the header
  // reports a lost connection.
  return ui::div()
      .h(34)
      .flex_none()
      .flex_row()
      .items_center()
      .gap(8)
      .px(14)
      .border_t(1)
      .border_color(white_at(0.06f))
      .text_size(12)
      .text_color(ui::rgb(look::kTextMuted))
      .child(status_dot(panel.recognition_tone, 6))
      .child(ui::text(panel.recognition))
      .child(ui::div().flex_1())
      .child(ui::text(panel.title));
}

// Visits seats in the order of panel.seats and compares labels by content. Seats 上, 我, 下 call f
// for 上, then 下.
template <class F>
void for_other_seats(const PanelState& panel, F&& f) {
  for (const SeatLane& seat : panel.seats) {
    if (seat.label != kOwnSeat) f(seat);
  }
}

// Sets no text size: the tab adds 14 itself, while in the bar the surrounding 12 applies.
ui::Element cards_left_element(const SeatLane& seat) {
  return ui::text(board::cards_left_text(seat.cards_left))
      .font_weight(600)
      .text_color(ui::rgb(look::kCardsLeft));
}

}  // namespace

ui::Element render_side_layout(const PanelState& panel, ui::Context<Panel>& cx) {
  ui::Element column =
      panel_background(ui::div().size_full().overflow_hidden().flex_col())
          .when(panel.flip, [](ui::Element e) { return std::move(e).rounded_l(kRadius); })
          .when(!panel.flip, [](ui::Element e) { return std::move(e).rounded_r(kRadius); })
          .child(side_header(panel, cx));
  // Without a notice the body follows the header directly and gains the height.
  if (panel.notice) column = std::move(column).child(side_notice(panel.notice_tone, *panel.notice));
  return std::move(column).child(side_body(panel)).child(side_footer(panel));
}

ui::Element render_side_tab(const PanelState& panel, ui::Context<Panel>& cx) {
  ui::Element tab =
      panel_background(ui::div().id("expand").size_full())
          .rounded(kRadius)
          .flex_col()
          .items_center()
          .py(10)
          .gap(8)
          .cursor_pointer()
          .on_click(panel_click(cx, &Panel::on_expand))
          .child(ui::text("‹").text_size(14).text_color(ui::rgb(look::kTextMuted)))
          .child(ui::text("记\n牌").text_size(12).text_color(ui::rgb(look::kTextStrong)));
  // The tab has no room for labels, so the order of the numbers is what tells the seats apart.
  // Capturing tab by reference works because the callback runs before for_other_seats returns.
  for_other_seats(panel, [&](const SeatLane& seat) {
    tab = std::move(tab).child(cards_left_element(seat).text_size(14));
  });
  return tab;
}

// Adds just the background and the rounding to the shared body: flip rounds the top edge,
// otherwise the bottom one.
ui::Element render_edge_layout(const PanelState& panel, ui::Context<Panel>& cx) {
  return panel_background(render_corner_body(panel, true, cx))
      .when(panel.flip, [](ui::Element e) { return std::move(e).rounded_t(kRadius); })
      .when(!panel.flip, [](ui::Element e) { return std::move(e).rounded_b(kRadius); });
}

ui::Element render_edge_bar(const PanelState& panel, ui::Context<Panel>& cx) {
  ui::Element bar =
      panel_background(ui::div().id("expand-bar").size_full())
          .when(panel.flip, [](ui::Element e) { return std::move(e).rounded_t(kRadius); })
          .when(!panel.flip, [](ui::Element e) { return std::move(e).rounded_b(kRadius); })
          .flex_row()
          .items_center()
          .gap(10)
          .px(12)
          .text_size(12)
          .text_color(ui::rgb(look::kTextStrong))
          .cursor_pointer()
          .on_click(panel_click(cx, &Panel::on_expand))
          .child(status_dot(panel.status_tone, 6))
          .child(ui::text("记牌中"));
  for_other_seats(panel, [&](const SeatLane& seat) {
    // Label and number share a row with a gap of 3 against the bar's 10, so each number reads as
    // belonging to its seat.
    bar = std::move(bar).child(ui::div()
                                   .flex_row()
                                   .gap(3)
                                   .child(ui::text(std::string(seat.label)))
                                   .child(cards_left_element(seat)));
  });
  // The arrow points away from the rounded edge: down when flip rounds the top, up when the bottom
  // is rounded.
  return std::move(bar)
      .child(ui::div().flex_1())
      .child(ui::text(panel.flip ? "⌄" : "⌃").text_color(ui::rgb(look::kTextMuted)));
}

}  // namespace vantorel::panel
