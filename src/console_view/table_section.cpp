// The table section: the right-hand column of the main page. A header names the captured target,
// the table canvas shows the table chooser card (the live picture or a placeholder that explains
// the capture state) inside the six placement slots, and the placement controls close it.

#include <numeric>
#include <string>

#include "console_view/pages.h"
#include "console_view/table_section_icon.h"
#include "console_view/table_section_placement.h"
#include "console_view/table_section_state.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

using console::CaptureStatus;
using console::Console;
using widgets::hex_color;

// The chooser card and the change link can share one tab index because they are never drawn
// together: the card needs a table section that is not live, the link one that is.
constexpr int kChooserTab = 50;
// The stylised game window on the 404 x 266 canvas plate.
constexpr float kCardLeft = 50;
// The card covers 50 to 354 across and 38 to 228 down on the plate. The four outer placement slots
// are laid against these edges, so moving or resizing the card means changing the slot rectangles
// too.
constexpr float kCardTop = 38;
constexpr float kCardWidth = 304;
constexpr float kCardHeight = 190;
constexpr std::uint32_t kPictureBackground = 0x143844;
constexpr std::uint32_t kPillBackground = 0x141413;
constexpr std::uint32_t kPillGood = 0x3ECF8E;
constexpr std::uint32_t kPillWaiting = 0xB7B5B0;
// A capture error is shown verbatim; more than this many lines of it are cut off.
constexpr float kSubtitleLines = 3;

// What the chooser card says in one state. `clickable` decides together on the pointer cursor, the
// hover style, the tab stop and the click handler.
struct Placeholder {
  std::string title;
  std::string subtitle;
  bool clickable = false;
};

// Picks the card's text by priority: a pick in progress on screen hides any capture state, a
// capture state with its own text comes next, and the remaining cases differ by whether a round is
// being tracked. While tracking, no result is clickable, so the table cannot be changed from this
// card during a round.
Placeholder placeholder_of(const Console& c) {
  const bool tracking = table_section::tracking(c);
  if (c.picking_on_screen) return {"正在选择窗口…", "请在屏幕上点一下游戏窗口", false};
  switch (c.capture_status) {
    case CaptureStatus::WaitingFirstFrame:
      return {"正在获取画面…", "正在等待第一帧画面", false};
    case CaptureStatus::Closed:
      return {"牌桌窗口已关闭", "点这里重新选择", !tracking};
    case CaptureStatus::Failed:
      // An error that is absent or empty falls back to the hint, so the subtitle is never blank.
      return {"无法获取画面", c.error && !c.error->empty() ? *c.error : "点这里重新选择",
              !tracking};
    // Statuses without a text of their own leave the switch and are told apart by tracking below.
    default:
      break;
  }
  if (tracking) return {"没有牌桌画面", "牌桌窗口可能已经关闭", false};
  return {"未选择牌桌", "点这里选择正在打牌的窗口", true};
}

struct Pill {
  std::string text;
  std::uint32_t colour;
};

// Chooses the text and dot colour of the status pill. Tracking is tested first, so a running round
// hides the recognition result. Without a round `c.frame` is read unchecked, so it must be set by
// then; the one caller, live_card, is used just for a live section.
Pill pill_of(const Console& c) {
  if (table_section::tracking(c)) {
    // A count of 0 is treated like a missing snapshot, so the pill never shows a round number 0.
    if (c.snapshot && c.snapshot->game_count != 0)
      return {"记牌中 · 第 " + std::to_string(c.snapshot->game_count) + " 局", kPillGood};
    return {"记牌中", kPillGood};
  }
  if (c.frame->recognized) {
    // The 64-bit start value makes the sum run in 64 bits, as accumulate adds in the type of its
    // start value. Counts of 4, 3 and 2 give 9 cards.
    const std::uint64_t cards =
        std::accumulate(c.frame->counts.begin(), c.frame->counts.end(), std::uint64_t{0});
    return {"识别正常 · 画面 " + std::to_string(cards) + " 张", kPillGood};
  }
  return {"开始记牌后识别", kPillWaiting};
}

// Draws the captured picture at the same place and size as the chooser card, so the plate keeps
// its layout when the section goes live. Call it just while the section is live, as it reads
// `c.frame` unchecked.
ui::Element live_card(const Console& c) {
  const Pill pill = pill_of(c);
  ui::Element picture = ui::div()
                            .id("table-picture")
                            .size_full()
                            .rounded(5)
                            .overflow_hidden()
                            .bg(hex_color(kPictureBackground))
                            .shadow({{hex_color(widgets::SHADOW).opacity(0.1f), {0, 1}, 3, 0},
                                     {hex_color(widgets::SHADOW).opacity(0.1f), {0, 1}, 2, -1}});
  // A frame may come without a preview; the picture's dark background then stands in for it.
  if (c.frame->preview)
    picture = std::move(picture).child(
        ui::img(c.frame->preview).size_full().object_fit(ui::ObjectFit::cover));
  return ui::div()
      .id("table-live")
      .absolute()
      .left(kCardLeft)
      .top(kCardTop)
      .w(kCardWidth)
      .h(kCardHeight)
      .child(std::move(picture))
      .child(ui::div()
                 .id("table-status")
                 .absolute()
                 .left(6.f)
                 .top(16.f)
                 .h(22)
                 .px(9)
                 .rounded_full()
                 .bg(hex_color(kPillBackground).opacity(0.85f))
                 .flex_row()
                 .items_center()
                 .gap(6)
                 .text_size(widgets::FONT_SIZE_CAPTION)
                 .text_color(hex_color(widgets::SURFACE))
                 .child(ui::div().size(6).flex_none().rounded_full().bg(hex_color(pill.colour)))
                 .child(pill.text));
}

// Builds the card in two stages: first the look that every state shares, then, for a clickable
// state, the pointer, hover style, tab stop and click handler.
ui::Element chooser_card(Console& c, ui::Context<Console>& cx) {
  const Placeholder face = placeholder_of(c);
  const ui::Hsla secondary = hex_color(widgets::TEXT_SECONDARY);
  // The subtitle's height is limited to three lines of 17/12 of the caption size, which would be
  // 51 px for a 12 px caption. Longer text is cut there, so it cannot push the icon and title out
  // of the centred column.
  ui::Element card =
      ui::div()
          .id("table-chooser")
          .absolute()
          .left(kCardLeft)
          .top(kCardTop)
          .w(kCardWidth)
          .h(kCardHeight)
          .px(20)
          .rounded(widgets::RADIUS_CONTROL)
          .border_1()
          .border_dashed()
          .border_color(hex_color(widgets::TEXT_MUTED))
          .bg(hex_color(widgets::WINDOW_BACKGROUND))
          // A long error text stays inside the card.
          .overflow_hidden()
          .flex_col()
          .items_center()
          .justify_center()
          .gap(6)
          .child(widgets::icon("icons/window.svg", 24, secondary))
          .child(ui::div()
                     .text_size(widgets::FONT_SIZE_LARGE)
                     .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                     .child(face.title))
          .child(ui::div()
                     .id("table-chooser-subtitle")
                     .max_w(ui::relative(1))
                     .max_h(kSubtitleLines * widgets::FONT_SIZE_CAPTION * 17.f / 12.f)
                     .overflow_hidden()
                     .text_size(widgets::FONT_SIZE_CAPTION)
                     .text_color(secondary)
                     .text_center()
                     .child(face.subtitle));
  // Leaving here gives the waiting and tracking states no handler at all, so a click on them does
  // nothing.
  if (!face.clickable) return card;
  card = widgets::chooser_hover(std::move(card).cursor_pointer());
  // Under an open layer the card gives up its tab stop so that the keyboard cannot reach it. The
  // click handler stays attached, as the layer's backdrop takes the pointer events.
  if (!table_section::overlay_open(c))
    card = widgets::focus_ring(c.focus_visible, std::move(card), kChooserTab);
  return std::move(card).on_click(
      cx.listener([](Console& console, const ui::ClickEvent&, ui::EventContext&,
                     ui::Context<Console>& ccx) { console.on_table_chooser_click(ccx); }));
}

// Shows the section title alone until the section is live. Then the right side gains the target:
// an icon if it is a window, its label, and a link to change it unless a round is being tracked.
ui::Element header_row(Console& c, ui::Context<Console>& cx) {
  ui::Element row = ui::div()
                        .id("table-header")
                        .h(24)
                        .mb(8)
                        .flex_none()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .child(widgets::section_title("牌桌"));
  if (!table_section::live(c)) return row;
  ui::Element target = ui::div().id("table-target").flex_row().items_center().gap(6).min_w_0();
  // Both tests are needed: the target may be something other than a window, and `table_window` is
  // dereferenced to look up the icon.
  if (c.target_is_window && c.table_window)
    target =
        std::move(target).child(window_icon_box(c, console::WindowKey::of(*c.table_window), 18));
  // The label stays on one line and is clipped at 260 px, so a long window title leaves room for
  // the link beside it.
  target = std::move(target).child(ui::div()
                                       .id("table-target-label")
                                       .max_w(260)
                                       .overflow_hidden()
                                       .whitespace_nowrap()
                                       .text_size(widgets::FONT_SIZE_BODY)
                                       .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                                       .child(c.target_label));
  // No link is drawn while tracking, which matches the chooser card: the table stays fixed during
  // a round.
  if (!table_section::tracking(c)) {
    ui::Element link = widgets::link_button("change-table", "更换");
    if (!table_section::overlay_open(c))
      link = widgets::focus_ring(c.focus_visible, std::move(link), kChooserTab);
    target = std::move(target).child(std::move(link).on_click(
        cx.listener([](Console& console, const ui::ClickEvent&, ui::EventContext&,
                       ui::Context<Console>& ccx) { console.on_change_table_click(ccx); })));
  }
  return std::move(row).child(std::move(target));
}

}  // namespace

// Stacks the header, the canvas and the placement controls in a column 440 px wide. Everything is
// derived again from the console on each render, so a click handler just changes the console.
ui::Element render_table_section(Console& console, ui::Window&, ui::Context<Console>& cx) {
  // Read once for the plate, so the choice of card and the outline colour of the slots lying on it
  // agree.
  const bool live = table_section::live(console);
  const int current = current_place_slot(console.prefs);
  ui::Element plate = ui::div()
                          .id("table-plate")
                          .relative()
                          .w(404)
                          .h(266)
                          .flex_none()
                          .child(live ? live_card(console) : chooser_card(console, cx));
  // The slots are added after the card because slots 4 and 5 lie on top of it, while 0 to 3
  // surround it. That is why just those two use the outline for dark ground, and just while the
  // live picture is under them.
  for (int slot = 0; slot < kPlaceSlots; ++slot)
    plate = std::move(plate).child(
        render_place_slot(console, slot, slot == current, live && slot >= 4, cx));
  ui::Element section = ui::div()
                            .id("table-section")
                            .w(440)
                            .h_full()
                            .flex_none()
                            .flex_col()
                            .child(header_row(console, cx))
                            .child(ui::div()
                                       .id("table-canvas")
                                       .flex_1()
                                       .min_h(266)
                                       .rounded(widgets::RADIUS_CARD)
                                       .border_1()
                                       .border_color(hex_color(widgets::HAIRLINE))
                                       .bg(hex_color(widgets::FILL_SUBTLE))
                                       .flex_row()
                                       .center()
                                       .child(std::move(plate)));
  // The controls come as a list and become direct children of the column, below the canvas.
  return std::move(section).children(render_placement_controls(console, cx));
}

}  // namespace vantorel::console_view
