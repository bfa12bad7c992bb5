// A console-sized page (760 x 620, about 400 elements) built from the console
// widgets while animations run: each frame's render, layout and paint, and the
// same without painting. Segmented thumbs slide, switches flip and game tiles
// fade, each retargeted as soon as it has arrived, so every frame is an
// animation frame.
#include "assets/assets.h"
#include "ui/testing/test_app.h"
#include "widgets/animations.h"
#include "widgets/buttons.h"
#include "widgets/choice_tiles.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/focus_navigation.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/key_caps.h"
#include "widgets/labels.h"
#include "widgets/palette.h"
#include "widgets/panel_preview.h"
#include "widgets/segmented_control.h"
#include "widgets/start_button.h"
#include "widgets/title_bar.h"
#include "widgets/toggle_switch.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <functional>

namespace {

using namespace vantorel;
using namespace vantorel::widgets;

// Shared by the favourites, the game tiles and the preview slots, which are all retargeted in the
// same render, so their fades run in step and a change here moves all three.
const widgets::AnimationSpec kTileSpec{ease_standard, 140, 0};

struct ConsolePage {
  // One bool behind a shared pointer: every ring on the page and the navigation wrapper in
  // render() are handed this same flag, so they agree on its value.
  FocusRingFlag ring = std::make_shared<bool>(true);
  // It only grows. The round badge shows it plus one; every other use takes a remainder, so it
  // never serves directly as an index.
  int selection = 0;  // advanced whenever everything has arrived
  // Counts calls of render(). report() turns the growth during a run into renders per frame.
  std::size_t renders = 0;

  // Builds the options of one segmented control and marks the one at index `selected`. The index
  // is compared before it is incremented, so three labels with selected = 1 give false, true,
  // false. An index outside the labels would mark none, so callers take the remainder by the
  // number of labels they pass.
  std::vector<Segment> segments(std::initializer_list<const char*> labels, int selected) {
    std::vector<Segment> out;
    int i = 0;
    for (const char* l : labels) out.push_back({l, i++ == selected, nullptr});
    return out;
  }

  ui::Element title_bar() {
    // The growing, empty child in the middle takes the spare width: it pushes the chips and window
    // buttons to the right end and doubles as the area the window is dragged by.
    return ui::div()
        .flex_row()
        .items_center()
        .h(44)
        .flex_none()
        .pl(14)
        .gap(6)
        .child(ui::div().text_size(FONT_SIZE_TITLE).font_weight(FONT_WEIGHT_BOLD).child("记牌助手"))
        .child(badge("第 " + std::to_string(selection + 1) + " 局", FILL_SUBTLE, INK))
        .child(ui::div().flex_1().h_full().window_control_area(ui::WindowControlArea::drag))
        .child(title_chip("update-entry", FILL_SUBTLE)
                   .child(icon("icons/spark.svg", 14, hex_color(ACCENT)))
                   .child("更新"))
        .child(title_chip("settings", FILL_SUBTLE)
                   .child(icon("icons/gear.svg", 14, hex_color(TEXT_SECONDARY)))
                   .child("设置"))
        .child(title_chip("account", FILL_SUBTLE)
                   .child(icon("icons/user.svg", 14, hex_color(TEXT_SECONDARY)))
                   .child("138****0000"))
        .child(
            title_bar_button("title-min", "icons/minus.svg", ui::WindowControlArea::minimize, 44))
        .child(
            title_bar_button("title-close", "icons/close.svg", ui::WindowControlArea::close, 44));
  }

  // The favourites tray: the three games played last, fading with the
  // selection.
  ui::Element favourites() {
    static const char* games[] = {"斗地主", "跑得快", "自定义"};
    ui::Element tray =
        ui::div().flex_row().gap(6).p(4).rounded(RADIUS_CONTROL).bg(hex_color(FILL_SUBTLE));
    for (int i = 0; i < 3; ++i) {
      // Each tile has its own key, so its fade carries on from render to render. The chosen tile
      // heads for 1 and the others for 0: with selection 4, 4 % 3 = 1, so the middle tile fades in
      // while tile 0, chosen at selection 3, fades out.
      const float p = animate_to("bench:fav" + std::to_string(i), std::nullopt,
                                 i == selection % 3 ? 1.f : 0.f, kTileSpec);
      // The chained call consumes the element and gives it back, so the result has to be assigned
      // again before the next turn of the loop.
      tray = std::move(tray).child(game_tile("fav" + std::to_string(i), games[i], p, false));
    }
    return tray;
  }

  ui::Element game_card() {
    // The loop below runs to a literal 9 and the fade target uses % 9; a change in the number of
    // names has to reach both.
    static const char* games[] = {"斗地主", "跑得快",     "四人斗地主", "二人斗地主", "红中麻将",
                                  "自定义", "经典跑得快", "十五张",     "十六张"};
    ui::Element tiles = ui::div().flex_row().flex_wrap().gap(6);
    for (int i = 0; i < 9; ++i) {
      // A step of the selection moves two of the nine targets, the old tile's to 0 and the new
      // one's to 1. The key prefix differs from that of the favourites, so tile 0 here and
      // favourite 0 do not share one animation.
      const float p = animate_to("bench:tile" + std::to_string(i), std::nullopt,
                                 i == selection % 9 ? 1.f : 0.f, kTileSpec);
      tiles = std::move(tiles).child(
          focus_ring(ring, game_tile("game" + std::to_string(i), games[i], p, false), 10 + i));
    }
    // Consecutive selections leave different remainders, so all three controls get a new choice on
    // each step. At selection 3 they stand at 0, 1 and 3; at 4 they stand at 1, 2 and 0, the last
    // one going back from its end to its start.
    return card()
        .gap(8)
        .child(section_title("游戏"))
        .child(std::move(tiles))
        .child(favourites())
        .child(labeled_row(
            "牌副", segmented_control("decks", segments({"1 副", "2 副", "3 副"}, selection % 3),
                                      16, ring)))
        .child(labeled_row(
            "人数",
            segmented_control("people", segments({"2 人", "3 人", "4 人"}, (selection + 1) % 3), 20,
                              ring)))
        .child(labeled_row(
            "玩法", segmented_control(
                        "rule", segments({"经典", "不洗牌", "癞子", "天地癞子"}, selection % 4), 24,
                        ring)));
  }

  // The placement preview: six slots with the panel's miniature, the current
  // one fading in.
  ui::Element placement() {
    struct Slot {
      float left, top, w, h;
    };
    // Offsets from the plate's top left corner. The lowest slot ends at 188 + 26 = 214, inside the
    // plate's height of 226, and the rectangles touch at corners but do not overlap, so each keeps
    // its own hover area.
    static constexpr Slot slots[] = {{10, 38, 40, 150},  {254, 38, 40, 150}, {50, 12, 204, 26},
                                     {50, 188, 204, 26}, {140, 54, 110, 20}, {140, 160, 110, 20}};
    // The plate is positioned relative so that the absolute slots are placed from its corner and
    // not from some outer element.
    ui::Element plate =
        ui::div().relative().h(226).rounded(RADIUS_CARD).bg(hex_color(0x2B2F38)).overflow_hidden();
    for (int i = 0; i < 6; ++i) {
      const Slot& sl = slots[i];
      const float m = animate_to("bench:slot" + std::to_string(i), std::nullopt,
                                 i == selection % 6 ? 1.f : 0.f, kTileSpec);
      // Both colours follow m: at 0 the background is fully transparent, at 1 it is opaque, and
      // the border is mixed by the same amount.
      ui::Element slot =
          ui::div()
              .id("zone", i)
              .absolute()
              .left(sl.left)
              .top(sl.top)
              .w(sl.w)
              .h(sl.h)
              .overflow_hidden()
              .rounded(RADIUS_CHIP)
              .border_1()
              .border_color(mix_color(hex_color(TEXT_MUTED).opacity(0.8f), hex_color(0x17191E), m))
              .bg(hex_color(0x17191E).opacity(m));
      // Only a slot that has fully arrived loses the dashes, the pointer cursor and the hover
      // style. During a change the slot coming in and the one going out both still have them.
      if (m < 1) slot = preview_slot_hover(std::move(slot).border_dashed().cursor_pointer(), INK);
      // A slot at rest at 0 builds no miniature at all. In mid-fade two slots carry one,
      // afterwards a single slot does, so the number of elements on the page varies from frame to
      // frame.
      if (m > 0.01f)
        slot = std::move(slot).child(ui::div().size_full().opacity(m).child(
            panel_style_preview(static_cast<std::uint8_t>(i))));
      plate = std::move(plate).child(std::move(slot));
    }
    return plate;
  }

  // The AI rules the user switches, as option tiles, and the windows to pick a
  // table from.
  ui::Element rules_and_windows() {
    static const char* rules[] = {"炸弹",   "王炸",   "飞机",     "连对", "顺子", "三带一",
                                  "三带二", "四带二", "四带两对", "春天", "反春", "明牌"};
    ui::Element grid = ui::div().flex_row().flex_wrap().gap(6);
    // A third of the twelve rules is on: 0, 3, 6 and 9 at selection 0, then 2, 5, 8 and 11 at
    // selection 1. Each step therefore switches four tiles off and four on.
    for (std::size_t i = 0; i < std::size(rules); ++i)
      grid =
          std::move(grid).child(focus_ring(ring,
                                           rule_option("rule" + std::to_string(i), rules[i],
                                                       (static_cast<int>(i) + selection) % 3 == 0),
                                           70 + static_cast<int>(i)));
    ui::Element windows = ui::div().flex_col();
    static const char* titles[] = {"微信小游戏 · 欢乐斗地主",
                                   "微信小游戏 · 跑得快",
                                   "浏览器",
                                   "终端",
                                   "文件管理器",
                                   "音乐",
                                   "邮件",
                                   "日历",
                                   "设置",
                                   "计算器"};
    // The count 10 is also written into the section title below and has to match the number of
    // titles above.
    for (int i = 0; i < 10; ++i) {
      // The title may shrink below its text width (flex_1 with min_w_0), so a long one gives way
      // instead of pushing the badge out of the row. Only the first two rows get a badge.
      windows = std::move(windows).child(
          row_hover(ui::div()
                        .id("other-window", i)
                        .flex_row()
                        .items_center()
                        .gap(8)
                        .h(32)
                        .px(8)
                        .rounded(RADIUS_CHIP)
                        .cursor_pointer()
                        .child(icon("icons/window.svg", 16, hex_color(TEXT_SECONDARY)))
                        .child(ui::div().flex_1().min_w_0().child(titles[i]))
                        .when(i < 2, [](ui::Element e) {
                          return std::move(e).child(badge("小游戏", FILL_SUBTLE, INK));
                        })));
    }
    return card()
        .gap(8)
        .child(section_title("AI 规则"))
        .child(std::move(grid))
        .child(divider())
        .child(section_title_string("其他窗口 (10)"))
        .child(std::move(windows));
  }

  // Built twice in each render, once in the main column and once at the end of table_card(), so
  // its cost counts double.
  ui::Element hotkeys() {
    static constexpr std::string_view rows[][3] = {
        {"Ctrl", "Alt", "H"}, {"Ctrl", "Alt", "R"}, {"Ctrl", "Alt", "M"}};
    static const char* names[] = {"隐藏面板", "重新记牌", "只看牌架"};
    std::vector<ui::Element> out;
    // Each row of the table is passed whole, as an array of three key names, and has its label at
    // the same index in `names`.
    for (int i = 0; i < 3; ++i)
      out.push_back(setting_row(names[i], std::nullopt,
                                ui::div().flex_row().gap(4).children(key_caps(rows[i]))));
    return settings_group("快捷键", "记牌时可用", std::move(out));
  }

  ui::Element table_card() {
    std::vector<ui::Element> rows;
    // The rows share one text, so the index in the id is what tells the switches apart. An even
    // selection turns on 0 and 2, an odd one only 1, so all three flip on every step.
    for (int i = 0; i < 3; ++i) {
      rows.push_back(setting_row(
          "悬停时变淡", "鼠标移上时降低不透明度",
          focus_ring(ring, toggle_switch("sw" + std::to_string(i), (selection + i) % 2 == 0),
                     30 + i)));
    }
    // The two controls in the last row use offsets 0 and 2, so they never stand at the same index:
    // at selection 1 they show 1 and 0.
    return ui::div()
        .flex_col()
        .flex_none()
        .gap(10)
        .child(card()
                   .gap(6)
                   .child(ui::div()
                              .flex_row()
                              .items_center()
                              .justify_between()
                              .child(section_title("牌桌"))
                              .child(focus_ring(ring, link_button("change-table", "更换"), 40)))
                   .child(placement())
                   .child(ui::div()
                              .flex_row()
                              .gap(10)
                              .child(ui::div().flex_1().child(segmented_control(
                                  "panel-style", segments({"侧边", "上下", "角落"}, selection % 3),
                                  52, ring)))
                              .child(ui::div().flex_1().child(segmented_control(
                                  "place", segments({"自动", "靠右", "靠左"}, (selection + 2) % 3),
                                  56, ring)))))
        .child(settings_group("角落悬浮", std::nullopt, std::move(rows)))
        .child(more_settings())
        .child(hotkeys());
  }

  // Rows that lead elsewhere, each with a chevron.
  ui::Element more_settings() {
    static const char* names[] = {"识别预览", "更新", "关于", "日志", "反馈"};
    std::vector<ui::Element> out;
    // The navigation row gets an empty label because the setting row around it already shows the
    // name.
    for (int i = 0; i < 5; ++i)
      out.push_back(setting_row(names[i], std::nullopt,
                                focus_ring(ring, nav_row("", true).id("more", i), 80 + i)));
    return settings_group("其他", std::nullopt, std::move(out));
  }

  // Nothing here depends on the selection. The growing empty child keeps the first two buttons at
  // the left and the start button at the right.
  ui::Element footer() {
    return footer_bar()
        .gap(8)
        .child(focus_ring(
            ring, icon_button("reset", "icons/refresh.svg", "重新记牌", ButtonKind::Secondary), 61))
        .child(focus_ring(ring,
                          icon_button("end", "icons/stop.svg", "结束记牌", ButtonKind::Danger), 62))
        .child(ui::div().flex_1())
        .child(focus_ring(ring, start_button(StartButtonState::Start), 60));
  }

  ui::Element render(ui::Window& w, ui::Context<ConsolePage>&) {
    ++renders;
    // This has to come before the page is built: the calls below then set the new targets in this
    // same render, and no frame is spent at rest. Because it waits until nothing runs, a fade is
    // not cut short by the next selection.
    if (!animations_running()) ++selection;
    // The body row may shrink (min_h_0), so its two columns scroll inside the window instead of
    // stretching it, while flex_none keeps the cards in the main column at full height. That
    // column is left with 760 - 2 * 16 - 12 - 330 = 386 of width.
    ui::Element page =
        ui::div()
            .id("console")
            .size_full()
            .flex_col()
            .bg(hex_color(WINDOW_BACKGROUND))
            .font_family(std::string(FONT_FAMILY_UI))
            .text_size(FONT_SIZE_BODY)
            .text_color(hex_color(INK))
            .child(title_bar())
            .child(ui::div()
                       .flex_1()
                       .min_h_0()
                       .flex_row()
                       .gap(12)
                       .px(16)
                       .py(8)
                       .child(ui::div()
                                  .id("main-scroll")
                                  .flex_1()
                                  .h_full()
                                  .overflow_y_scroll()
                                  .flex_col()
                                  .gap(10)
                                  .child(game_card().flex_none())
                                  .child(card().flex_none().child(labeled_row(
                                      "AI", segmented_control(
                                                "ai-position",
                                                segments({"牌桌中央", "牌桌右侧"}, selection % 2),
                                                0, nullptr))))
                                  .child(hotkeys().flex_none())
                                  .child(rules_and_windows().flex_none()))
                       .child(ui::div()
                                  .id("side-scroll")
                                  .w(330)
                                  .h_full()
                                  .overflow_y_scroll()
                                  .flex_col()
                                  .child(table_card())))
            .child(footer());
    // Asked after the page is built, since building it is what starts the animations. When none is
    // running a frame is requested all the same; without it no further render would be asked for
    // and the selection would stop advancing.
    if (!request_frame_while_animating(w)) w.request_animation_frame();
    return with_focus_navigation(ring, std::move(page));
  }
};

// Counts the node itself and everything below it, by recursion: a leaf gives 1, a parent of two
// leaves gives 3.
std::size_t count_elements(ui::ElementNode& n) {
  std::size_t total = 1;
  for (auto& c : n.children) total += count_elements(c.node());
  return total;
}

// Member order matters: the animations are built from the app inside `t`, so `t` must be declared
// first, and in reverse order of destruction it goes last.
struct Setup {
  ui::testing::TestApp t;
  AppAnimations animations{t.app()};
  ui::Entity<ConsolePage> page;
  ui::Window* w = nullptr;
  Setup() {
    // Set before the window is opened, so that the icons can be found from the first render on.
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    // The lambda keeps a handle to the page as well as returning it as the window's root, which
    // lets report() read the render counter later.
    w = &t.open_window({760, 620}, [&](ui::Window&, ui::App& app) {
      page = app.new_entity_value(ConsolePage{});
      return page;
    });
  }
};

// Call it after the loop, when the iteration count is final. The elements are counted once, in the
// tree of the last frame, so the figure depends on where the fades stood then. With 200 iterations
// and 200 new renders, renders_per_frame is 1.
void report(benchmark::State& state, Setup& s, std::size_t renders_before) {
  state.counters["elements"] = static_cast<double>(count_elements(*s.w->root_node()));
  state.counters["renders_per_frame"] =
      static_cast<double>(s.page.read(s.t.app()).renders - renders_before) /
      static_cast<double>(state.iterations());
}

void BM_ConsolePageAnimatedFrame(benchmark::State& state) {
  Setup s;
  // Allocated once, outside the timed loop, at the size of the window; each frame paints over the
  // one before.
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  // Each iteration moves the app on by exactly one frame interval, so the number of frames a fade
  // takes does not depend on how fast the machine runs the loop.
  const ui::Duration interval = s.w->frame_interval();
  // Read after Setup, so renders made while the window opened are not charged to the measured
  // frames.
  const std::size_t before = s.page.read(s.t.app()).renders;
  for (auto _ : state) {
    s.t.advance(interval);  // the frame: render, layout, prepaint
    // Created and destroyed within the iteration, so starting and ending the painter is part of
    // the measured time.
    QPainter painter(&image);
    s.w->paint(painter);
  }
  report(state, s, before);
}
// The function runs anew for each repetition, with a fresh Setup, and only the aggregates such as
// mean, median and deviation are printed.
BENCHMARK(BM_ConsolePageAnimatedFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The loop differs from the one above only in leaving out the painter, so the gap between the two
// results is the cost of painting.
void BM_ConsolePageAnimatedRenderAndLayout(benchmark::State& state) {
  Setup s;
  const ui::Duration interval = s.w->frame_interval();
  const std::size_t before = s.page.read(s.t.app()).renders;
  for (auto _ : state) s.t.advance(interval);
  report(state, s, before);
}
// Unit and repetitions match the other benchmark, so the two can be compared directly.
BENCHMARK(BM_ConsolePageAnimatedRenderAndLayout)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
