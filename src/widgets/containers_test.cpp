/*
 * Tests the container widgets at three levels. The settings_group cases inspect the built element
 * tree without a window, the golden cases compare text dumps of whole pages in several interaction
 * states, and the remaining ones open a window and measure laid-out frames. Tests that measure
 * must open the window and run it until idle before they read any bounds. The last test drives
 * height_probe through a series of heights and counts the renders each one causes.
 */
#include "widgets/containers.h"

#include "widgets/buttons.h"
#include "widgets/height_probe.h"
#include "widgets/icons.h"
#include "widgets/testing/widget_harness.h"
#include "widgets/title_bar.h"
#include "widgets/toggle_switch.h"

#include <gtest/gtest.h>

namespace vantorel::widgets {
namespace {

using testing::Interaction;
using testing::StateCase;

// The id lets a test find the row in a window, and also tells it apart from a separator, which has
// none.
ui::Element row(const char* id) { return ui::div().id(id).h(20); }

// Accepts at most four rows, the number of ids in the table.
std::vector<ui::Element> rows(int n) {
  std::vector<ui::Element> out;
  static const char* ids[] = {"r0", "r1", "r2", "r3"};
  for (int i = 0; i < n; ++i) out.push_back(row(ids[i]));
  return out;
}

// Separators go between rows only; a caption shows only under a title.
TEST(Containers, SettingsGroupSeparatorsAndHeader) {
  struct Case {
    std::optional<std::string> title, caption;
    int rows;
    std::size_t children, separators;
  };
  // The child count is header + rows + separators: a title with two rows gives 1 + 2 + 1 = 4. The
  // caption-only case expects the same 3 children as two bare rows, so the caption must have left
  // nothing behind.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0, 0, 0}, {std::nullopt, std::nullopt, 1, 1, 0},
      {std::nullopt, std::nullopt, 2, 3, 1}, {std::nullopt, std::nullopt, 3, 5, 2},
      {std::nullopt, "只有说明", 2, 3, 1},   {"快捷键", std::nullopt, 2, 4, 1},
      {"快捷键", "记牌时可用", 1, 2, 0},
  };
  for (const Case& c : cases) {
    // The rows are built afresh for each case, since the group takes ownership of them.
    ui::Element group = settings_group(c.title, c.caption, rows(c.rows));
    const auto& n = group.node();
    // Stops the test on a mismatch, so the header check below does not look at the front of a list
    // with the wrong contents.
    ASSERT_EQ(n.children.size(), c.children) << c.rows << " rows, title " << c.title.has_value();
    std::size_t separators = 0;
    for (const auto& child : n.children)
      if (child.node().id.empty() && child.node().style.height == ui::px(1)) ++separators;
    EXPECT_EQ(separators, c.separators);
    EXPECT_EQ(n.style.padding.top, ui::px(4));
    EXPECT_EQ(n.style.padding.left, ui::px(14));
    if (c.title) {
      const auto& header = n.children.front().node();
      EXPECT_EQ(header.children.size(), c.caption ? 2u : 1u);
    }
  }
}

TEST(Containers, RowsCardsBarsAndDividers) {
  testing::WidgetHarness h;
  auto page = [](const FocusRingFlag&) {
    return ui::div()
        .w(400)
        .flex_col()
        .child(settings_group(
            "角落悬浮", "记牌时可用",
            [] {
              // Filled with push_back because a braced initializer list would have to copy its
              // elements instead of moving them.
              std::vector<ui::Element> r;
              r.push_back(
                  setting_row("悬停时变淡", "鼠标移上时降低不透明度", toggle_switch("fade", true)));
              r.push_back(setting_row("只看牌架", std::nullopt, toggle_switch("rack-only", false)));
              return r;
            }()))
        .child(divider())
        .child(labeled_row("人数", ui::div().id("control").w(200).h(32).bg(hex_color(INK))))
        .child(card().child("卡片内容"))
        .child(footer_bar().gap(8).child(button("end", "结束", ButtonKind::Danger)));
  };
  std::vector<StateCase> cases = {{"page", page}};
  EXPECT_GOLDEN("containers.txt", state_dumps(h, cases, {420, 400}));
}

TEST(Containers, DividerAddsTwentyFivePixels) {
  testing::WidgetHarness h;
  ui::Window& w = h.open([](const FocusRingFlag&) {
    return ui::div().w(100).flex_col().child(row("above")).child(divider()).child(row("below"));
  });
  h.t().run_until_idle();
  // Measures from the bottom edge of the upper row to the top edge of the lower one, so the result
  // covers both margins and the line: 12 + 1 + 12.
  const ui::Bounds a = w.find("above")->frame.bounds, b = w.find("below")->frame.bounds;
  EXPECT_FLOAT_EQ(b.origin.y - (a.origin.y + a.size.height), 25);
}

// The label keeps its 36 px; a control wider than what is left shrinks instead of widening the
// row. (The control allows it with its minimum width: the layout takes an element's own width as
// its automatic minimum.)
TEST(Containers, LabeledRowShrinksAWideControl) {
  testing::WidgetHarness h;
  ui::Window& w = h.open([](const FocusRingFlag&) {
    return ui::div()
        .id("row-holder")
        .w(200)
        .child(labeled_row("玩法", ui::div().id("wide").w(400).min_w_0().h(10)));
  });
  h.t().run_until_idle();
  const auto& row_node = w.find("row-holder")->children[0].node();
  // Child 0 is the label column and child 1 the wrapper around the control. The control asks for
  // 400 px but must end up with the wrapper's 156.
  EXPECT_FLOAT_EQ(row_node.frame.bounds.size.width, 200);
  EXPECT_FLOAT_EQ(row_node.children[0].node().frame.bounds.size.width, 36);
  EXPECT_FLOAT_EQ(row_node.children[1].node().frame.bounds.size.width, 200 - 36 - 8);
  EXPECT_FLOAT_EQ(w.find("wide")->frame.bounds.size.width, 200 - 36 - 8);
  // The row's height is fixed, so the 10 px control does not pull it down.
  EXPECT_FLOAT_EQ(row_node.frame.bounds.size.height, 40);
}

TEST(Containers, SettingRowWithoutCaptionKeepsItsHeight) {
  testing::WidgetHarness h;
  ui::Window& w = h.open([](const FocusRingFlag&) {
    return ui::div().id("holder").w(300).child(
        setting_row("只看牌架", std::nullopt, toggle_switch("setting-row-switch", false)));
  });
  h.t().run_until_idle();
  const auto& row_node = w.find("holder")->children[0].node();
  // The row has only a minimum height, so exactly 44 means that the title, the switch and the
  // padding together do not push past it.
  EXPECT_FLOAT_EQ(row_node.frame.bounds.size.height, 44);
  EXPECT_EQ(row_node.children[0].node().children.size(), 1u) << "the title only";
  // The key is "switch:" followed by the id given to toggle_switch above, so the two strings have
  // to change together.
  forget_animation("switch:setting-row-switch");
}

// The title starts 14 px in without a leading element and 6 px after one; the close button is
// 46 x 40 and turns CLOSE_HOVER with a white icon under the pointer.
TEST(Containers, WindowTitleBarAndTitleChips) {
  testing::WidgetHarness h;
  auto plain = [](const FocusRingFlag&) {
    return ui::div().w(340).child(window_title_bar("settings-drag", "settings-close", "设置"));
  };
  auto leading = [](const FocusRingFlag&) {
    return ui::div().w(340).child(
        window_title_bar("settings-drag", "settings-close", "识别预览",
                         ui::div().id("back").w(40).h_full().flex_row().center().child(
                             icon("icons/left.svg", 14, hex_color(TEXT_SECONDARY)))));
  };
  auto chips = [](const FocusRingFlag&) {
    return ui::div()
        .flex_row()
        .gap(4)
        .child(title_chip("settings", FILL_SUBTLE)
                   .child(icon("icons/gear.svg", 14, hex_color(TEXT_SECONDARY)))
                   .child("设置"))
        .child(title_chip("account", FILL_SUBTLE).child("登录"));
  };
  // The last field names the element the interaction is aimed at; cases without one are dumped at
  // rest.
  std::vector<StateCase> cases = {
      {"title bar", plain},
      {"title bar close under the pointer", plain, Interaction::hover, "settings-close"},
      {"title bar with a leading element", leading},
      {"title chips", chips},
      {"title chip under the pointer", chips, Interaction::hover, "settings"},
      {"title chip pressed", chips, Interaction::press, "account"},
  };
  EXPECT_GOLDEN("title_bars.txt", state_dumps(h, cases, {360, 60}));

  ui::Window& w = h.open(plain, {360, 60});
  h.t().run_until_idle();
  const auto& drag = *w.find("settings-drag");
  // Both offsets run from the left edge of the drag area to its first child, so they do not depend
  // on where the area sits in the window.
  EXPECT_FLOAT_EQ(drag.children[0].node().frame.bounds.origin.x - drag.frame.bounds.origin.x, 14);
  ui::Window& w2 = h.open(leading, {360, 60});
  h.t().run_until_idle();
  const auto& drag2 = *w2.find("settings-drag");
  EXPECT_FLOAT_EQ(drag2.children[0].node().frame.bounds.origin.x - drag2.frame.bounds.origin.x, 6);
}

// The probe stores a new height and re-renders its view once, unless the change is half a pixel
// or less.
TEST(Containers, HeightProbeIgnoresJitter) {
  testing::WidgetHarness h;
  // `cell` is where the probe stores the height it last accepted, while `height` is the test's own
  // control over how tall the probe is laid out.
  auto cell = std::make_shared<float>(0.f);
  auto height = std::make_shared<float>(100.f);
  // Empty during the first render, because the page exists only once the window is open. The
  // callback captures it by reference, so renders after the assignment below pass the probe a
  // handle to the real page.
  ui::Entity<testing::WidgetPage> page;
  ui::Window& w = h.open(
      [&](const FocusRingFlag&) { return height_probe(cell, page.downgrade()).w(10).h(*height); });
  page = h.last_page();
  w.refresh();  // the probe now knows its page
  h.t().run_until_idle();
  ASSERT_FLOAT_EQ(*cell, 100);
  struct Step {
    float height, cell;
    std::size_t renders;  // the test's own render, plus one when the probe notified
  };
  // Each height is compared with the stored one, not with the previous one. 100.4 is 0.4 from 100
  // and is ignored; 100.6 is only 0.2 from that height but 0.6 from the stored 100, so it is kept
  // and causes a second render. 100.2 is then 0.4 from 100.6 and ignored, and 99 is far enough to
  // be stored.
  for (Step s : {Step{100.4f, 100, 1}, Step{100.6f, 100.6f, 2}, Step{100.6f, 100.6f, 1},
                 Step{100.2f, 100.6f, 1}, Step{99.f, 99, 2}}) {
    *height = s.height;
    // Renders are counted as a difference, since the setup and the earlier steps have already
    // added to the total.
    const std::size_t before = page.read(h.app()).renders;
    w.refresh();
    h.t().run_until_idle();
    EXPECT_FLOAT_EQ(*cell, s.cell) << s.height;
    EXPECT_EQ(page.read(h.app()).renders - before, s.renders) << s.height;
  }
}

}  // namespace
}  // namespace vantorel::widgets
