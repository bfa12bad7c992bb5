// The window picker page: the listed windows as picture tiles (mini-game windows) and a foldable
// list (every other window), picked with a click or started with a double click.

#include <string>
#include <vector>

#include "console_view/pages.h"
#include "console_view/table_section_icon.h"
#include "console_view/table_section_state.h"
#include "console_view/window_picker_sizes.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

using console::Console;
using widgets::hex_color;

// Three tiles with two gaps of 12 fill a row: 3 * 232 + 2 * 12 = 720, the 760 px window less the
// body's padding of 20 on each side. The `g % 3` test in `body` relies on this, so change the two
// together.
constexpr float kTileWidth = 232;
constexpr float kPictureHeight = 108;
constexpr std::uint32_t kPictureBackground = 0xDDDDDD;
// Opacity of the footer's confirm button while no window is selected.
constexpr float kDimmed = 0.4f;
// The name row and caption line heights that make a tile as high as the 164 px filler tile.
constexpr float kNameLine = 16;
// From top to bottom: padding 8, picture 108, margin 8, name 16, margin 2, caption 12, padding 8
// and two 1 px borders, 164 in all. A change to one of these needs the filler tile's height
// changed too.
constexpr float kCaptionLine = 12;

using Listener = std::function<void(Console&, const ui::ClickEvent&, ui::Context<Console>&)>;

// The state is read again when a click arrives: under an open overlay, or once the page has
// closed (the rest of a triple click after the double click that started a capture), a click does
// nothing.
ui::Element on_click(ui::Element e, ui::Context<Console>& cx, Listener f) {
  // The page's click handlers are all attached through this wrapper, so the handlers themselves
  // need no check of their own. A new clickable element should use it as well.
  return std::move(e).on_click(
      cx.listener([f = std::move(f)](Console& c, const ui::ClickEvent& event, ui::EventContext&,
                                     ui::Context<Console>& ccx) {
        if (table_section::overlay_open(c) || !c.picker_open) return;
        f(c, event, ccx);
      }));
}

// Windows are compared by handle alone, so a window whose title has changed since it was picked
// still shows as selected. With no selection the result is false.
bool selected(const Console& c, const capture::WindowCandidate& w) {
  return c.picker_selection && c.picker_selection->hwnd == w.hwnd;
}

// The candidate is copied into the handler, because the click comes after this render has ended
// and `c.windows` may hold a new listing by then.
ui::Element window_click(ui::Element e, const capture::WindowCandidate& w,
                         ui::Context<Console>& cx) {
  return on_click(std::move(e), cx,
                  [w](Console& c, const ui::ClickEvent& event, ui::Context<Console>& ccx) {
                    // A keyboard activation has no click count of its own and is passed on as a
                    // single click. A mouse click passes its real count, which is how the
                    // controller can tell a double click.
                    c.on_window_row_click(w, event.keyboard ? 1 : event.click_count(), ccx);
                  });
}

// The hint under the title follows `picking_on_screen`, so it changes on the next render after the
// controller enters or leaves that mode.
ui::Element header(const Console& c, ui::Context<Console>& cx) {
  return ui::div()
      .id("picker-header")
      .pt(14)
      .pr(20)
      .pb(6)
      .pl(20)
      .flex_none()
      .flex_row()
      .items_start()
      .gap(12)
      .child(ui::div()
                 .flex_1()
                 .flex_col()
                 .child(ui::div()
                            .text_size(widgets::FONT_SIZE_TITLE)
                            .font_weight(widgets::FONT_WEIGHT_BOLD)
                            .child("选择牌桌窗口"))
                 .child(ui::div()
                            .mt(4)
                            .text_size(widgets::FONT_SIZE_BODY)
                            .text_color(hex_color(widgets::TEXT_SECONDARY))
                            .child(c.picking_on_screen ? "点一下牌桌窗口即可选中，20 秒内有效"
                                                       : "点中正在打牌的窗口，双击直接选中")))
      .child(on_click(widgets::icon_button("pick-screen", "icons/target.svg", "在屏幕上点选",
                                           widgets::ButtonKind::Secondary)
                          .h(32),
                      cx, [](Console& c, const ui::ClickEvent&, ui::Context<Console>& ccx) {
                        c.on_pick_screen_click(ccx);
                      }));
}

// `index` is the place among the mini-game windows, not in `c.windows`. The id follows that place,
// so after a new listing the same id can belong to a different window.
ui::Element game_tile(const Console& c, const capture::WindowCandidate& w, std::size_t index,
                      ui::Context<Console>& cx) {
  const bool on = selected(c, w);
  ui::Element picture = ui::div()
                            .h(kPictureHeight)
                            .flex_none()
                            .rounded(widgets::RADIUS_CHIP)
                            .overflow_hidden()
                            .bg(hex_color(kPictureBackground));
  // A picture that is missing from the cache, or stored as null, leaves the plain grey box. The
  // box has a fixed height, so the tile keeps its size when the picture turns up on a later
  // render.
  if (auto shot = c.thumbnail_cache.find(console::WindowKey::of(w));
      shot != c.thumbnail_cache.end() && shot->second)
    picture = std::move(picture).child(
        ui::img(shot->second).size_full().object_fit(ui::ObjectFit::cover));
  // The title and the caption are clipped to one line. A long title that wrapped would make the
  // tile higher than its neighbours in the row.
  ui::Element tile =
      ui::div()
          .id("game-window" + std::to_string(index))
          .w(kTileWidth)
          .p(8)
          .rounded(widgets::RADIUS_SMALL_FRAME)
          .bg(hex_color(widgets::SURFACE))
          .border_color(hex_color(on ? widgets::INK : widgets::HAIRLINE))
          .flex_col()
          .cursor_pointer()
          .child(std::move(picture))
          .child(
              ui::div()
                  .mt(8)
                  .flex_row()
                  .items_center()
                  .gap(6)
                  .text_size(widgets::FONT_SIZE_BODY)
                  .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                  .line_height_px(kNameLine)
                  .child(window_icon_box(c, console::WindowKey::of(w), 16))
                  .child(ui::div().flex_1().min_w_0().overflow_hidden().whitespace_nowrap().child(
                      w.title)))
          .child(ui::div()
                     .mt(2)
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .text_size(widgets::FONT_SIZE_NOTE)
                     .line_height_px(kCaptionLine)
                     .text_color(hex_color(widgets::TEXT_MUTED))
                     .child(w.exe + window_size_suffix(c, w)));
  // Selection shows in the border alone: 2 px in the ink colour instead of a 1 px hairline.
  tile = on ? std::move(tile).border_2() : std::move(tile).border_1();
  return window_click(std::move(tile), w, cx);
}

// Stands in the grid as if it were one more window tile, with the same width and a fixed height. A
// click on it lists the windows again rather than selecting anything.
ui::Element no_table_tile(ui::Context<Console>& cx) {
  const ui::Hsla muted = hex_color(widgets::TEXT_MUTED);
  ui::Element tile = ui::div()
                         .id("no-table")
                         .w(kTileWidth)
                         .h(164)
                         .rounded(widgets::RADIUS_SMALL_FRAME)
                         .border_1()
                         .border_color(hex_color(widgets::HAIRLINE))
                         .flex_col()
                         .items_center()
                         .justify_center()
                         .gap(6)
                         .text_size(widgets::FONT_SIZE_CAPTION)
                         .text_color(muted)
                         .cursor_pointer()
                         .child(widgets::icon("icons/refresh.svg", 20, muted))
                         .child("没找到牌桌？")
                         .child("确认牌桌窗口没有最小化");
  return on_click(
      widgets::window_row_hover(std::move(tile)), cx,
      [](Console& c, const ui::ClickEvent&, ui::Context<Console>& ccx) { c.refresh_windows(ccx); });
}

// The title takes the free width and is clipped, while the program name at the right keeps its
// full width. `index` counts within the other windows, so these ids start at 0 independently of
// the tiles.
ui::Element other_row(const Console& c, const capture::WindowCandidate& w, std::size_t index,
                      ui::Context<Console>& cx) {
  const bool on = selected(c, w);
  ui::Element title = ui::div()
                          .flex_1()
                          .min_w_0()
                          .overflow_hidden()
                          .whitespace_nowrap()
                          .text_size(widgets::FONT_SIZE_BODY)
                          .child(w.title);
  // A selected row is marked twice, by the heavier title here and by the fill set below.
  if (on) title = std::move(title).font_weight(widgets::FONT_WEIGHT_SEMIBOLD);
  ui::Element row = ui::div()
                        .id("other-window" + std::to_string(index))
                        .h(40)
                        .px(12)
                        .flex_none()
                        .flex_row()
                        .items_center()
                        .gap(10)
                        .cursor_pointer()
                        .child(window_icon_box(c, console::WindowKey::of(w), 16))
                        .child(std::move(title))
                        .child(ui::div()
                                   .flex_none()
                                   .whitespace_nowrap()
                                   .text_size(widgets::FONT_SIZE_CAPTION)
                                   .text_color(hex_color(widgets::TEXT_MUTED))
                                   .child(w.exe));
  if (on) row = std::move(row).bg(hex_color(widgets::FILL_SUBTLE));
  return window_click(widgets::row_hover(std::move(row)), w, cx);
}

// Builds the scrolling middle of the page: the mini-game tiles if there are any, then the heading
// of the other windows and, when unfolded, their list.
ui::Element body(const Console& c, ui::Context<Console>& cx) {
  // Both vectors point into `c.windows` and are used only during this call. What a handler needs
  // later is copied by `window_click`.
  std::vector<const capture::WindowCandidate*> games;
  std::vector<const capture::WindowCandidate*> others;
  // The split keeps the listing's order within each group.
  for (const capture::WindowCandidate& w : c.windows)
    (w.is_mini_game ? games : others).push_back(&w);
  const std::size_t g = games.size();
  // With no mini-game window the list is the only thing to pick from, so it is shown whatever
  // `show_other_windows` says.
  const bool others_shown = g == 0 || c.show_other_windows;

  // `min_h_0` lets the body shrink below the height of its content. Without it a long list could
  // push the footer out of the window instead of scrolling.
  ui::Element out = ui::div()
                        .id("picker-body")
                        .flex_1()
                        .min_h_0()
                        .overflow_y_scroll()
                        .pt(8)
                        .pr(20)
                        .pb(8)
                        .pl(20)
                        .flex_col();
  if (g > 0) {
    out = std::move(out).child(
        ui::div()
            .id("games-heading")
            .mt(6)
            .mb(10)
            .child(widgets::section_title_string("微信小游戏 · " + std::to_string(g))));
    ui::Element grid = ui::div().id("game-grid").flex_none().flex_row().flex_wrap().gap(12);
    for (std::size_t i = 0; i < g; ++i)
      grid = std::move(grid).child(game_tile(c, *games[i], i, cx));
    // The filler tile goes only where the last row has room. With 4 windows, 4 % 3 = 1 and it
    // follows the fourth tile; with 3 or 6 the remainder is 0 and it is left out, as it would
    // start a row of its own.
    if (g % 3 != 0) grid = std::move(grid).child(no_table_tile(cx));
    out = std::move(out).child(std::move(grid));
  }

  // The heading counts the other windows even while their list is folded.
  const std::string count = std::to_string(others.size());
  // The link has two jobs. Without mini-game windows there is nothing to fold and it refreshes the
  // listing; otherwise it names the action that a click will take, fold or unfold.
  std::string link = "刷新";
  if (g > 0) link = others_shown ? "收起" : "展开";
  out = std::move(out).child(
      ui::div()
          .id("others-heading")
          .mt(g > 0 ? 16 : 6)
          .flex_none()
          .flex_row()
          .items_center()
          .gap(6)
          .child(widgets::section_title_string(g > 0 ? "其他窗口 · " + count : "窗口 · " + count))
          .child(on_click(
              ui::div()
                  .id("toggle-others")
                  .text_size(widgets::FONT_SIZE_CAPTION)
                  .font_weight(widgets::FONT_WEIGHT_MEDIUM)
                  .text_color(hex_color(widgets::ACCENT))
                  .cursor_pointer()
                  .child(link),
              cx,
              // What the link does is what it said when it was drawn.
              [refresh = g == 0](Console& c, const ui::ClickEvent&, ui::Context<Console>& ccx) {
                // `refresh` was fixed when the link was drawn. If a listing changes the number of
                // mini-game windows before the click arrives, the click still does what the label
                // said. The early return leaves the fold flag alone.
                if (refresh) {
                  c.refresh_windows(ccx);
                  return;
                }
                // The flag is changed here directly and not through a controller method, so this
                // handler has to ask for the redraw itself.
                c.show_other_windows = !c.show_other_windows;
                ccx.notify();
              })));
  // An empty group ends here with its heading and link, so no empty bordered frame is drawn.
  if (!others_shown || others.empty()) return out;

  // `overflow_hidden` clips the first and last rows to the rounded corners, which their selection
  // fill would otherwise cover.
  ui::Element list = ui::div()
                         .id("others-list")
                         .mt(8)
                         .flex_none()
                         .flex_col()
                         .rounded(widgets::RADIUS_SMALL_FRAME)
                         .overflow_hidden()
                         .bg(hex_color(widgets::SURFACE))
                         .border_1()
                         .border_color(hex_color(widgets::HAIRLINE));
  for (std::size_t i = 0; i < others.size(); ++i) {
    // A hairline goes before each row but the first, so 3 rows have 2 lines: 3 * 40 + 2 = 122 px
    // inside the border.
    if (i > 0)
      list = std::move(list).child(ui::div().h(1).flex_none().bg(hex_color(widgets::HAIRLINE)));
    list = std::move(list).child(other_row(c, *others[i], i, cx));
  }
  return std::move(out).child(std::move(list));
}

// The empty `flex_1` child between the note and the buttons takes up the spare width and keeps the
// buttons at the right edge.
ui::Element footer(const Console& c, ui::Context<Console>& cx) {
  ui::Element ok = widgets::button("picker-ok", "选择", widgets::ButtonKind::Primary).h(36);
  // Dimming changes the look only. The handler stays attached, so `on_picker_ok` is also called
  // when nothing is selected.
  if (!c.picker_selection) ok = std::move(ok).opacity(kDimmed);
  return ui::div()
      .id("picker-footer")
      .h(60)
      .flex_none()
      .px(20)
      .flex_row()
      .items_center()
      .gap(10)
      .border_t_1()
      .border_color(hex_color(widgets::HAIRLINE))
      .bg(hex_color(widgets::FOOTER_BACKGROUND))
      .child(ui::div()
                 .text_size(widgets::FONT_SIZE_BODY)
                 .text_color(hex_color(widgets::TEXT_SECONDARY))
                 .child("记牌器只读取所选窗口的画面，不读取其他窗口"))
      .child(ui::div().flex_1())
      .child(on_click(
          widgets::button("picker-cancel", "取消", widgets::ButtonKind::Secondary).h(36), cx,
          [](Console& c, const ui::ClickEvent&, ui::Context<Console>& ccx) {
            c.cancel_window_picker(ccx);
          }))
      .child(on_click(std::move(ok), cx,
                      [](Console& c, const ui::ClickEvent&, ui::Context<Console>& ccx) {
                        c.on_picker_ok(ccx);
                      }));
}

}  // namespace

// The sizes are filled in first, while the controller is at hand as non-const. The three parts
// below take it as const and only read it, and the tile captions are built from it in the same
// render.
ui::Element render_window_picker(Console& console, ui::Window&, ui::Context<Console>& cx) {
  // Sizes are read once per listing of the windows, not on every frame.
  read_missing_window_rects(console);
  // The header and footer keep their own heights, and the body between them takes the rest.
  return ui::div()
      .id("picker")
      .size_full()
      .flex_col()
      .child(header(console, cx))
      .child(body(console, cx))
      .child(footer(console, cx));
}

}  // namespace vantorel::console_view
