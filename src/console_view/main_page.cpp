// The main page: its two layouts (tracking and idle), the status card with the round's summary,
// and the inspector column.

#include <chrono>
#include <string>

#include "console_view/console_view.h"
#include "console_view/pages.h"
#include "console_view/shell_parts.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

constexpr std::uint32_t kWarning = 0xB25E00;
// Shared by the status card and the inspector, so the table section keeps its place when the
// layout changes. Sizes include border and padding: the inspector's content gets 260 - 2 x 14 - 2
// x 1 = 230.
constexpr float kLeftColumnWidth = 260;

// The title points at a string literal, so the struct owns nothing and can be copied freely.
struct StatusKind {
  const char* title;
  std::uint32_t color;
};

// The order of the checks is the priority. Ending comes first: a round that is being ended while
// the connection is down shows 正在结束记牌, not 恢复连接中. A status text that matches neither check counts
// as normal tracking.
StatusKind status_kind(const Console& c) {
  if (c.ending) return {"正在结束记牌", kWarning};
  // The session's notices of a lost connection all say "中断".
  if (c.status.find("中断") != std::string::npos) return {"恢复连接中", kWarning};
  return {"记牌中", widgets::SUCCESS};
}

// The label column is fixed at 64 so the values of all rows line up. The value takes the rest, and
// min_w_0 lets it become narrower than its text instead of pushing the row wider than the card.
ui::Element summary_row(std::string label, std::string value, std::uint32_t color) {
  return ui::div()
      .flex_row()
      .text_size(13)
      .child(ui::div()
                 .w(64)
                 .flex_none()
                 .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                 .child(std::move(label)))
      .child(ui::div()
                 .flex_1()
                 .min_w_0()
                 .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                 .text_color(widgets::hex_color(color))
                 .child(std::move(value)));
}

// The dot is two nested circles in one colour: a 16 wide halo at 15 % opacity around a solid 8
// wide centre. Title and dot take their colour and text from the same StatusKind, so they cannot
// disagree.
ui::Element status_header(const Console& c) {
  const StatusKind kind = status_kind(c);
  const ui::Hsla color = widgets::hex_color(kind.color);
  ui::Element row = ui::div()
                        .flex_row()
                        .items_center()
                        .gap(8)
                        .child(ui::div()
                                   .id("status-dot")
                                   .size(16)
                                   .flex_none()
                                   .rounded_full()
                                   .bg(color.opacity(0.15f))
                                   .center()
                                   .child(ui::div().size(8).rounded_full().bg(color)))
                        .child(ui::div()
                                   .id("status-title")
                                   .flex_1()
                                   .text_size(18)
                                   .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                                   .child(kind.title));
  // A count of 0 means there is no round number to show, so the badge is left out just as it is
  // without a snapshot.
  if (c.snapshot && c.snapshot->game_count != 0)
    row.child(widgets::badge("第 " + std::to_string(c.snapshot->game_count) + " 局",
                             widgets::FILL_SUBTLE, widgets::INK)
                  .id("round-badge"));
  return row;
}

// A missing snapshot and a snapshot with an empty hand read the same: both keep the waiting text.
// The count is the size of the snapshot's hand_cards at the time of the render.
ui::Element elapsed_line(const Console& c, ui::Instant now) {
  std::string hand = "等待识别完整手牌";
  if (c.snapshot && !c.snapshot->hand_cards.empty())
    hand = "本局起手 " + std::to_string(c.snapshot->hand_cards.size()) + " 张";
  return ui::div()
      .id("elapsed")
      .mt(6)
      .text_size(13)
      .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
      .child("已记 " + std::to_string(elapsed_minutes(c, now)) + " 分钟 · " + hand);
}

ui::Element summary(const Console& c) {
  using console::CaptureStatus;
  ui::Element rows = ui::div().id("summary").flex_col().gap(8);
  rows.child(summary_row("玩法", c.prefs.selection.label(), widgets::INK));
  // Just the two frame-delivering states count as normal. A closed window has its own text, and
  // everything else, including the wait for a first frame, falls to the default and reads as
  // interrupted.
  switch (c.capture_status) {
    case CaptureStatus::PictureFrames:
    case CaptureStatus::WindowFrames:
      rows.child(summary_row("识别", "正常", widgets::SUCCESS));
      break;
    case CaptureStatus::Closed:
      rows.child(summary_row("识别", "牌桌窗口已关闭", widgets::DANGER));
      break;
    default:
      rows.child(summary_row("识别", "采集中断", widgets::DANGER));
      break;
  }
  // The row appears just for a round that asked for advice. Then ai_available decides: 1 is on, 2
  // is still being opened, any other value is not on. The place comes from the current preference,
  // not from a value stored with the round.
  if (c.ai_this_round) {
    if (c.ai_available == 1) {
      const char* place = c.prefs.ai_position == prefs::AiPosition::Right ? "牌桌右侧" : "牌桌中央";
      rows.child(summary_row("AI 提示", std::string("已开启 · ") + place, widgets::INK));
    } else if (c.ai_available == 2) {
      rows.child(summary_row("AI 提示", "正在开启", widgets::TEXT_SECONDARY));
    } else {
      // The service did not grant advice for this round (its strip has closed).
      rows.child(summary_row("AI 提示", "未开启", widgets::TEXT_SECONDARY));
    }
  }
  return rows;
}

// A real round is enough by itself; the demonstration has no round and counts while its panel
// exists. Clearing the panel therefore brings the idle layout back.
bool tracking_layout(const Console& c) { return c.round.has_value() || (c.demo && c.panel); }

}  // namespace

// Whole minutes, rounded down: 59 s gives 0 and 3725 s gives 62. The early return covers a round
// that has not started and a clock that reads earlier than the start; without it a negative
// difference would turn into a huge unsigned number.
std::uint64_t elapsed_minutes(const Console& c, ui::Instant now) {
  if (!c.round_started || now <= *c.round_started) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *c.round_started);
  return static_cast<std::uint64_t>(seconds.count()) / 60;
}

ui::Element render_status_card(Console& c, ConsoleContext& cx) {
  return widgets::card()
      .id("status-card")
      .w(kLeftColumnWidth)
      .h_full()
      .flex_none()
      .p(16)
      .flex_col()
      .child(status_header(c))
      .child(elapsed_line(c, cx.app().now()))
      .child(widgets::divider())
      .child(summary(c))
      .child(widgets::divider())
      .child(render_shortcut_block());
}

// Both layouts share the body row and the table section; the layout decides the left column and
// the footer. The choice is made once, before anything is built, so column and footer come from
// the same answer.
ui::Element render_main_page(Console& c, ui::Window& window, ConsoleContext& cx) {
  const bool tracking = tracking_layout(c);
  ui::Element left;
  if (tracking) {
    left = render_status_card(c, cx);
  } else {
    left = ui::div()
               .id("inspector")
               .w(kLeftColumnWidth)
               .h_full()
               .flex_none()
               .overflow_y_scroll()
               .p(14)
               .rounded(12)
               .bg(widgets::hex_color(widgets::SURFACE))
               .border(1)
               .border_color(widgets::hex_color(widgets::HAIRLINE))
               .flex_col()
               .child(render_game_picker(c, window, cx));
    // The section may return nothing, and then the picker is the column's sole child.
    if (auto ai = render_ai_section(c, cx)) left.child(std::move(*ai));
  }
  // The body row takes the height the footer leaves. Its min_h_0 lets it become shorter than its
  // content, so in a low window the inspector scrolls and the footer stays in view. Across, 20 +
  // 260 + 20 + 440 + 20 makes up 760.
  ui::Element page = ui::div()
                         .id("main-page")
                         .size_full()
                         .flex_col()
                         .child(ui::div()
                                    .id("body-row")
                                    .flex_row()
                                    .flex_1()
                                    .min_h_0()
                                    .gap(20)
                                    .pt(10)
                                    .pr(20)
                                    .pb(14)
                                    .pl(20)
                                    .child(std::move(left))
                                    .child(render_table_section(c, window, cx)))
                         .child(tracking ? render_tracking_footer(cx) : render_idle_footer(c, cx));
  // Last: the AI section above read whether this is the page's first frame.
  c.rendered_once = true;
  return page;
}

}  // namespace vantorel::console_view
